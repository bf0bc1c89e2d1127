// jovdemo: walks the user's road for scripts/demo and reports what the
// product shows, one line per event:
//
//   jovdemo [--printer NAME] [--seconds N] [--shots FOLDER]
//   jovdemo --check-printers
//
// It waits for the tray program of the printer (started by the installer)
// and for every installed printer's icon in the notification area, opens
// the tray icon's menu, double-clicks the icon (the tray program's
// status command, which starts the status-window host) and follows the
// status window: at each poll of the window (a new status reply stored in
// the printer's monitored-printer key) it prints the poll number, the
// status numbers and the window's message (a line when the stored reply
// changes). Once the printer is ready, it prints a document as the user
// would (PrintDocument: the driver's job program holds the print-job
// mapping and polls, the status-window program gets a progress request),
// and the open window follows the job's polls and its progress in the
// job-progress form. On the road it meets and
// answers the other windows a user meets: the ink-order dialog that the
// driver's ordering program opens when an ink falls below the first
// ordering threshold ("remind me later"; later ones are cancelled), the
// ink-monitor program's pop-ups that the window starts while the job
// prints and an ink is low or out (closed), and at the end of the
// printer's sequence the preferences (cancelled) and the version box of
// the status window (closed), then it closes the window. Then it opens,
// by its tray icon, the status window of the second driver's printer, a
// model of four inks, and closes it once its meters name their cartridges
// and, the printer then running low on cyan, its detail names the low
// cartridge; last it chooses the ink-order item of that printer's tray
// menu, which opens the ordering program's ink-order dialog (closed).
//
// Before each window worth a picture it prints "SHOT <name>" with the
// window in front. With --shots FOLDER (scripts/demo without a display)
// it then waits until FOLDER\<name>.png exists (the script takes the
// screenshot), else it gives the user three seconds to look. --seconds N
// ends the road after N seconds whatever it has reached; without it the
// road must reach the end of the printer's sequence within 150 s.
//
// Last, every printer that the simulated installation added is asked for
// its status through its model's engine, one line each (PrinterCheck.h);
// --check-printers does only that. A step that fails says so on a line of
// its own beginning "FAILED:", and the program then ends with exit code 7.
#include "ConsoleOutput.h"
#include "EngineHost.h"
#include "PrinterCheck.h"
#include "MonitoredPrinterEntry.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "Detail.h"
#include "DriverEnvironment.h"
#include "ModelModules.h"
#include "SharedPrinterMap.h"
#include "SimInstall.h"
#include "StatusInfo.h"
#include "SystemHelpers.h"
#include "TempFile.h"

#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ResIds.h"

namespace {

const int kMessageControl = 384;
const UINT kTrayNotify = WM_USER + 100;
// The job the demo prints: its Windows job id in the progress agent's job
// script of the demo printer (simulated/progress/demo-jobs.txt).
const wchar_t kDemoJobId[] = L"7";
// The progress view's document name and progress bar, the tip text.
const int kDocumentControl = 300;
const int kProgressBar = 305;
const int kTipText = 318;
// The ink pop-up's print button, disabled in the pop-up of an empty ink.
const int kPopupPrintButton = 31141;
// How long the ink-order dialog waits for the ink-monitor pop-up that the
// same ink crossing brings.
const DWORD kPopupWaitMs = 5000;

// Exit code of a road on which a step failed (each said on its own line).
const int kExitFailedSteps = 7;
// How long the road may take when no --seconds is given: the printer's
// sequence takes about a minute.
const int kRoadLimitSeconds = 150;

int g_failed = 0;

// A step of the road that failed: said on its own line, and counted for the
// exit code.
void Failed(const std::wstring& what)
{
    ++g_failed;
    Print(L"FAILED: " + what);
}

std::wstring Now()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    return Format(L"%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond);
}

// A live window in a slot of the printer's record in the shared map (the
// first driver's printers are in the default map).
HWND SlotWindow(const std::wstring& printer, uint32_t PrinterMapEntry::*slot,
                const wchar_t* mapName = kDefaultPrinterMapName)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, mapName);
    if (!mapping) return nullptr;
    DWORD value = 0;
    auto* entries = static_cast<const PrinterMapEntry*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPrinterMapSize));
    if (entries) {
        for (int i = 0; i < kPrinterMapEntries && entries[i].name[0] != kPrinterMapEndMarker; ++i) {
            if (lstrcmpiW(entries[i].name, printer.c_str()) == 0) {
                value = entries[i].*slot;
                break;
            }
        }
        UnmapViewOfFile(entries);
    }
    CloseHandle(mapping);
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
    return value != 0 && value != 0xFFFFFFFFu && IsWindow(window) ? window : nullptr;
}

