// Helpers of the tests that watch the tray-program registration and the
// programs the engine starts: test printers in the spooler, autostart
// values, temporary command files, tray windows in the shared printer map
// and child programs that record how they were started (plain files: see
// TestFile.h).
#pragma once

#include <windows.h>

#include "SharedPrinterMap.h"

#include <string>
#include <vector>

namespace RegTest {

extern const wchar_t kRunKey[]; // "Software\Microsoft\Windows\CurrentVersion\Run"

// Full paths of the files "Z_K*.tmp" in the temporary folder.
std::vector<std::wstring> TempCommandFiles();

// A printer on a driver with the port FILE:; true when it exists afterwards.
bool AddTestPrinter(const wchar_t* name, const wchar_t* driver);
bool DeleteTestPrinter(const wchar_t* name);

// The autostart value's text, and whether it exists.
bool GetRunValue(const wchar_t* name, std::wstring* text = nullptr);
void SetRunValue(const wchar_t* name, const std::wstring& text);
void DeleteRunValue(const wchar_t* name);
// The text between the quotes that follow "/FU" in a command line.
std::wstring CommandFileOf(const std::wstring& commandLine);
// Removes the autostart value and the command file it names (nothing when
// there is no value).
void DeleteAutostart(const wchar_t* name);

// A started child program (process null when it did not start).
struct StartedProcess {
    HANDLE process = nullptr;
    DWORD id = 0;
};
// Starts a whole command line; with a program, that file runs.
StartedProcess StartProcess(const std::wstring& commandLine, const wchar_t* program = nullptr);
// "program" arguments, the program's path quoted.
StartedProcess StartProgram(const std::wstring& program, const std::wstring& arguments);
// The exit code after the end, ~0u when it did not start or not end in time
// (it is then ended, so that nothing it shows outlives the test).
DWORD FinishProcess(StartedProcess& started, DWORD milliseconds = 15000);
// Starts a whole command line as the log-on would (no waiting).
bool StartCommandLine(const std::wstring& commandLine);
// Runs a program with arguments and waits for its exit code (~0u on failure
// or after the time-out).
DWORD RunAndWait(const std::wstring& program, const std::wstring& arguments, DWORD milliseconds = 20000);

// A slot of the printer's record in the shared printer map of that name as
// it stands (0 when there is no map or no record).
DWORD MapSlot(const wchar_t* printer, const wchar_t* mapName,
              uint32_t PrinterMapEntry::*slot = &PrinterMapEntry::trayWindow);
// The live tray window of the printer's slot in the shared printer map of
// that name (null when there is none).
HWND TrayWindow(const wchar_t* printer, const wchar_t* mapName);
// The waits below end as soon as their state holds; their limits are safety
// nets: a tray program that a loaded machine starts shows its window after
// some seconds, not after half a minute.
HWND WaitForTrayWindow(const wchar_t* printer, const wchar_t* mapName, DWORD milliseconds = 30000);
// Waits until the printer's slot holds no live tray window.
bool WaitForNoTray(const wchar_t* printer, const wchar_t* mapName, DWORD milliseconds = 30000);
// Closes the printer's tray program, if one runs, and waits for its end.
void CloseTray(const wchar_t* printer, const wchar_t* mapName);

// Monitored-printer entries: a DWORD of a key below HKEY_CURRENT_USER
// (missing when absent), the removal of every entry, and the key path of a
// printer's local entry (empty when it has none).
DWORD EntryDword(const std::wstring& path, const wchar_t* value, DWORD missing = 0xDEADBEEF);
void ClearEntries();
std::wstring EntryOf(const wchar_t* printer);

// Waits for a file to appear (the limit a safety net, as above).
bool WaitForFile(const std::wstring& path, DWORD milliseconds = 30000);

} // namespace RegTest
