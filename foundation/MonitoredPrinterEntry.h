// Monitored-printer entries: the per-user registry keys of the printers that
// the monitor watches. Local printers are listed by printer name under
// "Software\KAVRI\JOV3\JOVData\QDLTarget", printers reached only through a
// network port by port name under "...\QDNTarget" (both below
// HKEY_CURRENT_USER). An entry's key is "P" followed by a 16-digit index;
// entries are identified by their `Name` value (compared ignoring case),
// never by the index. Callers keep the entry's key path (base key path, "\",
// subkey name), which is relative to HKEY_CURRENT_USER.
//
// No lock guards the entries: several processes read and write them, and
// each operation opens, changes and closes its keys at once.
#pragma once

#include <windows.h>

extern const wchar_t kLocalTargetKey[];    // "Software\KAVRI\JOV3\JOVData\QDLTarget"
extern const wchar_t kNetworkTargetKey[];  // "Software\KAVRI\JOV3\JOVData\QDNTarget"

// Value names of an entry that this unit writes or reads.
extern const wchar_t kEntryNameValue[];     // "Name"
extern const wchar_t kEntrySettingValue[];  // "Setting": 0 live, 255 being deleted
extern const wchar_t kEntryTimerValue[];    // "Timer": 10 at creation
extern const wchar_t kEntryNotifyKey[];     // "Notify"
// The printer data value that switches monitoring off for a printer (1).
extern const wchar_t kJovSettingValue[];    // "JOVSetting"

// Signature of the model engine's export "PrSetRegDefaultValue": printer,
// driver, port, model ID, profile path (may be null or empty); 0 done.
typedef int(__cdecl* PrSetRegDefaultValueProc)(const wchar_t* printerName, const wchar_t* driverName,
                                               const wchar_t* portName, const wchar_t* modelId,
                                               const wchar_t* profilePath);

// 0 and the entry's key path when an entry's Name equals `name` (ignoring
// case); 1 when none does; 4 when the base key cannot be opened (or the
// arguments are unusable); 5 when the key path does not fit the output.
int GetTargetPrnKey(const wchar_t* name, BOOL network, wchar_t* keyPath, int keyPathSize);

// Makes a new entry at the first free index: Name, Setting = 0, Timer = 10.
// 0 success; 1 Setting did not read back as 0; 2 Name could not be written;
// 3 a subkey could not be created (the search stops there); 4 the base key
// could not be created; 5 the key path did not fit the output; 6 the key
// path could not be formatted.
int CreateTargetPrnKey(const wchar_t* name, BOOL network, wchar_t* keyPath, int keyPathSize);

// The entry of a printer (printer name) or of a network port (empty printer
// name, port given: *network := TRUE). 0 when the entry exists (*created is
// left alone); else the result of RegisterTargetPrinter, with *created := 1
// exactly when that result is 0. `created` may be null.
int GetOrCreateTargetPrnKey(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId,
                            BOOL* network, wchar_t* keyPath, int keyPathSize, int* created);

// Purges stale entries, creates the entry, then loads the model's engine
// library (by full path only) and calls its PrSetRegDefaultValue (printer,
// driver, port, model ID, no profile path). 1 when the entry cannot be made;
// 4 when the library cannot be found or loaded; 5 when it lacks the export;
// else the export's result. The library is freed again.
int RegisterTargetPrinter(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId,
                          BOOL network, wchar_t* keyPath, int keyPathSize);

// Sets Setting := 255, then deletes the entry with all its subkeys.
// -1 when the key cannot be opened or the deletion fails; else 0.
int DeleteTargetPrnKey(const wchar_t* keyPath);

// Deletes the key below HKEY_CURRENT_USER with all its subkeys, depth first.
// -1 when the key or a subkey cannot be opened, a subkey path exceeds 260
// characters, or a key cannot be deleted; else 0.
int DeleteRegKeyTree(const wchar_t* keyPath);

// Removes stale entries: local ones whose Name is missing or empty, whose
// printer cannot be opened or whose printer information has no driver or no
// print processor; network ones whose Name is missing or empty.
// -1 when a base key cannot be opened; else 0.
int PurgeTargetPrnKeys();

// Fills the entry's Notify subkey from the profile section's ITEMNUM and
// "ITEMnnn=<number>" lines. Values that exist in an existing Notify key
// stay. True when the section was read.
bool SetNotifyDefaults(const wchar_t* keyPath, const wchar_t* section, const wchar_t* profilePath);

// True when the printer's data value "JOVSetting" is 1 or the printer cannot
// be opened; false for an empty name or when the value is missing or not 1.
bool IsJovInvalid(const wchar_t* printerName);