HWND WaitForSlot(const std::wstring& printer, uint32_t PrinterMapEntry::*slot, DWORD milliseconds,
                 const wchar_t* mapName = kDefaultPrinterMapName)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        if (HWND window = SlotWindow(printer, slot, mapName)) return window;
        Sleep(100);
    }
    return nullptr;
}

// The shared map that holds an installed printer's windows: the second
// driver names its own.
const wchar_t* MapNameOf(const JovSim::InstalledPrinter& printer)
{
    return lstrcmpiW(printer.driver, JovSim::kDriverName2) == 0 ? JovSim::kMapFileName2 : kDefaultPrinterMapName;
}

// Whether the notification area holds the icon of a tray program's window
// (its icon id 0): the notification area answers a change of nothing for
// an icon that it holds, and refuses it for any other.
bool HasTrayIcon(HWND tray)
{
    NOTIFYICONDATAW icon = {};
    icon.cbSize = NOTIFYICONDATAW_V2_SIZE;
    icon.hWnd = tray;
    icon.uID = 0;
    icon.uFlags = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

// Waits until every printer that the installation added has its tray
// program and that program's icon in the notification area; says which
// have none when the time is up.
bool WaitForTrayIcons(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        std::wstring missing;
        for (const JovSim::InstalledPrinter& printer : JovSim::kInstalledPrinters) {
            HWND tray = SlotWindow(printer.printer, &PrinterMapEntry::trayWindow, MapNameOf(printer));
            if (!tray || !HasTrayIcon(tray)) missing += Format(L"%s\"%s\"", missing.empty() ? L"" : L", ", printer.printer);
        }
        if (missing.empty()) return true;
        if (GetTickCount() - start >= milliseconds) {
            Failed(L"no tray icon in the notification area for " + missing);
            return false;
        }
        Sleep(100);
    }
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 3000, nullptr);
    return text;
}

// One poll as the window stored it: the key's write time tells polls apart.
struct Poll {
    FILETIME written = {};
    std::vector<BYTE> reply;
    DWORD channel = 0;
};

bool ReadPoll(const std::wstring& keyPath, Poll& poll)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool ok = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &poll.written) == ERROR_SUCCESS;
    DWORD size = 0;
    if (ok && RegQueryValueExW(key, L"Status", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        poll.reply.assign(size, 0);
        ok = RegQueryValueExW(key, L"Status", nullptr, nullptr, poll.reply.data(), &size) == ERROR_SUCCESS;
        poll.reply.resize(size);
    } else {
        poll.reply.clear();
    }
    DWORD channelSize = sizeof poll.channel;
    if (RegQueryValueExW(key, L"Channel", nullptr, nullptr, reinterpret_cast<BYTE*>(&poll.channel), &channelSize) !=
        ERROR_SUCCESS)
        poll.channel = 0;
    RegCloseKey(key);
    return ok;
}

// The status window's poll period (the DWORD Timer it writes into the
// printer's key), 5 seconds when it is missing.
DWORD PeriodSeconds(const std::wstring& keyPath)
{
    DWORD seconds = 0, size = sizeof seconds;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), L"Timer", RRF_RT_REG_DWORD, nullptr, &seconds, &size) !=
            ERROR_SUCCESS ||
        seconds == 0 || seconds > 3600)
        seconds = 5;
    return seconds;
}

// The printer's ComStatus: 1 while a reply stored by the driver's job
// program waits for the window (2 when missing).
DWORD ComStatusOf(const std::wstring& keyPath)
{
    DWORD value = 2, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), L"ComStatus", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        value = 2;
    return value;
}

// Real and simple status numbers of a stored reply (0 when it does not decode).
void Decode(const Poll& poll, int& real, int& simple)
{
    real = simple = 0;
    if (poll.reply.empty()) return;
    CStatusInfo info;
    CPrinterStatus* status = info.CreateStatusObject(poll.channel ? poll.channel : 0x10000005, poll.reply.data(),
                                                     static_cast<int>(poll.reply.size()), 0, 0, 0);
    if (!status) return;
    real = status->GetStatusInfo().realStatusNo;
    simple = status->GetStatusInfo().simpleStatusNo;
    CStatusInfo::DeleteStatusObject(status);
}

