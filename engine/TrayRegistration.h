// Registration of the tray program (jovtray) for a printer: starting it with
// a command file, recording its command line as the printer's value in the
// user's autostart key, and the monitored-printer entries that the driver's
// installer road creates for every printer of a driver.
//
// Autostart value: HKCU "software\Microsoft\Windows\CurrentVersion\Run",
// named by the printer (the port when the printer name is empty), REG_SZ:
//   "<tray program>" /FU "<command file>" /EF "HKCU"
// The program path is always quoted, so that the log-on start can never run
// a program at a shorter path cut at a blank. "/EF" with "HKCU" tells the
// tray program to keep the command file for the next log-on.
#pragma once

#include "WideString.h"

#include <windows.h>

extern const wchar_t kAutostartKeyPath[]; // "software\Microsoft\Windows\CurrentVersion\Run"

// Starts the tray program (GetIconExePath) for one printer with a command
// file of /P, /O, /M and, when enable is 0, /R; without a command file the
// switches go on the command line. 1 started; 0 not (no command file stays).
int StartTrayIconExe(int enable, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                     const wchar_t* modelId);
// Enable 1: writes the printer's autostart value with a new kept command
// file (the file of the former value is deleted first). Otherwise removes a
// non-empty value and its command file. Always 1.
int RegStartupEntry(int enable, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                    const wchar_t* modelId);
// The installer road for every local or connected printer of the driver
// (or only the one named): entry and defaults, autostart value, tray
// program start. 1 done; 0 when no model ID can be found or the tray-icon
// setting of a taken printer cannot be read.
int StartCallingIcon(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId);
// Writes the autostart value with a command file "/P.. /O.. /M" for the
// tray program of the set-up data (GetIconPath). 1 written, 0 not.
int RegIconStartupEntry(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId);
// Starts the tray program of the set-up data with a command file of /P, /M,
// /R when iconInfo is 0, /I when installing. 1 started; 0 no program path or
// the start failed (the command file is then deleted).
int ExecuteIcon(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId, DWORD iconInfo, int install);
// Starts a command line without waiting. 1 started.
int Execute(const wchar_t* commandLine);
// 1 and TrayIconEnable of the printer's local entry (Name compared ignoring
// case); 0 when there is no entry with that value.
int GetTrayIconInfo(const wchar_t* printer, DWORD* value);
// Purges stale entries, makes the printer's entry and sets its defaults
// from the model profile (PrSetRegDefaultValue). 1 done, else 0.
int CreateDefaultRegistry(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId, const wchar_t* port);
// The printer's local entry (an existing one whose Name equals the printer
// ignoring case, else a new one at the first free index), with Name,
// Setting 0 and Timer 10 written. The length of its key path (copied into
// the buffer of keyPathSize characters), or -1.
int CreateMonitoringReg(const wchar_t* printer, wchar_t* keyPath, int keyPathSize);
// Removes stale local and network entries. 1, or -1 when the local base key
// cannot be opened.
int PurgeMonitoringReg();
// Setting := 255, then the entry with everything below it is deleted.
// 0, or -1 when the key cannot be opened or not be deleted.
int DeleteTargetEntry(const wchar_t* keyPath);
// Deletes a key below HKEY_CURRENT_USER with all its subkeys. 0 deleted;
// -1 not opened or a part could not be deleted.
int DeleteKeyTree(const wchar_t* keyPath);
// 1 and the set-up value ModelID of the driver (looked up through the
// printer when one is given and known, else through the driver); 0 when
// empty.
int GetModelID(const wchar_t* driver, CWideString& modelId, const wchar_t* printer);
// The spooler's own name of the printer (also tried with the text after the
// last backslash), or the default.
CWideString GetRealFriendlyName(const wchar_t* printer, const wchar_t* defaultName);
// 1 when the process runs under WOW64.
int IsWow64();
// Deletes the command file that the text value names after "/F" in double
// quotes, when that file exists.
void DelOldIconRegFile(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);
