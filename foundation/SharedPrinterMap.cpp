#include "SharedPrinterMap.h"

#include "DatReader.h"
#include "PrinterAccess.h"
#include "TraceLog.h"
#include "WideString.h"

#include <cstring>
#include <cwchar>
#include <cstdio>

const wchar_t kDefaultPrinterMapName[] = L"JovV5MapFile_Ink_02";

namespace {

// The lock of the session's printer maps: a record is looked up, taken or
// freed and its slot written while it is held, so that programs of several
// printers that start or end at the same moment cannot take one free record
// twice or free a record that another has just taken. Held for a few
// microseconds at a time; when it cannot be had within kLockMs (its holder
// hangs), the change goes on without it rather than leave a window
// unregistered.
class CPrinterMapLock {
public:
    CPrinterMapLock() : m_mutex(CreateMutexW(nullptr, FALSE, L"JovPrinterMapLock")), m_held(false)
    {
        if (!m_mutex) {
            TrayLogWrite(L"the printer map lock cannot be made");
            return;
        }
        // An abandoned lock was left by a holder that ended: the records are
        // as it left them, and the lock is this thread's now.
        const DWORD waited = WaitForSingleObject(m_mutex, kLockMs);
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!m_held) TrayLogWrite(L"the printer map lock is not given up: going on without it");
    }
    ~CPrinterMapLock()
    {
        if (m_held) ReleaseMutex(m_mutex);
        if (m_mutex) CloseHandle(m_mutex);
    }
    CPrinterMapLock(const CPrinterMapLock&) = delete;
    CPrinterMapLock& operator=(const CPrinterMapLock&) = delete;

private:
    static const DWORD kLockMs = 5000;
    HANDLE m_mutex;
    bool m_held;
};


int LookUpDriverMapFileName(const wchar_t* printerName, wchar_t* out, int outSize);

MapFileNameSource g_mapFileNameSource = nullptr;

// Window handles are kept as 32 bits (they are 32-bit significant on every
// Windows build); widening sign-extends as the system does.
uint32_t WindowToSlot(HWND window)
{
    return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(window));
}

HWND SlotToWindow(uint32_t value)
{
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(value)));
}

// The slot of a kind, or null for a kind other than 0-3.
uint32_t* SlotOf(PrinterMapEntry& entry, int kind)
{
    switch (kind) {
    case kMapKindPreferences: return &entry.prefsWindow;
    case kMapKindStatus:
    case kMapKindStatusToo: return &entry.statusWindow;
    case kMapKindTray: return &entry.trayWindow;
    default: return nullptr;
    }
}

// Another process may have left anything in a record: compare a bounded,
// terminated copy of its name.
bool EntryNameEquals(const PrinterMapEntry& entry, const wchar_t* name)
{
    WCHAR copy[kPrinterMapMaxName + 1];
    memcpy(copy, entry.name, sizeof(copy) - sizeof(WCHAR));
    copy[kPrinterMapMaxName] = 0;
    return lstrcmpiW(copy, name) == 0;
}

// The index of the name's record before the end marker; -2 when the walk
// met the end marker first, -1 when no record holds the name and there is
// no marker.
int FindEntry(PrinterMapEntry* entries, const wchar_t* name)
{
    for (int i = 0; i < kPrinterMapEntries; ++i) {
        WCHAR first = entries[i].name[0];
        if (first == kPrinterMapEndMarker)
            return -2;
        if (first != 0 && EntryNameEquals(entries[i], name))
            return i;
    }
    return -1;
}

const wchar_t* NameForPrinter(const wchar_t* printerName, const wchar_t* portName)
{
    if (printerName && printerName[0])
        return printerName;
    return portName;
}

// Maps the whole map; null on failure.
PrinterMapEntry* MapEntries(HANDLE mapping)
{
    if (!mapping)
        return nullptr;
    return static_cast<PrinterMapEntry*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kPrinterMapSize));
}