std::wstring InkLevels(const Poll& poll)
{
    StatusBuff record;
    if (poll.reply.empty() ||
        !CStatusInfo::ConvertStatusInfo(&record, poll.reply.data(), static_cast<int>(poll.reply.size())))
        return std::wstring();
    // Names by colour byte: 0x08 light black, 0x0C light light black.
    static const wchar_t* const names[] = {L"K", L"C", L"M", L"Y", L"LC", L"LM", L"?", L"?", L"LK",
                                           L"?", L"?", L"?", L"LLK"};
    std::wstring text;
    for (int i = 0; i < record.inkCount && i < 10; ++i) {
        const wchar_t* name = record.inkColor[i] < 13 ? names[record.inkColor[i]] : L"?";
        const unsigned level = record.inkRemain[i];
        text += Format(level <= 100 ? L"%s%s:%u%%" : L"%s%s:(%02X)", text.empty() ? L"" : L" ", name, level);
    }
    return text;
}


std::wstring ProgramOf(HWND window)
{
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return std::wstring();
    wchar_t path[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, path, &size)) path[0] = L'\0';
    CloseHandle(process);
    return path;
}

bool EndsWith(const std::wstring& text, const wchar_t* tail)
{
    const size_t n = wcslen(tail);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, tail) == 0;
}

// The first visible top-level window that passes the test.
template <class Test>
struct TopWindowSearch {
    Test* test;
    HWND found;
    static BOOL CALLBACK Visit(HWND window, LPARAM context)
    {
        auto* search = reinterpret_cast<TopWindowSearch*>(context);
        if (!IsWindowVisible(window) || !(*search->test)(window)) return TRUE;
        search->found = window;
        return FALSE;
    }
};

template <class Test>
HWND FindTopWindow(Test test)
{
    TopWindowSearch<Test> search = {&test, nullptr};
    EnumWindows(&TopWindowSearch<Test>::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

template <class Test>
HWND WaitForTopWindow(DWORD milliseconds, Test test)
{
    for (DWORD start = GetTickCount();;) {
        if (HWND window = FindTopWindow(test)) return window;
        if (GetTickCount() - start >= milliseconds) return nullptr;
        Sleep(100);
    }
}

// The ink-order dialog: the window with its three buttons.
bool IsInkOrderDialog(HWND window)
{
    return GetDlgItem(window, 31020) && GetDlgItem(window, 31021) && GetDlgItem(window, 31023);
}

// A window of the ink-monitor program (its ink pop-up).
bool IsInkMonitorWindow(HWND window)
{
    return EndsWith(ProgramOf(window), L"\\vorminkm.exe");
}

// The driver's program of the printed job (vormjob.exe of the driver's
// install folder): for the job's life it holds the printer's print-job
// mapping and polls the status through the engine, so that the open status
// window reads the replies that it stores; the job prints until End (its
// time limit is a safety net).
class CDemoPrintJob {
public:
    CDemoPrintJob() : m_end(CreateEventW(nullptr, TRUE, FALSE, kEndEvent)) {}
    ~CDemoPrintJob()
    {
        End();
        if (m_end) CloseHandle(m_end);
    }
    CDemoPrintJob(const CDemoPrintJob&) = delete;
    CDemoPrintJob& operator=(const CDemoPrintJob&) = delete;

    bool Start(const std::wstring& printer, const std::wstring& driver)
    {
        wchar_t folder[MAX_PATH] = L"";
        if (!m_end || m_process || !GetInstallPath(folder, MAX_PATH, driver.c_str(), JovSim::kModelId, printer.c_str()))
            return false;
        std::wstring commandLine = L"\"" + std::wstring(folder) + L"vormjob.exe\" \"" + printer +
                                   L"\" /SECONDS 600 /END " + kEndEvent;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return false;
        CloseHandle(started.hThread);
        m_process = started.hProcess;
        return true;
    }
    bool Started() const { return m_process != nullptr; }
    // Ends the job: its exit code, ~0u when it did not end within 30 s (it
    // is then ended).
    DWORD End()
    {
        if (!m_process) return ~0u;
        SetEvent(m_end);
        DWORD code = ~0u;
        if (WaitForSingleObject(m_process, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process, &code);
        else
            TerminateProcess(m_process, 1);
        CloseHandle(m_process);
        m_process = nullptr;
        return code;
    }

private:
    static constexpr const wchar_t* kEndEvent = L"JovDemoPrintJobEnd";
    HANDLE m_end;
    HANDLE m_process = nullptr;
};

// Prints a document as the user does: the driver's job program starts, and
// the driver starts the status-window program with a command file that asks
// for the progress form of the job.
bool PrintDocument(const std::wstring& printer, const std::wstring& driver, const std::wstring& port,
                   CDemoPrintJob& job)
{
    if (!job.Start(printer, driver)) return false;
    wchar_t program[MAX_PATH] = L"";
    if (!GetRunExePath(program, MAX_PATH, driver.c_str(), JovSim::kModelId, printer.c_str())) return false;
    const std::wstring text = L"/P \"" + printer + L"\"\n/D \"" + driver + L"\"\n/O \"" + port + L"\"\n/M \"" +
                              JovSim::kModelId + L"\"\n/J \"" + kDemoJobId + L"\"\n/QDM \"1\"\n";
    CTempFile file;
    if (!file.Write(text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)))) return false;
    file.Close();
    const std::wstring arguments = L"/FU \"" + std::wstring(file.GetName()) + L"\"";
    if (ExecCommandLine(program, arguments.c_str())) return true;
    file.Delete();
    return false;
}

// The job-progress form: the document name of the job and its progress bar
// on screen.
bool ShowsJobProgress(HWND window)
{
    HWND document = GetDlgItem(window, kDocumentControl);
    return document && IsWindowVisible(document) && !TextOf(document).empty() &&
           IsWindowVisible(GetDlgItem(window, kProgressBar));
}

void Click(HWND dialog, int item)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, item), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

