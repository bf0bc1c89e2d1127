/*
 * Shows a printer driver's settings dialog and stores what the user accepted.
 * CallDocumentProperties filters by name and target printer, asks for the Windows version and
 * hands over to the platform choice, which picks the 9x or the NT path. The NT path gathers the
 * printer information and a device mode in heap blocks, then StoreDocumentProperties runs the
 * dialog on them and tries the stores. Version and spooler calls go through one shared service
 * table, except ClosePrinter, which is called directly. Handles and blocks sit in small owner
 * classes, so early returns release them.
 */
#include "DocumentProperties.h"

#include "OrderKeyHelpers.h"
#include "TraceLog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Wraps the deprecated call so that the GCC warning is silenced at this one place. Without a
// matching manifest, newer Windows versions report 6.2 here, which still passes the "above 4" test
// of the platform choice.
BOOL WINAPI SystemGetVersion(OSVERSIONINFOW* info)
{
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    return GetVersionExW(info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

const DocumentPropertiesServices kSystemServices = {&SystemGetVersion, &OpenPrinterW, &DocumentPropertiesW,
                                                    &SetPrinterW, &GetPrinterW};
// Starts as a copy of the system table, so it has to stay below it in the file.
DocumentPropertiesServices g_services = kSystemServices;

// A zero-filled block on the process heap, freed when the holder goes.
class HeapBlock {
public:
    // A size of 0 gives a null block without asking the heap, so callers need only one null test
    // for both cases.
    explicit HeapBlock(size_t bytes)
        : m_data(bytes ? static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)) : nullptr)
    {
    }
    ~HeapBlock()
    {
        if (m_data)
            HeapFree(GetProcessHeap(), 0, m_data);
    }
    // A copy would free the same block twice.
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    BYTE* Get() const { return m_data; }

private:
    BYTE* m_data;
};

class PrinterHandle {
public:
    PrinterHandle() : m_handle(nullptr) {}
    ~PrinterHandle()
    {
        if (m_handle)
            ClosePrinter(m_handle);
    }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    // A failed call leaves m_handle null, which lets the NT path try again with fewer rights on
    // the same object. Call it again only after a failure, since a new handle simply replaces the
    // old value.
    bool Open(const wchar_t* name, DWORD access)
    {
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
        HANDLE handle = nullptr;
        if (!g_services.OpenPrinter(const_cast<LPWSTR>(name), &handle, &defaults) || !handle)
            return false;
        m_handle = handle;
        return true;
    }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The driver's device-mode size for the printer; 0 when it gives none.
LONG DevModeSize(HANDLE printer, const wchar_t* name)
{
    // With mode 0 and no buffers the call only reports the bytes needed. A negative answer is an
    // error and is folded into 0, so callers test one value.
    LONG size = g_services.DocumentProperties(nullptr, printer, const_cast<LPWSTR>(name), nullptr, nullptr, 0);
    return size > 0 ? size : 0;
}

size_t DevModeBytes(const DEVMODEW* mode)
{
    // The driver's private bytes follow the public part directly: dmSize 220 and dmDriverExtra
    // 1000 make 1220 bytes.
    return static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra;
}

// The device mode of the printer information when it lies whole (its
// public part and the driver's extra bytes) inside the buffer the spooler
// filled; null otherwise.
const DEVMODEW* DevModeInside(const PRINTER_INFO_2W* info, const BYTE* buffer, size_t bufferBytes)
{
    const BYTE* mode = reinterpret_cast<const BYTE*>(info->pDevMode);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t at = reinterpret_cast<uintptr_t>(mode);
    // The order matters: at < begin is tested first, because the unsigned difference would
    // otherwise wrap to a huge number.
    if (!mode || at < begin || at - begin > bufferBytes)
        return nullptr;
    const size_t room = bufferBytes - (at - begin);
    // Both size fields must be readable before they are used. dmDriverExtra ends at byte 72 of the
    // structure, so less room than that gives null.
    if (room < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD))
        return nullptr;
    const DEVMODEW* devMode = info->pDevMode;
    const size_t bytes = DevModeBytes(devMode);
    // Example: in a 1000-byte buffer with the mode at offset 600, room is 400. Sizes 220 + 180
    // just fit, while 220 + 200 = 420 gives null.
    if (devMode->dmSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD) || bytes > room)
        return nullptr;
    return devMode;
}

} // namespace