int CheckMapPrinterIn(PrinterMapEntry* entries, const wchar_t* name, int kind, HWND value, HWND* out, int* logCase)
{
    int index = FindEntry(entries, name);
    if (index >= 0) {
        uint32_t* slot = SlotOf(entries[index], kind);
        if (!slot)
            return kMapInUse;
        uint32_t held = *slot;
        if (held == 0) {
            *slot = WindowToSlot(value);
            *logCase = 1;
            return kMapStored;
        }
        HWND window = SlotToWindow(held);
        if (IsWindow(window)) {
            if (out)
                *out = window;
            return kMapInUse;
        }
        *slot = WindowToSlot(value);
        *logCase = 2;
        return kMapStored;
    }

    // A new name. A kind without a slot would leave a record that holds a
    // name but no window: nothing is written.
    if (!SlotOf(entries[0], kind))
        return kMapInUse;
    size_t length = wcslen(name);
    if (length > static_cast<size_t>(kPrinterMapMaxName))
        return kMapError;

    int target = -1;
    bool movesMarker = false;
    for (int i = 0; i < kPrinterMapEntries; ++i) {
        WCHAR first = entries[i].name[0];
        if (first == 0) {
            target = i;
            break;
        }
        if (first == kPrinterMapEndMarker) {
            target = i;
            movesMarker = true;
            break;
        }
    }
    // No free record and no end marker (the marker was lost), or the
    // marker sits in the last record with no room for the next one.
    if (target < 0)
        return kMapError;
    if (movesMarker && target == kPrinterMapEntries - 1)
        return kMapError;

    PrinterMapEntry& entry = entries[target];
    if (movesMarker)
        entries[target + 1].name[0] = kPrinterMapEndMarker;
    // The first character goes last, so that a reader never sees a taken
    // record with a half-written name.
    memcpy(entry.name + 1, name + 1, length * sizeof(WCHAR)); // includes the NUL
    memset(entry.name + length + 1, 0, (kPrinterMapMaxName - length) * sizeof(WCHAR));
    entry.spare = 0;
    entry.statusWindow = 0;
    entry.prefsWindow = 0;
    entry.trayWindow = 0;
    *SlotOf(entry, kind) = WindowToSlot(value);
    MemoryBarrier();
    entry.name[0] = name[0];
    *logCase = 3;
    return kMapStored;
}

} // namespace

void SetMapFileNameSource(MapFileNameSource source)
{
    g_mapFileNameSource = source;
}

int GetMapFileName(const wchar_t* printerName, wchar_t* out, int outSize)
{
    if (!out || outSize <= 0)
        return 0;
    out[0] = 0;
    if (!printerName || !printerName[0])
        return 0;
    if (g_mapFileNameSource)
        return g_mapFileNameSource(printerName, out, outSize);
    return LookUpDriverMapFileName(printerName, out, outSize);
}

int GetMapName(const wchar_t* printerName, wchar_t* out, int outSize)
{
    if (!out || outSize <= 0)
        return 0;
    if (GetMapFileName(printerName, out, outSize) && out[0])
        return static_cast<int>(wcslen(out));
    size_t length = wcslen(kDefaultPrinterMapName);
    if (length + 1 > static_cast<size_t>(outSize)) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, kDefaultPrinterMapName, (length + 1) * sizeof(WCHAR));
    return static_cast<int>(length);
}

HANDLE OpenMapFile(const wchar_t* mapName)
{
    if (!mapName || !mapName[0])
        return nullptr;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kPrinterMapSize, mapName);
    if (!mapping)
        return nullptr;
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return mapping;
    PrinterMapEntry* entries = MapEntries(mapping);
    if (!entries) {
        CloseHandle(mapping);
        return nullptr;
    }
    // Another process may open the new map and take record 0 before the
    // marker is written: the marker only goes into a record still free.
    InterlockedCompareExchange16(reinterpret_cast<volatile SHORT*>(&entries[0].name[0]),
                                 static_cast<SHORT>(kPrinterMapEndMarker), 0);
    UnmapViewOfFile(entries);
    return mapping;
}