void PressKey(WORD key)
{
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

// Screenshots: the script takes one at each SHOT line.
class CShots {
public:
    explicit CShots(const std::wstring& folder) : m_folder(folder) {}
    void Take(const wchar_t* name, HWND front)
    {
        if (front) {
            SetForegroundWindow(front);
            BringWindowToTop(front);
        }
        Sleep(800); // drawn after a change of state or of the front window
        Print(Format(L"SHOT %s", name));
        if (m_folder.empty()) {
            Sleep(3000);
            return;
        }
        const std::wstring file = m_folder + L"\\" + name + L".png";
        for (int i = 0; i < 100 && GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    }

private:
    std::wstring m_folder;
};

// The name of a status window picture by the status number it shows.
const wchar_t* StatusShotName(int real)
{
    switch (real) {
    case 1: return L"status-ready";
    case 11: return L"status-printing";
    case 20: return L"status-ink-low";
    case 5: return L"status-paper-out";
    case 32: // a maintenance tank nearly full, by either tank's warning
    case 65: return L"status-tank-near-full";
    default: return nullptr;
    }
}

// The message that a status window shows until the printer's first status
// is decoded: the text of the searching status (StatusNo 1000).
std::wstring SearchingMessage(HINSTANCE resources)
{
    const UINT kSearchingMessage = 3527;
    wchar_t text[512] = L"";
    if (!resources || LoadStringW(resources, kSearchingMessage, text, 512) <= 0) return std::wstring();
    return text;
}

// After its ready status the four-ink printer runs low on cyan: pictured
// once the window's detail names the low ink's cartridge as the label
// under its meter does.
void ShowFourInkLowInk(CShots& shots, HWND window, const wchar_t* printer)
{
    const int kFirstLabel = 359, kMostLabels = 8, kDetailControl = 212;
    HWND detail = GetDlgItem(window, kDetailControl);
    std::wstring named;
    for (DWORD start = GetTickCount(); IsWindow(window) && named.empty() && GetTickCount() - start < 60000;
         Sleep(100)) {
        const std::wstring text = TextOf(detail);
        for (int i = 0; i < kMostLabels && named.empty(); ++i) {
            HWND label = GetDlgItem(window, kFirstLabel + i);
            const std::wstring cartridge = label ? TextOf(label) : std::wstring();
            if (!cartridge.empty() && text.find(L"\r\n" + cartridge + L"\r\n") != std::wstring::npos) named = cartridge;
        }
    }
    if (named.empty()) {
        Failed(Format(L"the status window of \"%s\" names no low cartridge in its detail", printer));
        return;
    }
    Print(Format(L"%s status window of \"%s\": \"%s\", detail names \"%s\"", Now().c_str(), printer,
                 TextOf(GetDlgItem(window, kMessageControl)).c_str(), named.c_str()));
    shots.Take(L"status-four-inks-ink-low", window);
}

// The status window of the second driver's printer, a model of four inks:
// opened by its tray icon's status command and pictured once it shows the
// printer's first status, which names the cartridges under the meters;
// then closed.
void ShowFourInkPrinter(CShots& shots, HINSTANCE resources)
{
    const JovSim::InstalledPrinter* other = nullptr;
    for (const JovSim::InstalledPrinter& printer : JovSim::kInstalledPrinters)
        if (lstrcmpiW(printer.driver, JovSim::kDriverName2) == 0) other = &printer;
    if (!other) return;
    const wchar_t* map = MapNameOf(*other);
    HWND tray = SlotWindow(other->printer, &PrinterMapEntry::trayWindow, map);
    if (!tray) {
        Failed(Format(L"no tray program runs for \"%s\"", other->printer));
        return;
    }
    Print(Format(L"%s double click on the tray icon of \"%s\"", Now().c_str(), other->printer));
    PostMessageW(tray, kTrayNotify, 0, WM_LBUTTONDBLCLK);
    HWND window = WaitForSlot(other->printer, &PrinterMapEntry::statusWindow, 60000, map);
    if (!window) {
        Failed(Format(L"the status window of \"%s\" did not open", other->printer));
        return;
    }
    // Until the first status the labels name the family's default inks.
    const std::wstring searching = SearchingMessage(resources);
    if (searching.empty()) Failed(L"the resource module has no text of the searching status");
    HWND message = GetDlgItem(window, kMessageControl);
    bool shown = false;
    for (DWORD start = GetTickCount(); IsWindow(window) && GetTickCount() - start < 60000; Sleep(100)) {
        const std::wstring text = TextOf(message);
        if (IsWindowVisible(window) && !text.empty() && text != searching) {
            shown = true;
            break;
        }
    }
    if (!shown) {
        Failed(Format(L"the status window of \"%s\" shows no status", other->printer));
    } else {
        // One label under each meter of the model's window.
        const int kFirstLabel = 359, kMostLabels = 8;
        std::wstring labels;
        int unnamed = 0;
        for (int i = 0; i < kMostLabels; ++i) {
            HWND label = GetDlgItem(window, kFirstLabel + i);
            if (!label) continue;
            std::wstring text = TextOf(label);
            for (wchar_t& c : text)
                if (c == L'\r' || c == L'\n') c = L' ';
            if (text.empty()) ++unnamed;
            labels += Format(L"%s\"%s\"", labels.empty() ? L"" : L", ", text.c_str());
        }
        Print(Format(L"%s status window of \"%s\": \"%s\", cartridges %s", Now().c_str(), other->printer,
                     TextOf(message).c_str(), labels.c_str()));
        if (unnamed) Failed(Format(L"%d ink meters of \"%s\" have no cartridge name", unnamed, other->printer));
    }
    if (IsWindow(window)) shots.Take(L"status-four-inks", window);
    if (shown) ShowFourInkLowInk(shots, window, other->printer);
    PostMessageW(window, WM_CLOSE, 0, 0);
    for (int i = 0; i < 100 && IsWindow(window); ++i) Sleep(100);
    if (IsWindow(window)) Failed(Format(L"the status window of \"%s\" is still open 10 s after its close command",
                                        other->printer));
}

bool IsMenuWindow(HWND window)
{
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    return wcscmp(name, L"#32768") == 0;
}

// The tray menu of a tray program, opened by a right click on its icon (the
// cursor over the notification area, where a user's click is); nullptr
// when it does not open within 5 s.
HWND OpenTrayMenu(HWND tray)
{
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 40, GetSystemMetrics(SM_CYSCREEN) - 40);
    PostMessageW(tray, kTrayNotify, 0, WM_RBUTTONDOWN);
    return WaitForTopWindow(5000, IsMenuWindow);
}

// The ink-order item of the four-ink printer's tray menu: the menu opened
// by a right click on its icon and the item picked with the keys (the first
// item after the status and preferences items), which starts the driver's
// ordering program in mode "MENU"; its ink-order dialog is pictured and
// closed.
void ShowMenuInkOrder(CShots& shots)
{
    const JovSim::InstalledPrinter* other = nullptr;
    for (const JovSim::InstalledPrinter& printer : JovSim::kInstalledPrinters)
        if (lstrcmpiW(printer.driver, JovSim::kDriverName2) == 0) other = &printer;
    if (!other) return;
    HWND tray = SlotWindow(other->printer, &PrinterMapEntry::trayWindow, MapNameOf(*other));
    if (!tray) {
        Failed(Format(L"no tray program runs for \"%s\"", other->printer));
        return;
    }
    Print(Format(L"%s the tray menu of \"%s\": its ink-order item", Now().c_str(), other->printer));
    HWND menu = OpenTrayMenu(tray);
    if (!menu) {
        Failed(Format(L"the tray menu of \"%s\" did not open", other->printer));
        return;
    }
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(menu, WM_KEYDOWN, key, 0);
    HWND dialog = WaitForTopWindow(30000, IsInkOrderDialog);
    if (!dialog) {
        Failed(Format(L"the tray menu's ink-order item of \"%s\" opened no ink-order dialog", other->printer));
        if (FindTopWindow(IsMenuWindow)) PostMessageW(tray, WM_CANCELMODE, 0, 0);
        return;
    }
    Print(Format(L"%s the ink-order dialog of the ordering program %s is open; cancel", Now().c_str(),
                 ProgramOf(dialog).c_str()));
    shots.Take(L"ink-order-menu", dialog);
    Click(dialog, 31023);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(100);
    if (IsWindow(dialog)) Failed(L"the ink-order dialog opened from the tray menu is still open 10 s after its cancel");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring printer = JovSim::kPrinterName;
    std::wstring shotFolder;
    int seconds = 0;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--printer" && i + 1 < argc) {
            printer = argv[++i];
        } else if (arg == L"--seconds" && i + 1 < argc) {
            seconds = _wtoi(argv[++i]);
        } else if (arg == L"--shots" && i + 1 < argc) {
            shotFolder = argv[++i];
        } else if (arg == L"--check-printers") {
            checkOnly = true;
        } else {
            Print(L"usage: jovdemo [--printer NAME] [--seconds N] [--shots FOLDER] | jovdemo --check-printers");
            return 2;
        }
    }
    if (checkOnly) return CheckInstalledPrinters() == 0 ? 0 : kExitFailedSteps;
    CShots shots(shotFolder);
    std::wstring driver, port;
    if (!FindPrinter(printer, driver, port)) {
        Print(L"error: the printer \"" + printer + L"\" is not installed");
        return 3;
    }
    // The status numbers are decoded with the model's own tables.
    CMonitorState& state = GetMonitorState();
    state.GetBaseInfo().SetPrinterName(printer.c_str());
    state.GetBaseInfo().SetDriverName(driver.c_str());
    state.GetBaseInfo().SetPortName(port.c_str());
    state.GetBaseInfo().SetModelID(JovSim::kModelId);
    CModelModules resources;
    wchar_t resourcePath[MAX_PATH] = L"";
    if (GetResPath(resourcePath, MAX_PATH, driver.c_str(), JovSim::kModelId, printer.c_str()))
        resources.LoadResource(resourcePath);

    HWND tray = WaitForSlot(printer, &PrinterMapEntry::trayWindow, 60000);
    if (!tray) {
        Print(L"error: no tray program runs for \"" + printer + L"\" (the installation starts one)");
        return 4;
    }
    wchar_t keyPath[520] = L"";
    if (GetTargetPrnKey(printer.c_str(), FALSE, keyPath, 520) != 0) {
        Print(L"error: the printer has no monitored-printer entry");
        return 6;
    }
    const DWORD started = GetTickCount();
    const DWORD limitMs = static_cast<DWORD>(seconds > 0 ? seconds : kRoadLimitSeconds) * 1000;
    auto timeUp = [&] { return GetTickCount() - started >= limitMs; };

    // The tray icon's menu, opened where the icon sits (the bottom right
    // corner of the screen) and closed again, once the notification area
    // holds the icon of every installed printer.
    Print(Format(L"%s tray program of \"%s\" is running", Now().c_str(), printer.c_str()));
    if (WaitForTrayIcons(60000))
        Print(Format(L"%s every installed printer's tray icon is in the notification area; the menu of \"%s\"",
                     Now().c_str(), printer.c_str()));
    if (OpenTrayMenu(tray)) {
        shots.Take(L"tray-menu", nullptr);
        PressKey(VK_ESCAPE);
        for (int i = 0; i < 30 && FindTopWindow(IsMenuWindow); ++i) Sleep(100);
        if (FindTopWindow(IsMenuWindow)) PostMessageW(tray, WM_CANCELMODE, 0, 0);
    } else {
        Failed(L"the tray icon's menu did not open");
    }

    // A reply stored before this window (an earlier run) is not a poll of it.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, keyPath, L"Status");
    FILETIME last = {};
    Print(Format(L"%s double click on the tray icon", Now().c_str()));
    PostMessageW(tray, kTrayNotify, 0, WM_LBUTTONDBLCLK);
    HWND window = WaitForSlot(printer, &PrinterMapEntry::statusWindow, 60000);
    if (!window) {
        Print(L"error: the status window did not open");
        CheckInstalledPrinters();
        return 5;
    }
    Print(Format(L"%s status window \"%s\" is open", Now().c_str(), TextOf(window).c_str()));
    HWND message = GetDlgItem(window, kMessageControl);
    // Until the printer answers its first status read (the demo's printer,
    // waking up, answers it late) the window says that it is checking.
    for (int i = 0; i < 50 && !IsWindowVisible(window); ++i) Sleep(100);
    Poll first;
    if (!ReadPoll(keyPath, first) || first.reply.empty()) {
        Print(Format(L"%s before the first status: \"%s\"", Now().c_str(), TextOf(message).c_str()));
        shots.Take(L"status-checking", window);
    }

    int polls = 0;
    int shotStatus = -1;
    bool orderShot = false, lowPopupShot = false, outPopupShot = false, end = false;
    bool jobHanded = false, jobShot = false;
    CDemoPrintJob printJob;
    // While the job prints, its program stores every reply (the key changes
    // with each of its polls): a line when the stored reply changes.
    std::vector<BYTE> shownReply;
    DWORD jobSeen = 0, orderSeen = 0;
    std::wstring shownCaption;
    const wchar_t* pending = nullptr; // the picture of the status shown, taken when no pop-up covers it
    DWORD firstReply = 0;
    while (IsWindow(window) && !(end && !pending) && !timeUp()) {
        // The ink-monitor program's pop-up, over the status window: for an
        // empty ink its print button is disabled.
        if (HWND popup = FindTopWindow(IsInkMonitorWindow)) {
            Sleep(300); // its items are set up after the window appears
            const bool out = !IsWindowEnabled(GetDlgItem(popup, kPopupPrintButton));
            bool& shot = out ? outPopupShot : lowPopupShot;
            if (!shot) {
                shot = true;
                Print(Format(L"%s the ink-monitor program's pop-up for an ink %s is open", Now().c_str(),
                             out ? L"out" : L"low"));
                shots.Take(out ? L"ink-out-popup" : L"ink-low-popup", popup);
            }
            PostMessageW(popup, WM_CLOSE, 0, 0);
            Sleep(500);
            continue;
        }
        // The ink-order dialog, in the ordering program's process.
        if (HWND dialog = FindTopWindow(IsInkOrderDialog)) {
            // The crossing that opens the dialog also starts the ink-monitor
            // program, whose pop-up comes a moment later on top: it is
            // answered first, so that the dialog's picture shows it whole.
            if (!orderSeen) orderSeen = GetTickCount();
            if (!orderShot && !lowPopupShot && GetTickCount() - orderSeen < kPopupWaitMs) {
                Sleep(200);
                continue;
            }
            if (!orderShot && IsWindowEnabled(GetDlgItem(dialog, 31021))) {
                orderShot = true;
                Print(Format(L"%s the ink-order dialog is open; remind me later", Now().c_str()));
                shots.Take(L"ink-order", dialog);
                Click(dialog, 31021);
            } else {
                Print(Format(L"%s another ink-order dialog; cancel", Now().c_str()));
                Click(dialog, 31023);
            }
            Sleep(500);
            continue;
        }
        if (pending) {
            shots.Take(pending, window);
            // The printer is ready: the user prints a document.
            if (!jobHanded && wcscmp(pending, L"status-ready") == 0) {
                jobHanded = true;
                if (PrintDocument(printer, driver, port, printJob))
                    Print(Format(L"%s printing a document: the driver's job program polls the printer for the "
                                 L"window, the status-window program gets the job",
                                 Now().c_str()));
                else
                    Failed(L"printing a document: the driver's job program or the status-window program did not "
                           L"start");
            }
            pending = nullptr;
        }
        // The window's form by its caption: the job-progress form names the
        // printer and its port.
        const std::wstring caption = TextOf(window);
        if (caption != shownCaption) {
            shownCaption = caption;
            Print(Format(L"%s the window's caption: \"%s\"", Now().c_str(), caption.c_str()));
        }
        if (jobHanded && !jobShot && ShowsJobProgress(window)) {
            if (!jobSeen) jobSeen = GetTickCount();
            // Taken once the job has gone some way (its bar part-filled).
            if (GetTickCount() - jobSeen >= 3000) {
                jobShot = true;
                Print(Format(L"%s the job-progress form: \"%s\", tip \"%s\"", Now().c_str(),
                             TextOf(GetDlgItem(window, kDocumentControl)).c_str(),
                             TextOf(GetDlgItem(window, kTipText)).c_str()));
                shots.Take(L"status-job-progress", window);
            }
        }
        Poll poll;
        if (ReadPoll(keyPath, poll) && CompareFileTime(&poll.written, &last) != 0 && !poll.reply.empty() &&
            poll.reply != shownReply) {
            shownReply = poll.reply;
            // The key changes when the reply does: the poll's number follows
            // from the time since the first reply and the window's period
            // (its Timer value, seconds).
            const DWORD now = GetTickCount();
            if (polls == 0) firstReply = now;
            last = poll.written;
            const DWORD period = PeriodSeconds(keyPath) * 1000;
            polls = 1 + static_cast<int>((now - firstReply + period / 2) / period);
            int real = 0, simple = 0;
            Decode(poll, real, simple);
            // The window shows a status a moment after storing it, or, while
            // the job prints, after taking the job program's reply at its
            // next second.
            for (int i = 0; i < 30 && ComStatusOf(keyPath) == 1; ++i) Sleep(100);
            Sleep(700);
            std::wstring line = Format(L"poll=%d status=%d/%d message=\"%s\" ink %s", polls, real, simple,
                                       TextOf(message).c_str(), InkLevels(poll).c_str());
            Print(Now() + L" " + line);
            if (real != shotStatus) {
                shotStatus = real;
                pending = StatusShotName(real);
                end = real == 32 || real == 65; // the tank nearly full: the last state of the printer's sequence
            }
        }
        Sleep(100);
    }

    // Where the road ended, and what it met on the way.
    if (!IsWindow(window)) {
        Failed(L"the status window closed before the end of the printer's sequence");
    } else if (!end) {
        if (seconds > 0)
            Print(Format(L"%s the road ends after %d s (--seconds)", Now().c_str(), seconds));
        else
            Failed(Format(L"the road did not reach the end of the printer's sequence within %d s", kRoadLimitSeconds));
    } else {
        if (!jobShot) Failed(L"the job-progress form of the printed document did not show");
        if (!orderShot) Failed(L"the ink-order dialog did not open");
        if (!lowPopupShot) Failed(L"the ink-monitor program's pop-up for the low ink did not open");
        if (!outPopupShot) Failed(L"the ink-monitor program's pop-up for the empty ink did not open");
    }

    if (IsWindow(window) && end) {
        // The preferences, through the tray program's menu command.
        PostMessageW(tray, WM_COMMAND, 901, 0);
        auto isPreferences = [](HWND w) {
            return GetDlgItem(w, IDC_PREF_NOTIFY_LIST) && GetDlgItem(w, IDC_PREF_SOUND) && GetDlgItem(w, IDCANCEL);
        };
        if (HWND preferences = WaitForTopWindow(20000, isPreferences)) {
            Print(Format(L"%s the preferences are open; cancel", Now().c_str()));
            shots.Take(L"preferences", preferences);
            Click(preferences, IDCANCEL);
        } else {
            Failed(L"the preferences did not open");
        }
        // The version box, from the status window's system menu.
        PostMessageW(window, WM_SYSCOMMAND, kDetailVersionCommand, 0);
        auto isVersion = [](HWND w) { return GetDlgItem(w, IDC_VERSION_MONITOR) != nullptr; };
        if (HWND version = WaitForTopWindow(10000, isVersion)) {
            Print(Format(L"%s the version box is open", Now().c_str()));
            shots.Take(L"version", version);
            Click(version, IDOK);
        } else {
            Failed(L"the version box did not open");
        }
    }
    if (IsWindow(window)) {
        Print(Format(L"%s closing the status window", Now().c_str()));
        PostMessageW(window, WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && IsWindow(window); ++i) Sleep(100);
        if (IsWindow(window))
            Failed(Format(L"the status window \"%s\" is still open (%s) 10 s after its close command",
                          TextOf(window).c_str(), IsWindowVisible(window) ? L"shown" : L"hidden"));
        else
            Print(Format(L"%s the status window is closed after %d polls", Now().c_str(), polls));
    }
    if (printJob.Started()) {
        const DWORD code = printJob.End();
        if (code == 0)
            Print(Format(L"%s the print job ends: the driver's job program closes the print-job mapping",
                         Now().c_str()));
        else
            Failed(Format(L"the driver's job program ended with %ld", static_cast<long>(code)));
    }

    ShowFourInkPrinter(shots, resources.GetResourceModule());
    ShowMenuInkOrder(shots);

    // Last, every printer that the installation added answers.
    Print(Format(L"%s the installed printers:", Now().c_str()));
    const int silent = CheckInstalledPrinters();
    if (silent) Failed(Format(L"%d of the installed printers did not answer", silent));
    if (g_failed) {
        Print(Format(L"%s the demo ends with %d failed steps", Now().c_str(), g_failed));
        return kExitFailedSteps;
    }
    Print(Format(L"%s the demo ends: every step done", Now().c_str()));
    return 0;
}