void SetDocumentPropertiesServices(const DocumentPropertiesServices* services)
{
    // The table is copied, so the caller's structure need not outlive this call. Null members are
    // then filled one by one, which leaves no slot empty for the code that calls through it.
    g_services = services ? *services : kSystemServices;
    if (!g_services.GetVersionInfo)
        g_services.GetVersionInfo = kSystemServices.GetVersionInfo;
    if (!g_services.OpenPrinter)
        g_services.OpenPrinter = kSystemServices.OpenPrinter;
    if (!g_services.DocumentProperties)
        g_services.DocumentProperties = kSystemServices.DocumentProperties;
    if (!g_services.SetPrinter)
        g_services.SetPrinter = kSystemServices.SetPrinter;
    if (!g_services.GetPrinter)
        g_services.GetPrinter = kSystemServices.GetPrinter;
}

int CallDocumentProperties(const wchar_t* printerName)
{
    CTraceLog trace(L"CallDocumentProperties");
    if (!printerName || !printerName[0])
        return 0;
    if (!IsMyTargetPrinter(printerName, kOrderTargetPrinter))
        return 0;
    OSVERSIONINFOW version;
    ZeroMemory(&version, sizeof(version));
    // The version call fails unless the structure's size is set beforehand.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!g_services.GetVersionInfo(&version))
        return 0;
    return ShowDocumentPropertiesOnPlatform(version, printerName);
}

int ShowDocumentPropertiesOnPlatform(const OSVERSIONINFOW& version, const wchar_t* printerName)
{
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return ShowDocumentProperties9x(nullptr, printerName);
    // Major version 4 gives 0, while 5, 6 and 10 take the NT path.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4)
        return ShowDocumentPropertiesNT(nullptr, printerName);
    return 0;
}

int ShowDocumentProperties9x(HWND owner, const wchar_t* printerName)
{
    CTraceLog trace(L"ShowDocumentProperties9x");
    PrinterHandle printer;
    if (!printer.Open(printerName, PRINTER_ACCESS_USE))
        return 0;
    const LONG size = DevModeSize(printer.Get(), printerName);
    if (size == 0)
        return 0;
    HeapBlock buffer(static_cast<size_t>(size));
    if (!buffer.Get())
        return 0;
    // No input mode is passed, so the dialog starts from the driver's current settings. The buffer
    // only receives the result and is dropped afterwards; DM_UPDATE is what makes the choice last.
    const LONG answer = g_services.DocumentProperties(owner, printer.Get(), const_cast<LPWSTR>(printerName),
                                                      reinterpret_cast<PDEVMODEW>(buffer.Get()), nullptr,
                                                      DM_PROMPT | DM_UPDATE);
    trace.Printf(L"DocumentProperties = %d\n", static_cast<int>(answer));
    return answer == IDOK ? 1 : 0;
}

