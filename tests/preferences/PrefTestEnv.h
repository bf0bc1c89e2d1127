// Shared pieces of the preferences tests: the simulated drivers' paths,
// the printers' monitored-printer keys, the help calls seen by the dialog,
// the monitor server service in Wine's service manager.
#pragma once

#include "DialogScript.h"

#include <windows.h>

#include <string>
#include <vector>

namespace pref {

const wchar_t kPrinter[] = L"JOV Preferences Test";        // first driver (no shared printers)
const wchar_t kSharedPrinter[] = L"JOV Preferences Shared"; // second driver (shared)
const wchar_t kServiceName[] = L"KAVRI_PM_RPCV2_02";

std::wstring ResourcePath();           // the installed resource module
std::wstring ProfilePath(int driver);  // 1 or 2
const wchar_t* DriverName(int driver);
const wchar_t* ModelId(int driver);

// A fresh entry (Name, Setting, Timer only) for the printer; its key path.
std::wstring FreshEntry(const wchar_t* printer);
// A DWORD of a key below HKEY_CURRENT_USER; `missing` when absent.
DWORD Dword(const std::wstring& key, const wchar_t* name, DWORD missing = 0xDEADBEEF);
void SetDword(const std::wstring& key, const wchar_t* name, DWORD value);
void DeleteValue(const std::wstring& key, const wchar_t* name);
// Every value name and data below the key (for comparisons).
std::wstring Snapshot(const std::wstring& key);

// Runs the preferences of the first (1) or second (2) driver's printer with
// the script; the result of JovwatchSetting.
int RunPreferences(int driver, const wchar_t* printer, CDialogScript& script);

// Items of the notification list, in list order: class and image.
std::vector<std::pair<int, int>> ListItems(HWND dialog);
// Clicks the list item's icon with the mouse (real input at its place) and
// waits until the click has toggled the item's image.
void ClickListIcon(HWND dialog, int index);
// The colour most pixels of a client area rectangle have as the window
// draws it now (repainted, then read back from its device context).
COLORREF MostCommonColour(HWND window, const RECT& area);

// The help calls the dialog made while installed.
struct HelpCall {
    char kind;          // 'H' HTML Help, 'W' WinHelp, 'M' help menu
    UINT command;
    std::wstring file;  // the file or topic address
    std::vector<DWORD> table; // the topic table passed, if any
    std::wstring caption;     // HH_SET_WIN_TYPE: the window type's caption
};
class CHelpRecorder {
public:
    CHelpRecorder();
    ~CHelpRecorder();
    std::vector<HelpCall> calls;
    int menuAnswer = 0; // what the help menu answers
    // What HH_GET_WIN_TYPE answers: its result, and a window type with
    // this caption when not null.
    HWND winTypeResult = reinterpret_cast<HWND>(-1);
    const wchar_t* winTypeCaption = nullptr;
    // The address of the last HH_DISPLAY_TOPIC; empty when none.
    std::wstring LastTopic() const;
    int Count(char kind, UINT command) const;
};

// The service in the service manager: -1 missing, else its state.
int ServiceState();
bool WaitForServiceState(int state, DWORD milliseconds = 20000);
// The program path the service runs (empty when there is none).
std::wstring ServiceBinary();
// Removes the service (stand-in from the bin folder with "/R") and the
// service folder's copy.
void RemoveService();
// Installs and starts the service from a copy in the service folder, the
// way the preferences do (SetSRP).
bool InstallService();
std::wstring ServiceFolder();
std::wstring ServiceCopy();

// The shared-printer settings of the second driver's library generation.
void SetShared(bool shared);
void SetAllowMonitoring(DWORD allowed);
void SetZxApiSetFolder(const std::wstring& folder); // empty removes it

} // namespace pref
