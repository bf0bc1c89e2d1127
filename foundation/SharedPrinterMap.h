// The shared printer map: a named block of paging-file memory through which
// the status window, the monitoring preferences and the tray program of one
// user find each other's windows per printer (or per port, when a printer
// is known only by its port).
//
// 500 records of 1054 bytes, no header. A record whose first character is 0
// is free; one whose first character is 0x00FF is the end marker: it and
// every record after it are free and never looked at.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PrinterMapEntry {
    WCHAR name[520];        // printer (or port) name, at most 519 characters and a NUL
    WCHAR spare;            // set to 0 when the record is taken
    uint32_t statusWindow;  // kinds 1 and 2
    uint32_t prefsWindow;   // kind 0
    uint32_t trayWindow;    // kind 3
};
#pragma pack(pop)

static_assert(sizeof(PrinterMapEntry) == 1054, "PrinterMapEntry is 1054 bytes");
static_assert(offsetof(PrinterMapEntry, name) == 0, "name at 0");
static_assert(offsetof(PrinterMapEntry, spare) == 1040, "spare character at 1040");
static_assert(offsetof(PrinterMapEntry, statusWindow) == 1042, "status window at 1042");
static_assert(offsetof(PrinterMapEntry, prefsWindow) == 1046, "preferences window at 1046");
static_assert(offsetof(PrinterMapEntry, trayWindow) == 1050, "tray window at 1050");

const int kPrinterMapEntries = 500;
const DWORD kPrinterMapSize = kPrinterMapEntries * sizeof(PrinterMapEntry); // 527000
const WCHAR kPrinterMapEndMarker = 0x00FF;
const int kPrinterMapMaxName = 519;
extern const wchar_t kDefaultPrinterMapName[]; // "JovV5MapFile_Ink_02"

// Slot kinds.
enum PrinterMapKind {
    kMapKindPreferences = 0,
    kMapKindStatus = 1,
    kMapKindStatusToo = 2, // the same slot as kind 1
    kMapKindTray = 3,
};

// Results of CheckMapPrinter and MultiExecuteCheck.
enum PrinterMapResult {
    kMapStored = 0,   // the slot is ours now
    kMapInUse = 1,    // a live window holds the slot (or the kind is not 0-3)
    kMapError = 2,    // failure; the mapping handle passed in has been closed
};

// 1 and the printer driver's set-up value `MapFileName`; 0 when the printer
// name is empty, the printer or its driver cannot be found, the value is
// missing or does not fit.
int GetMapFileName(const wchar_t* printerName, wchar_t* out, int outSize);

// The map name for a printer: `MapFileName`, else "JovV5MapFile_Ink_02".
// Returns its length, 0 on failure (null or too small output).
int GetMapName(const wchar_t* printerName, wchar_t* out, int outSize);

// Creates or opens the map. A new map gets the end marker in record 0.
// Null on failure.
HANDLE OpenMapFile(const wchar_t* mapName);

// Claims the kind's slot of the name's record for value (see
// PrinterMapResult). out (may be null) receives the live window that holds
// the slot, else 0. On kMapError the mapping handle is closed.
int CheckMapPrinter(HANDLE mapping, const wchar_t* name, int kind, HWND value, HWND* out);

// The single-instance check of a window for a printer: the name is the
// printer name, or the port name when the printer name is empty. Gives
// back CheckMapPrinter's result and the mapping handle, which the caller
// keeps open while its window lives. kMapError with a null handle on
// failure; kMapStored with a null handle when no map can be created.
int MultiExecuteCheck(const wchar_t* printerName, const wchar_t* portName, int kind, HWND value,
                      HWND* outWindow, HANDLE* outMapping);

// Clears the kind's slot of the printer's (or port's) record.
void ReleaseMapSlot(HANDLE mapping, const wchar_t* printerName, const wchar_t* portName, int kind);

// Clears the kind's slot of the name's record; the record is freed when its
// other two slots are already 0. Does nothing for an unknown name or kind.
void ClearMapSlot(HANDLE mapping, const wchar_t* name, int kind);

// Writes value into the kind's slot of the name's record (nothing for a
// kind other than 0-3): 0 when the record was found, -2 when it is not
// before the end marker, 1 when no record holds it and there is no marker,
// -1 when the name is null or no view can be mapped. Unlike CheckMapPrinter
// it never takes a record.
int SetMapSlot(HANDLE mapping, const wchar_t* name, int kind, HWND value);

// Replaces the lookup of the driver's `MapFileName` (tests; null restores
// the set-up data lookup). The function gets the printer name and returns
// the same as GetMapFileName.
typedef int (*MapFileNameSource)(const wchar_t* printerName, wchar_t* out, int outSize);
void SetMapFileNameSource(MapFileNameSource source);