int CheckMapPrinter(HANDLE mapping, const wchar_t* name, int kind, HWND value, HWND* out)
{
    TrayLogWrite(L"enter : CheckMapPrinter");
    if (out)
        *out = nullptr;

    // An empty name would make the record look free, one starting with the
    // end-marker character would hide every record after it.
    int result = kMapError;
    int logCase = 0;
    PrinterMapEntry* entries = nullptr;
    if (name && name[0] && name[0] != kPrinterMapEndMarker)
        entries = MapEntries(mapping);
    if (entries) {
        {
            CPrinterMapLock lock;
            result = CheckMapPrinterIn(entries, name, kind, value, out, &logCase);
        }
        UnmapViewOfFile(entries);
    }

    if (result == kMapError) {
        if (mapping)
            CloseHandle(mapping);
        TrayLogWrite(L"exit : CheckMapPrinter(2)");
    } else if (result == kMapInUse) {
        TrayLogWrite(L"exit : CheckMapPrinter(1)");
    } else {
        wchar_t line[40];
        _snwprintf(line, sizeof(line) / sizeof(line[0]), L"exit : CheckMapPrinter(0)[%d]", logCase);
        line[sizeof(line) / sizeof(line[0]) - 1] = 0;
        TrayLogWrite(line);
    }
    return result;
}

int MultiExecuteCheck(const wchar_t* printerName, const wchar_t* portName, int kind, HWND value,
                      HWND* outWindow, HANDLE* outMapping)
{
    TrayLogWrite(L"enter : MultiExecuteCheck");
    int result = kMapError;
    if (outWindow)
        *outWindow = nullptr;
    if (outMapping)
        *outMapping = nullptr;
    if (outWindow && outMapping) {
        const wchar_t* name = NameForPrinter(printerName, portName);
        wchar_t mapName[MAX_PATH];
        if (GetMapName(printerName && printerName[0] ? printerName : nullptr, mapName, MAX_PATH) > 0) {
            HANDLE mapping = OpenMapFile(mapName);
            if (!mapping) {
                // Without a map the caller goes on as the only instance.
                result = kMapStored;
            } else {
                result = CheckMapPrinter(mapping, name, kind, value, outWindow);
                if (result != kMapError)
                    *outMapping = mapping;
            }
        }
    }
    TrayLogWrite(L"exit  : MultiExecuteCheck");
    return result;
}

void ReleaseMapSlot(HANDLE mapping, const wchar_t* printerName, const wchar_t* portName, int kind)
{
    ClearMapSlot(mapping, NameForPrinter(printerName, portName), kind);
}

void ClearMapSlot(HANDLE mapping, const wchar_t* name, int kind)
{
    if (!name || !name[0] || kind < 0 || kind > 3)
        return;
    PrinterMapEntry* entries = MapEntries(mapping);
    if (!entries)
        return;
    CPrinterMapLock lock;
    int index = FindEntry(entries, name);
    if (index >= 0) {
        PrinterMapEntry& entry = entries[index];
        uint32_t* slot = SlotOf(entry, kind);
        int othersHeld = 0;
        if (slot != &entry.statusWindow && entry.statusWindow) ++othersHeld;
        if (slot != &entry.prefsWindow && entry.prefsWindow) ++othersHeld;
        if (slot != &entry.trayWindow && entry.trayWindow) ++othersHeld;
        if (othersHeld == 0)
            entry.name[0] = 0;
        *slot = 0;
    }
    UnmapViewOfFile(entries);
}

int SetMapSlot(HANDLE mapping, const wchar_t* name, int kind, HWND value)
{
    if (!name)
        return -1;
    PrinterMapEntry* entries = MapEntries(mapping);
    if (!entries)
        return -1;
    int result;
    {
        CPrinterMapLock lock;
        const int index = FindEntry(entries, name);
        if (index >= 0) {
            if (uint32_t* slot = SlotOf(entries[index], kind))
                *slot = WindowToSlot(value);
            result = 0;
        } else {
            result = index == -2 ? -2 : 1;
        }
    }
    UnmapViewOfFile(entries);
    return result;
}

namespace {

// The printer's driver (information level 2), then the driver's set-up
// value `MapFileName`.
int LookUpDriverMapFileName(const wchar_t* printerName, wchar_t* out, int outSize)
{
    wchar_t driver[MAX_PATH];
    if (!GetPrinterDriverName(printerName, driver, MAX_PATH) || !driver[0])
        return 0;
    CWideString keyPath = CWideString(L"Software\\KAVRI\\JOV3\\Driver\\") + driver;
    CDatReader reader;
    CWideString value = reader.GetPrivateRegString(CWideString(printerName), keyPath, CWideString(L"MapFileName"));
    if (value.IsEmpty() || !CopyTextBounded(out, outSize, value.GetText()))
        return 0;
    return 1;
}

} // namespace
