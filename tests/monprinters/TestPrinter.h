// The test program's own world: a private HKEY_CURRENT_USER (the predefined
// key is redirected to a key of this process, so purges here cannot touch
// other programs' entries), and a driver and printer of its own in the Wine
// spooler whose model profile names the recording stand-in engine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace MonPrnTest {

extern const wchar_t kDriver[];    // "MonPrn Test Driver"
extern const wchar_t kPrinter[];   // "MonPrn Test Printer"
extern const wchar_t kPort[];      // "FILE:"
// Model sections of the test profile: PrnDll the recorder; PrnDll a library
// without the export; PrnDll a missing file; no notification items.
extern const wchar_t kModelRecorder[];
extern const wchar_t kModelNoExport[];
extern const wchar_t kModelMissingDll[];
extern const wchar_t kModelNoItems[];

std::wstring InstallFolder();   // no trailing "\"
std::wstring ProfilePath();
std::wstring RecordFile();
// The lines the recorder wrote since the last ClearRecord.
std::vector<std::wstring> ReadRecord();
void ClearRecord();

// Empties both monitored-printer lists of the private HKCU.
void ClearEntries();
// The subkey names of a list, in enumeration order.
std::vector<std::wstring> ListEntries(const wchar_t* basePath);
// A raw entry with the given Name (null: no Name value).
void AddRawEntry(const wchar_t* basePath, const wchar_t* subKey, const wchar_t* name);
bool KeyExists(const wchar_t* path);
DWORD ReadDwordValue(const wchar_t* path, const wchar_t* name, DWORD missing = 0xDEADBEEF);

} // namespace MonPrnTest