int ShowDocumentPropertiesNT(HWND owner, const wchar_t* printerName)
{
    CTraceLog trace(L"ShowDocumentPropertiesNT");
    PrinterHandle printer;
    int noAdministerAccess = 0;
    // Administer access is needed for the level 2 store. A user without it still gets the dialog,
    // and the flag makes StoreDocumentProperties go straight to the default-mode levels.
    if (!printer.Open(printerName, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER)) {
        if (!printer.Open(printerName, PRINTER_ACCESS_USE))
            return 0;
        noAdministerAccess = 1;
    }
    trace.Printf(L"no administer access = %d\n", noAdministerAccess);

    DWORD needed = 0;
    // This first call is expected to fail and only fills in the size, so its result is ignored. If
    // it fails for another reason, needed stays too small and the next test ends the function.
    g_services.GetPrinter(printer.Get(), 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W))
        return 0;
    // The second call may write needed again, so the allocated size is kept apart for the bounds
    // check in DevModeInside.
    const DWORD infoBytes = needed;
    HeapBlock infoBlock(infoBytes);
    if (!infoBlock.Get() || !g_services.GetPrinter(printer.Get(), 2, infoBlock.Get(), infoBytes, &needed))
        return 0;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(infoBlock.Get());
    const DEVMODEW* storedMode = DevModeInside(info, infoBlock.Get(), infoBytes);
    if (info->pDevMode && !storedMode)
        trace.Printf(L"the stored device mode does not lie in the printer information\n");

    // The driver writes a device mode of its own size: the printer's stored
    // one may be smaller (another driver version wrote it), so the dialog
    // works on a copy in a buffer of the driver's size.
    const LONG size = DevModeSize(printer.Get(), printerName);
    if (size == 0)
        return 0;
    const size_t stored = storedMode ? DevModeBytes(storedMode) : 0;
    // The larger size wins: a driver size of 1200 and a stored mode of 900 give 1200 bytes, the
    // last 300 staying zero after the copy. With 900 and 1200 the stored mode still fits whole.
    const size_t bytes = static_cast<size_t>(size) > stored ? static_cast<size_t>(size) : stored;
    HeapBlock mode(bytes);
    if (!mode.Get())
        return 0;
    if (storedMode) {
        memcpy(mode.Get(), storedMode, stored);
    } else {
        // Without DM_PROMPT no dialog appears; the driver just writes its default mode into the
        // buffer, so that the later dialog has valid input.
        const LONG fetched = g_services.DocumentProperties(nullptr, printer.Get(), const_cast<LPWSTR>(printerName),
                                                           reinterpret_cast<PDEVMODEW>(mode.Get()), nullptr,
                                                           DM_OUT_BUFFER);
        if (fetched != IDOK)
            return 0;
    }
    // Only this pointer is redirected; the other pointers of info still lead into infoBlock. Both
    // blocks must therefore live until the stores are done, which they do as locals of this
    // function.
    info->pDevMode = reinterpret_cast<PDEVMODEW>(mode.Get());
    return StoreDocumentProperties(owner, printer.Get(), printerName, info, DM_PROMPT | DM_MODIFY | DM_COPY,
                                   noAdministerAccess);
}

int StoreDocumentProperties(HWND owner, HANDLE printer, const wchar_t* printerName, PRINTER_INFO_2W* info,
                            DWORD mode, int noAdministerAccess)
{
    CTraceLog trace(L"StoreDocumentProperties");
    if (!info || !info->pDevMode)
        return 0;
    // Input and output are the same buffer, so the accepted changes replace the starting values.
    // That buffer must hold the driver's full mode size.
    const LONG answer = g_services.DocumentProperties(owner, printer, const_cast<LPWSTR>(printerName), info->pDevMode,
                                                      info->pDevMode, mode);
    trace.Printf(L"DocumentProperties = %d\n", static_cast<int>(answer));
    if (answer != IDOK)
        return 0;
    // Level 2 writes the whole printer information back, not just the device mode. When it is
    // skipped or refused, the narrower levels below are tried, and the first success ends the
    // function.
    if (!noAdministerAccess && g_services.SetPrinter(printer, 2, reinterpret_cast<LPBYTE>(info), 0))
        return 1;
    PRINTER_INFO_8W global = {info->pDevMode};
    if (g_services.SetPrinter(printer, 8, reinterpret_cast<LPBYTE>(&global), 0))
        return 1;
    PRINTER_INFO_9W user = {info->pDevMode};
    if (g_services.SetPrinter(printer, 9, reinterpret_cast<LPBYTE>(&user), 0))
        return 1;
    // The error code belongs to the last attempt, level 9; those of earlier attempts are not kept.
    trace.Printf(L"SetPrinter failed, LastError = %d\n", static_cast<int>(GetLastError()));
    return 0;
}
