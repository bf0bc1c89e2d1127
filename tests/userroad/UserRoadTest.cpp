// The road a user walks, end to end under the display, with the installed
// programs only: the simulated driver's installer registers every printer
// and starts its tray program, the tray icon's status command starts the
// status-window host, which shows the engine's status window of the
// printer; the window follows the simulated printer's description, and
// closing it ends the host. The preferences command opens the preferences,
// whose OK writes the printer's values.
//
// Every program of the road runs with this test's printer description
// (JOVSIM_PRINTER_FILE is inherited from the installer down to the host).
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AgentJournal.h"
#include "ChildTest.h"
#include "PrintJobMapping.h"
#include "ProcessWatch.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "TraceLog.h"
#include "SharedPrinterMap.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TrayLogFile.h"

using namespace RegTest;

namespace {

const wchar_t kCaption[] = L"JOV Sim Status Monitor : JOV Sim Printer";
const int kMessageControl = 384; // the status message of the message view
const int kDetailControl = 212;  // the detail under it
const int kFirstMeter = 390;     // the ink meters, one per ink of the model
const int kFirstLabel = 359;     // the cartridge label under each meter
const int kBlack = 4, kCyan = 5; // positions of the model's inks
const int kBuyButton = 388;      // the buy button of a driver that offers ink ordering
const COLORREF kBuyColour = RGB(0xFF, 0xCC, 0x00); // its background
const int kPollSeconds = 5;      // the driver's LocalMonitoringTimer
const UINT kTrayNotify = WM_USER + 100;

std::wstring DescriptionPath()
{
    return CTestFile::TempFolder() + L"test_userroad_printer.txt";
}

// The ink-monitor program records its starts in this file instead of
// showing its pop-up.
const wchar_t kInkMonitorRecordEnv[] = L"JOVSIM_INKMON_RECORD";
std::wstring InkMonitorRecord()
{
    return CTestFile::TempFolder() + L"test_userroad_inkmon.record";
}

// The printer's description: one state held for ever.
const char kOtherReady[] = "status = 4\nink = black 75\nink = cyan 60\nink = magenta 55\nink = yellow 50\n";
const char kOtherPaperOut[] =
    "status = 0\nerror = 0x06\nink = black 75\nink = cyan 60\nink = magenta 55\nink = yellow 50\n";

void WriteDescription(const std::string& state, const std::string& other = kOtherReady)
{
    std::ofstream out(DescriptionPath().c_str(), std::ios::binary | std::ios::trunc);
    out << "[printer]\nname = JOV Sim Printer\nname = JOV Sim Printer Two\nport = FILE:\n"
           "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;DES:KAVRI JOVSIM100;\n"
           "channel = 0x10000005 0x0004\nchannel = 0x10010003 0x0003\nchannel = 0x02000001 0x0004\n"
           "[state]\nreads = forever\n"
        << state
        << "\n[printer]\nname = JOV Sim Other\n"
           "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM200;CLS:PRINTER;DES:KAVRI JOVSIM200;\n"
           "channel = 0x10000005 0x0004\nchannel = 0x10010003 0x0003\n"
           "[state]\nreads = forever\n"
        << other;
}

// The first model's eight cartridges, in the order of their positions.
const char kReady[] = "status = 4\nink = 0x0F 0x0C 85\nink = lightmagenta 75\nink = lightcyan 50\n"
                      "ink = 0x0A 0x08 35\nink = black 70\nink = cyan 40\nink = magenta 60\nink = yellow 90\n"
                      "tanks = 30\npaper = 1 40\n";
const char kPaperOut[] = "status = 0\nerror = 0x06\nink = 0x0F 0x0C 85\nink = lightmagenta 75\nink = lightcyan 50\n"
                         "ink = 0x0A 0x08 35\nink = black 70\nink = cyan 22\nink = magenta 60\nink = yellow 90\n"
                         "tanks = 30\npaper = 1 0\n";

// The printers of the road: those of the first driver, whose ordering
// program (the one program the engine registers printers for) is installed.
const wchar_t* const kPrinters[] = {JovSim::kPrinterName, JovSim::kPrinterNameTwo};

HWND StatusWindowOf(const wchar_t* printer, const wchar_t* mapName = kDefaultPrinterMapName)
{
    HWND window = reinterpret_cast<HWND>(
        static_cast<ULONG_PTR>(RegTest::MapSlot(printer, mapName, &PrinterMapEntry::statusWindow)));
    return window && IsWindow(window) ? window : nullptr;
}

bool IconPresent(HWND window, const wchar_t* tip)
{
    NOTIFYICONDATAW nid;
    ZeroMemory(&nid, sizeof nid);
    nid.cbSize = NOTIFYICONDATAW_V2_SIZE;
    nid.hWnd = window;
    nid.uFlags = NIF_TIP; // the same tip again: succeeds only for an icon that exists
    lstrcpynW(nid.szTip, tip, 128);
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

// The program file of the process that owns a window, and the process.
std::wstring ProgramOf(HWND window, HANDLE* process = nullptr)
{
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
    if (!handle) return std::wstring();
    wchar_t path[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(handle, 0, path, &size)) path[0] = L'\0';
    if (process)
        *process = handle;
    else
        CloseHandle(handle);
    return path;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// A window text for a failure message (the text is ASCII).
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

// The client area of a window as it is on the screen (0x00BBGGRR pixels).
class CScreenShot {
public:
    explicit CScreenShot(HWND window)
    {
        RECT client;
        GetClientRect(window, &client);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        m_width = client.right;
        m_height = client.bottom;
        if (m_width <= 0 || m_height <= 0) return;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, m_width, m_height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        const DWORD* pixels = static_cast<const DWORD*>(bits);
        m_pixels.assign(pixels, pixels + static_cast<size_t>(m_width) * m_height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
        DWORD p = m_pixels[static_cast<size_t>(y) * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<DWORD> m_pixels;
};

bool IsDark(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96;
}

// Dark (text) pixels in a control as the screen shows it.
int DarkPixels(HWND control)
{
    CScreenShot shot(control);
    int dark = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) dark += IsDark(shot.At(x, y));
    return dark;
}

// Pixels of one colour in a control as the screen shows it.
int PixelsOf(HWND control, COLORREF colour)
{
    CScreenShot shot(control);
    int count = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) count += shot.At(x, y) == colour;
    return count;
}

// The buy button drawn: its own background with its caption on it.
bool BuyButtonDrawn(HWND button)
{
    RECT r = {};
    GetClientRect(button, &r);
    const int area = r.right * r.bottom;
    return area > 0 && PixelsOf(button, kBuyColour) > area / 2 && DarkPixels(button) > 10;
}

// The share of a meter's middle column in the colour found just above its
// bottom edge: how full the meter is drawn, in percent.
int FilledPercent(HWND meter, COLORREF* fill = nullptr)
{
    CScreenShot shot(meter);
    if (shot.Height() < 10) return -1;
    const int x = shot.Width() / 2;
    const COLORREF colour = shot.At(x, shot.Height() - 3);
    int rows = 0;
    for (int y = 0; y < shot.Height(); ++y) rows += shot.At(x, y) == colour;
    if (fill) *fill = colour;
    return rows * 100 / shot.Height();
}

// Brings the window to the front and waits until the screen shows what
// shown() looks for: a loaded machine may take a while to draw it.
template <class Pred>
bool OnScreen(HWND window, Pred shown)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    return WaitUntil(shown, 15000, 100);
}

bool EngineHas(const wchar_t* folder, const wchar_t* library, const char* exportName)
{
    HMODULE module =
        LoadLibraryExW((std::wstring(folder) + L"\\" + library).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!module) return false;
    bool found = GetProcAddress(module, exportName) != nullptr;
    FreeLibrary(module);
    return found;
}

// The running processes of these program files (full paths), also those
// still starting, which have no window yet.
std::vector<DWORD> ProcessesOf(const std::vector<std::wstring>& programs)
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t path[MAX_PATH] = L"";
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, path, &size)) {
            for (const std::wstring& program : programs)
                if (Lower(path) == Lower(program)) found.push_back(entry.th32ProcessID);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

std::wstring Installed(const wchar_t* folder, const wchar_t* name)
{
    return std::wstring(folder) + L"\\" + name;
}

// The tray programs of both drivers' install folders.
std::vector<DWORD> TrayProcesses()
{
    return ProcessesOf({Installed(JovSim::kInstallFolder, JovSim::kTrayExe),
                        Installed(JovSim::kInstallFolder2, JovSim::kTrayExe2)});
}

// The ordering programs of both drivers (an ink-order dialog left open).
std::vector<DWORD> OrderProcesses()
{
    return ProcessesOf({Installed(JovSim::kInstallFolder, JovSim::kOrderProgram), JovSim::kOrderProgram2});
}

void Terminate(const std::vector<DWORD>& processes)
{
    for (DWORD id : processes) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process) continue;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// The visible top-level windows of a process, each with its class, its
// text and its children's texts (a message box says why a command failed);
// empty when it shows none.
std::string VisibleWindowsOf(DWORD process)
{
    std::string text;
    for (HWND window : VisibleTopWindows(process)) {
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        text += " [" + Narrow(name) + " \"" + Narrow(TextOf(window)) + "\"";
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            const std::wstring childText = TextOf(child);
            if (!childText.empty()) text += " \"" + Narrow(childText) + "\"";
        }
        text += "]";
    }
    return text;
}

std::vector<DWORD> StatusHosts()
{
    return ProcessesOf({Installed(JovSim::kInstallFolder, L"vormrun.exe"),
                        Installed(JovSim::kInstallFolder2, L"vormrun.exe")});
}

// The process of a tray program's window; 0 when the window is gone.
DWORD ProcessOfTray(HWND tray)
{
    DWORD process = 0;
    return IsWindow(tray) && GetWindowThreadProcessId(tray, &process) ? process : 0;
}

// What the road shows when a step did not come: whether the tray program
// still runs and the windows it shows, and the status-window hosts that
// run and their windows.
std::string TheRoadNow(HWND tray)
{
    std::string text;
    if (const DWORD trayProcess = ProcessOfTray(tray)) {
        const std::string windows = VisibleWindowsOf(trayProcess);
        text += "the tray program runs; its windows:" + (windows.empty() ? std::string(" none") : windows);
    } else {
        text += "the tray program's window is gone";
    }
    const std::vector<DWORD> hosts = StatusHosts();
    text += "; status-window hosts running: " + std::to_string(hosts.size());
    for (DWORD host : hosts) {
        const std::string windows = VisibleWindowsOf(host);
        text += "; host " + std::to_string(host) + ":" + (windows.empty() ? std::string(" no window") : windows);
    }
    return text;
}

// The file in which the status-window hosts mark their starts (the name
// reaches them through the installer and the tray programs).
std::wstring HostStartsFile()
{
    return CTestFile::TempFolder() + L"test_userroad_hosts.txt";
}

int HostStartsMarked()
{
    std::ifstream in(HostStartsFile().c_str(), std::ios::binary);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "START ") == 0) ++count;
    return count;
}

// A start made again goes to the run's list of them (JOV_TEST_RERUNS, a
// path of the test machine's host), so that a run that passes still shows it.
void NoteStartMadeAgain(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::wstring list = ChildTestValue(L"JOV_TEST_RERUNS");
    if (list.empty()) return;
    if (list[0] == L'/') {
        for (wchar_t& c : list)
            if (c == L'/') c = L'\\';
        list = L"Z:" + list;
    }
    HANDLE file = CreateFileW(list.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The tray program's log is on for the tray programs of the road (the
// switch is read when a tray program starts).
const wchar_t kTrayLogSwitchKey[] = L"SOFTWARE\\KAVRI\\JOV3";
const wchar_t kTrayLogSwitch[] = L"Z_KIC";

// The starts of a status-window host that a tray process logged: the tray
// program logs each command line just before it starts it, and shows a
// message box when the start fails.
int HostStartsLogged(DWORD trayProcess)
{
    int count = 0;
    for (std::string line : TrayLogLines(trayProcess)) {
        for (char& c : line) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        count += line.find("cmainframe::startexe : lpszcmdline") != std::string::npos &&
                 line.find("\\vormrun.exe") != std::string::npos;
    }
    return count;
}

// How a tray command ended: the host's window shown, the command not sent, or
// the step failed.
enum class TrayCommandEnd { Shown, NotSent, Failed };

// A command of the user to a tray program that starts a status-window host
// (post() sends it), until the host's window is there (shown() holds);
// Failed when no window came within the wait (30 seconds unless given).
// Under a loaded Wine a process start now and then fails before the new
// process runs any of its code. Only when the tray program's log shows that
// it started the host after the command, no host marked a start, none runs
// and the tray program shows nothing (no message box) is the host's start
// taken for such a one and the command given again, up to three times in
// all, each said to note() (by default listed with the run's starts made
// again). A command that the tray program did not follow with a start of
// the host (it dropped it), a host that marked its start and showed no
// window, or a tray program that says why, fails the step at once.
template <class Post, class Shown, class Note>
TrayCommandEnd GiveTrayCommand(HWND tray, const std::string& what, Post post, Shown shown, Note note,
                               DWORD waitMs = 30000)
{
    for (int attempt = 1;; ++attempt) {
        const int marked = HostStartsMarked();
        const DWORD trayProcess = ProcessOfTray(tray);
        const int logged = HostStartsLogged(trayProcess);
        if (!post()) return TrayCommandEnd::NotSent;
        if (WaitUntil(shown, waitMs, 50)) return TrayCommandEnd::Shown;
        const bool started = trayProcess && ProcessOfTray(tray) == trayProcess && HostStartsLogged(trayProcess) > logged;
        const bool nothingShows = trayProcess && VisibleWindowsOf(trayProcess).empty() && StatusHosts().empty();
        if (attempt == 3 || !started || HostStartsMarked() != marked || !nothingShows) {
            std::fprintf(stderr, "test_userroad: %s %d: %s\n", what.c_str(), attempt,
                         !started       ? "the tray program did not start a status-window host (its log has no start)"
                         : !nothingShows ? "a status-window host runs or the tray program shows a window"
                         : HostStartsMarked() != marked ? "the host marked its start and showed no window"
                                                        : "no status-window host ran at the third start");
            return TrayCommandEnd::Failed;
        }
        note("test_userroad: " + what + " " + std::to_string(attempt) +
             ": the tray program started a status-window host that never ran (no start mark, no window); giving it again");
    }
}

template <class Post, class Shown>
bool TrayCommandShowsHost(HWND tray, const std::string& what, Post post, Shown shown)
{
    return GiveTrayCommand(tray, what, post, shown, NoteStartMadeAgain) == TrayCommandEnd::Shown;
}

// A double-click on a tray program's icon, as a user opens the status
// window: the window that then fills the printer's slot, or null.
HWND DoubleClickForStatusWindow(HWND tray, const wchar_t* printer, const wchar_t* mapName = kDefaultPrinterMapName)
{
    HWND window = nullptr;
    TrayCommandShowsHost(
        tray, "double-click on the tray icon of " + Narrow(printer),
        [&] { return PostMessageW(tray, kTrayNotify, 0, WM_LBUTTONDBLCLK) != FALSE; },
        [&] { return (window = StatusWindowOf(printer, mapName)) != nullptr; });
    return window;
}

// Ends every tray program started from the install folders (the
// installation starts one for each printer of the drivers, also for
// printers that other test programs left in the spooler; the preferences
// start one more, which may still be starting) and waits for it. A tray
// program left running would hold the test run's output.
void EndTrayPrograms()
{
    const DWORD until = GetTickCount() + 20000;
    for (;;) {
        const std::vector<DWORD> running = TrayProcesses();
        if (running.empty()) return;
        for (HWND window = FindWindowExW(nullptr, nullptr, L"TrayIconWClass", L"JOV3 TrayIcon"); window;
             window = FindWindowExW(nullptr, window, L"TrayIconWClass", L"JOV3 TrayIcon")) {
            DWORD id = 0;
            GetWindowThreadProcessId(window, &id);
            for (DWORD tray : running)
                if (tray == id) PostMessageW(window, WM_CLOSE, 0, 0);
        }
        if (static_cast<LONG>(GetTickCount() - until) >= 0) {
            // Still there after the time given: ended by force, so that the
            // run goes on.
            Terminate(running);
            return;
        }
        Sleep(250);
    }
}

class UserRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WriteDescription(kReady);
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, DescriptionPath().c_str());
        // Tray programs that an earlier installation started carry another
        // printer description: they end, so that the road's own come up.
        // The ordering program shows its dialog (it records only when a
        // test names its record file).
        EndTrayPrograms();
        SetEnvironmentVariableW(JovSim::kOrderRecordEnv, nullptr);
        // The status window's progress agent reads this program's job
        // script (none yet), and the ink-monitor program records its
        // starts: both names reach the hosts through the installer.
        s_agent = new CAgentJournal(L"userroad");
        s_agent->WriteJobScript("");
        SetEnvironmentVariableW(kInkMonitorRecordEnv, InkMonitorRecord().c_str());
        DeleteFileW(HostStartsFile().c_str());
        SetEnvironmentVariableW(JovSim::kHostStartsEnv, HostStartsFile().c_str());
        // The tray programs that the installation starts log their starts
        // of the status-window host, which tells a start that Wine lost from
        // a command that the tray program dropped.
        DeleteFileW(TrayLogPath().c_str());
        const DWORD on = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, kTrayLogSwitchKey, kTrayLogSwitch, REG_DWORD, &on, sizeof on);
    }
    static void TearDownTestSuite()
    {
        if (HWND window = StatusWindowOf(JovSim::kPrinterName)) {
            HANDLE host = nullptr;
            ProgramOf(window, &host);
            PostMessageW(window, WM_CLOSE, 0, 0);
            if (host) {
                WaitForSingleObject(host, 15000);
                CloseHandle(host);
            }
        }
        EndTrayPrograms();
        Terminate(OrderProcesses());
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, nullptr);
        DeleteFileW(DescriptionPath().c_str());
        SetEnvironmentVariableW(kInkMonitorRecordEnv, nullptr);
        SetEnvironmentVariableW(JovSim::kHostStartsEnv, nullptr);
        DeleteFileW(HostStartsFile().c_str());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kTrayLogSwitchKey, kTrayLogSwitch);
        delete s_agent;
        s_agent = nullptr;
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        for (const char* name : {"PrIconInstall", "PrStartView"}) {
            if (!EngineHas(JovSim::kInstallFolder, JovSim::kPrnDll, name))
                GTEST_SKIP() << "the installed engine has no export " << name << " yet";
        }
    }
    // The installer's run of the road, once per test program.
    static void Install()
    {
        if (s_installed) return;
        s_installed = true;
        s_installResult = RunAndWait(CSimFixture::BinFile(L"jovsim_install.exe"), L"", 180000);
    }
    // The tray window of the road's first printer, installed when missing.
    static HWND Tray()
    {
        Install();
        return WaitForTrayWindow(JovSim::kPrinterName, kDefaultPrinterMapName, 20000);
    }
    static bool s_installed;
    static DWORD s_installResult;
    static CAgentJournal* s_agent;
};
bool UserRoad::s_installed = false;
DWORD UserRoad::s_installResult = ~0u;
CAgentJournal* UserRoad::s_agent = nullptr;

TEST_F(UserRoad, InstallationRegistersEachPrinterAndStartsItsTrayProgram)
{
    Install();
    ASSERT_EQ(0u, s_installResult);
    for (const wchar_t* p : kPrinters) {
        SCOPED_TRACE(testing::Message() << "printer " << std::string(p, p + wcslen(p)));
        const std::wstring entry = EntryOf(p);
        ASSERT_FALSE(entry.empty()) << "no monitored-printer entry";
        EXPECT_EQ(1u, EntryDword(entry, L"TrayIconEnable"));

        std::wstring value;
        ASSERT_TRUE(GetRunValue(p, &value)) << "no autostart value";
        const std::wstring tray = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kTrayExe;
        EXPECT_EQ(0u, value.find(L"\"" + tray + L"\" /FU \"")) << std::string(value.begin(), value.end());
        EXPECT_NE(std::wstring::npos, value.find(L"/EF \"HKCU\""));
        EXPECT_TRUE(CTestFile::Exists(CommandFileOf(value))) << "the autostart value's command file is kept";

        HWND window = WaitForTrayWindow(p, kDefaultPrinterMapName, 20000);
        ASSERT_NE(nullptr, window) << "no tray program holds the printer's slot";
        EXPECT_EQ(Lower(tray), Lower(ProgramOf(window)));
        EXPECT_TRUE(WaitUntil([&] { return IconPresent(window, p); }, 10000, 50)) << "no notification-area icon";
    }
}

TEST_F(UserRoad, StatusCommandShowsTheStatusWindowThatFollowsThePrinterUntilClosed)
{
    HWND tray = Tray();
    ASSERT_NE(nullptr, tray);
    // The user double-clicks the icon: the tray program's status command.
    HWND window = DoubleClickForStatusWindow(tray, JovSim::kPrinterName);
    ASSERT_NE(nullptr, window) << "no status window in the printer's slot; " << TheRoadNow(tray);
    HANDLE host = nullptr;
    const std::wstring program = ProgramOf(window, &host);
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(Lower(std::wstring(JovSim::kInstallFolder) + L"\\vormrun.exe"), Lower(program));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(window) == kCaption; }, 10000, 50)) << "caption";

    HWND message = GetDlgItem(window, kMessageControl);
    ASSERT_NE(nullptr, message);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(message) == L"Ready to print."; }, 20000, 50))
        << "message: " << Narrow(TextOf(message));
    // The eight meters show the levels of the description, each over the
    // name of its cartridge.
    const int ready[] = {85, 75, 50, 35, 70, 40, 60, 90};
    OnScreen(window, [&] {
        for (int i = 0; i < 8; ++i)
            if (std::abs(ready[i] - FilledPercent(GetDlgItem(window, kFirstMeter + i))) > 12) return false;
        return DarkPixels(message) > 20;
    });
    EXPECT_GT(DarkPixels(message), 20) << "the message is not drawn";
    const wchar_t* const labels[] = {L"J19 Light Light Black", L"J15 Light Magenta", L"J14 Light Cyan",
                                     L"J17 Light Black",       L"J16\r\nJ26", L"J11 Cyan",
                                     L"J12 Magenta",           L"J13 Yellow"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "meter " << kFirstMeter + i);
        HWND meter = GetDlgItem(window, kFirstMeter + i);
        ASSERT_NE(nullptr, meter);
        EXPECT_TRUE(IsWindowVisible(meter));
        EXPECT_NEAR(ready[i], FilledPercent(meter), 12);
        EXPECT_TRUE(TextOf(GetDlgItem(window, kFirstLabel + i)) == labels[i]);
    }
    COLORREF cyanBefore = 0;
    const int cyanReady = FilledPercent(GetDlgItem(window, kFirstMeter + kCyan), &cyanBefore);

    // A new description reaches the window at the next poll.
    const DWORD changed = GetTickCount();
    WriteDescription(kPaperOut);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(message) == L"The printer is out of paper."; }, 30000, 50));
    const DWORD took = GetTickCount() - changed;
    EXPECT_LE(took, static_cast<DWORD>(kPollSeconds * 1000 + 2500)) << "more than one poll period";
    OnScreen(window, [&] {
        return std::abs(22 - FilledPercent(GetDlgItem(window, kFirstMeter + kCyan))) <= 12 &&
               DarkPixels(message) > 20;
    });
    const int cyanOut = FilledPercent(GetDlgItem(window, kFirstMeter + kCyan));
    EXPECT_NEAR(22, cyanOut, 12);
    EXPECT_LT(cyanOut, cyanReady);
    EXPECT_NEAR(70, FilledPercent(GetDlgItem(window, kFirstMeter + kBlack)), 12) << "black is unchanged";
    EXPECT_GT(DarkPixels(message), 20);

    // Closing the window ends the host (PrStartView returns 0).
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host, 15000)) << "the host did not end";
    DWORD exitCode = ~0u;
    GetExitCodeProcess(host, &exitCode);
    CloseHandle(host);
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ(nullptr, StatusWindowOf(JovSim::kPrinterName));
    EXPECT_NE(nullptr, TrayWindow(JovSim::kPrinterName, kDefaultPrinterMapName)) << "the tray program stays";
    WriteDescription(kReady);
}

// The preferences dialog (template 100 of the model resource module).
bool ResourceModuleHasPreferences()
{
    HMODULE module = LoadLibraryExW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kResDll).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    bool found = FindResourceW(module, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(5)) != nullptr; // RT_DIALOG
    FreeLibrary(module);
    return found;
}

struct FoundDialog {
    HWND window;
    const wchar_t* program;
};

BOOL CALLBACK FindPreferences(HWND window, LPARAM context)
{
    auto* found = reinterpret_cast<FoundDialog*>(context);
    if (IsWindowVisible(window) && GetDlgItem(window, 206) && GetDlgItem(window, 202) &&
        Lower(ProgramOf(window)) == Lower(found->program)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

TEST_F(UserRoad, PreferencesCommandOpensThePreferencesAndOkWritesThem)
{
    if (!ResourceModuleHasPreferences())
        GTEST_SKIP() << "the model resource module has no preferences dialog (template 100) yet";
    HWND tray = Tray();
    ASSERT_NE(nullptr, tray);
    const std::wstring entry = EntryOf(JovSim::kPrinterName);
    ASSERT_FALSE(entry.empty());
    const DWORD sound = EntryDword(entry, L"SoundNotifyEnable");

    const std::wstring host = std::wstring(JovSim::kInstallFolder) + L"\\vormrun.exe";
    FoundDialog found = {nullptr, host.c_str()};
    ASSERT_TRUE(TrayCommandShowsHost(
        tray, "preferences command of the tray menu", [&] { return PostMessageW(tray, WM_COMMAND, 901, 0) != FALSE; },
        [&] {
            EnumWindows(FindPreferences, reinterpret_cast<LPARAM>(&found));
            return found.window != nullptr;
        }))
        << "no preferences dialog of the host; " << TheRoadNow(tray);
    HANDLE process = nullptr;
    ProgramOf(found.window, &process);
    ASSERT_NE(nullptr, process);

    // The user switches the sound notification and presses OK.
    SendMessageW(GetDlgItem(found.window, 202), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(found.window, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 15000)) << "the host did not end after OK";
    CloseHandle(process);
    EXPECT_EQ(sound == 1 ? 0u : 1u, EntryDword(entry, L"SoundNotifyEnable"));
    EXPECT_EQ(1u, EntryDword(entry, L"TrayIconEnable"));
    EXPECT_NE(nullptr, WaitForTrayWindow(JovSim::kPrinterName, kDefaultPrinterMapName, 20000))
        << "a tray program runs for the printer after OK";
    DWORD restore = sound == 1 ? 1 : 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"SoundNotifyEnable", REG_DWORD, &restore, sizeof restore);
}

// Whether a process has a library of that full path loaded.
bool HasModule(DWORD process, const std::wstring& library)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry))
        found = Lower(entry.szExePath) == Lower(library);
    CloseHandle(snapshot);
    return found;
}

// The printer's status reads held until the object releases them (or is
// destroyed): added to a state, the state's first read waits for the
// release.
class CHeldStatusReads {
public:
    CHeldStatusReads() : m_event(CreateEventA(nullptr, TRUE, FALSE, kName)) {}
    ~CHeldStatusReads()
    {
        Release();
        if (m_event) CloseHandle(m_event);
    }
    CHeldStatusReads(const CHeldStatusReads&) = delete;
    CHeldStatusReads& operator=(const CHeldStatusReads&) = delete;
    bool Ready() const { return m_event != nullptr; }
    std::string Held(const std::string& state) const
    {
        return state + "stall = ZXGetStatus\nstall-ms = 120000\nstall-event = " + kName + "\n";
    }
    void Release()
    {
        if (m_event) SetEvent(m_event);
    }

private:
    static constexpr const char* kName = "JovUserRoadFirstStatusRead";
    HANDLE m_event;
};

// Each model family's printer walks the road with its family's programs:
// the tray program of its driver, whose status command starts the host of
// its install folder, which shows the status window of the model's own
// engine, with one meter per ink of the model over the name of its
// cartridge, named so from the first paint, while the printer still holds
// the window's first status read; the window follows the printer, and its
// detail names the cartridges that are low or nearly empty.
TEST_F(UserRoad, APrinterOfEachModelFamilyShowsItsStatusWindowThroughItsOwnEngine)
{
    struct Family {
        const wchar_t* printer;
        const wchar_t* mapName;
        const wchar_t* folder;
        const wchar_t* trayProgram;
        const wchar_t* engine;
        const char* paperOut; // the first printer's state, the other's state
        const char* otherPaperOut;
        std::vector<int> levels; // ready: one meter per ink of the model
        std::vector<std::wstring> labels;
        std::string inkLow;      // cyan low: the first printer's state, the other's state
        std::string otherInkLow;
        const wchar_t* lowDetail; // the detail of the low ink, naming its cartridge
        // Nearly empty: cyan, then cyan and yellow (the first printer's
        // state, the other's state each), and the details naming them.
        std::string nearlyEmpty[2];
        std::string otherNearlyEmpty[2];
        const wchar_t* nearlyEmptyDetail[2];
    } families[] = {
        {JovSim::kPrinterName, kDefaultPrinterMapName, JovSim::kInstallFolder, JovSim::kTrayExe, JovSim::kPrnDll,
         kPaperOut, kOtherReady, {85, 75, 50, 35, 70, 40, 60, 90},
         {L"J19 Light Light Black", L"J15 Light Magenta", L"J14 Light Cyan", L"J17 Light Black",
          L"J16\r\nJ26", L"J11 Cyan", L"J12 Magenta", L"J13 Yellow"},
         std::string(kReady) + "warnings = 0x15\n", kOtherReady, L"Ink is low in:\r\nCyan - J11 Cyan\r\n",
         {std::string(kReady) + "warnings = 0x35\n", std::string(kReady) + "warnings = 0x37 0x35\n"},
         {kOtherReady, kOtherReady},
         {L"These ink cartridges are nearly empty:\r\nCyan - J11 Cyan\r\n",
          L"These ink cartridges are nearly empty:\r\nCyan - J11 Cyan\r\nYellow - J13 Yellow\r\n"}},
        // A model of four inks: the meters of its resource module's window,
        // named by its profile's cartridge entries, which also name the
        // cartridge in its texts.
        {JovSim::kPrinterNameOther, JovSim::kMapFileName2, JovSim::kInstallFolder2, JovSim::kTrayExe2, JovSim::kPrnDll2,
         kReady, kOtherPaperOut, {75, 60, 55, 50}, {L"J30 Black", L"J31 Cyan", L"J32 Magenta", L"J33 Yellow"},
         kReady, std::string(kOtherReady) + "warnings = 0x11\n", L"Ink is low in:\r\nJ31 Cyan\r\n",
         {kReady, kReady},
         {std::string(kOtherReady) + "warnings = 0x31\n", std::string(kOtherReady) + "warnings = 0x33 0x31\n"},
         {L"These ink cartridges are nearly empty:\r\nJ31 Cyan\r\n",
          L"These ink cartridges are nearly empty:\r\nJ31 Cyan\r\nJ33 Yellow\r\n"}},
    };
    Install();
    ASSERT_EQ(0u, s_installResult);
    for (const Family& f : families) {
        SCOPED_TRACE(testing::Message() << "printer " << std::string(f.printer, f.printer + wcslen(f.printer)));
        CHeldStatusReads held;
        ASSERT_TRUE(held.Ready());
        WriteDescription(held.Held(kReady), held.Held(kOtherReady));
        HWND tray = WaitForTrayWindow(f.printer, f.mapName, 20000);
        ASSERT_NE(nullptr, tray) << "no tray program holds the printer's slot";
        EXPECT_EQ(Lower(Installed(f.folder, f.trayProgram)), Lower(ProgramOf(tray)));

        HWND window = DoubleClickForStatusWindow(tray, f.printer, f.mapName);
        ASSERT_NE(nullptr, window) << "no status window in the printer's slot; " << TheRoadNow(tray);
        HANDLE host = nullptr;
        EXPECT_EQ(Lower(Installed(f.folder, L"vormrun.exe")), Lower(ProgramOf(window, &host)));
        ASSERT_NE(nullptr, host);
        EXPECT_TRUE(HasModule(GetProcessId(host), Installed(f.folder, f.engine))) << "the model's own engine";

        HWND message = GetDlgItem(window, kMessageControl);
        const int inks = static_cast<int>(f.levels.size());
        // Before the first status: each meter already names the model's
        // cartridge.
        for (int i = 0; i < inks; ++i) {
            HWND label = GetDlgItem(window, kFirstLabel + i);
            EXPECT_TRUE(WaitUntil([&] { return TextOf(label) == f.labels[i]; }, 10000, 50))
                << "label " << i << " before the first status: " << Narrow(TextOf(label));
        }
        EXPECT_TRUE(TextOf(message) != L"Ready to print.") << "a status came through the held read";
        held.Release();
        ASSERT_TRUE(WaitUntil([&] { return TextOf(message) == L"Ready to print."; }, 20000, 50))
            << "message: " << Narrow(TextOf(message));
        OnScreen(window, [&] {
            for (int i = 0; i < inks; ++i)
                if (std::abs(f.levels[i] - FilledPercent(GetDlgItem(window, kFirstMeter + i))) > 12) return false;
            return true;
        });
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << "meter " << kFirstMeter + i);
            HWND meter = GetDlgItem(window, kFirstMeter + i);
            if (i >= inks) {
                EXPECT_EQ(nullptr, meter) << "a meter past the model's inks";
                EXPECT_EQ(nullptr, GetDlgItem(window, kFirstLabel + i)) << "a label past the model's inks";
                continue;
            }
            ASSERT_NE(nullptr, meter);
            EXPECT_TRUE(IsWindowVisible(meter));
            EXPECT_NEAR(f.levels[i], FilledPercent(meter), 12);
            EXPECT_TRUE(TextOf(GetDlgItem(window, kFirstLabel + i)) == f.labels[i])
                << Narrow(TextOf(GetDlgItem(window, kFirstLabel + i)));
        }
        // Each driver offers ink ordering (its ordering key): the buy
        // button is there and drawn.
        HWND buy = GetDlgItem(window, kBuyButton);
        ASSERT_NE(nullptr, buy);
        EXPECT_TRUE(IsWindowVisible(buy)) << "no buy button";
        OnScreen(window, [&] { return BuyButtonDrawn(buy); });
        EXPECT_TRUE(BuyButtonDrawn(buy)) << "the buy button is not drawn: " << PixelsOf(buy, kBuyColour)
                                         << " pixels of its colour, " << DarkPixels(buy) << " dark";
        WriteDescription(f.paperOut, f.otherPaperOut);
        EXPECT_TRUE(WaitUntil([&] { return TextOf(message) == L"The printer is out of paper."; }, 20000, 50))
            << "message: " << Narrow(TextOf(message));
        WriteDescription(f.inkLow, f.otherInkLow);
        HWND detail = GetDlgItem(window, kDetailControl);
        EXPECT_TRUE(WaitUntil([&] { return TextOf(detail) == f.lowDetail; }, 20000, 50))
            << "detail: " << Narrow(TextOf(detail));
        for (int n = 0; n < 2; ++n) {
            WriteDescription(f.nearlyEmpty[n], f.otherNearlyEmpty[n]);
            EXPECT_TRUE(WaitUntil([&] { return TextOf(detail) == f.nearlyEmptyDetail[n]; }, 20000, 50))
                << "nearly empty, " << n + 1 << " ink(s): " << Narrow(TextOf(detail));
        }

        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host, 15000)) << "the host did not end";
        CloseHandle(host);
    }
    WriteDescription(kReady);
}

bool MutexExists(const std::wstring& name)
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex) CloseHandle(mutex);
    return mutex != nullptr;
}

struct FoundOrderDialog {
    HWND window;
};

BOOL CALLBACK FindOrderDialog(HWND window, LPARAM context)
{
    wchar_t caption[64] = L"";
    GetWindowTextW(window, caption, 64);
    if (IsWindowVisible(window) && wcscmp(caption, L"JOV Sim Ink Order") == 0) {
        reinterpret_cast<FoundOrderDialog*>(context)->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND InkOrderDialog()
{
    FoundOrderDialog found = {nullptr};
    EnumWindows(FindOrderDialog, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

// The starts that the ordering program recorded (one line each).
size_t OrderStarts(std::wstring* last = nullptr)
{
    const std::wstring text =
        CTestFile::ReadUtf16(Installed(JovSim::kInstallFolder, JovSim::kOrderProgram) + L".record.starts");
    size_t lines = 0;
    for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1)) ++lines;
    if (last) *last = text;
    return lines;
}

// The first ordering threshold crossed: the status window starts the
// driver's ordering program once; the program asks the engine for the
// ink-order dialog, which holds the ordering mutex while it is open.
// "Remind me later" moves the printer's band to the next threshold, and the
// next polls start nothing more.
TEST_F(UserRoad, InkBelowAThresholdStartsTheOrderingProgramOnceAndRemindLaterMovesTheBand)
{
    HWND tray = Tray();
    ASSERT_NE(nullptr, tray);
    const std::wstring entry = EntryOf(JovSim::kPrinterName);
    ASSERT_FALSE(entry.empty());
    // The ordering state of a new printer: no band yet, pop-ups as the
    // driver says (on), none disabled.
    for (int i = 1; i <= 8; ++i)
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), (L"InkOrderLevel_" + std::to_wstring(i)).c_str());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"IoEnablePopup");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"InkOrderDisable");
    const std::wstring record = Installed(JovSim::kInstallFolder, JovSim::kOrderProgram) + L".record";
    DeleteFileW((record + L".starts").c_str());
    ASSERT_EQ(nullptr, InkOrderDialog()) << "an ink-order dialog is open already";

    // Cyan between the first two thresholds (20 and 10).
    std::string cyanLow = kReady;
    cyanLow.replace(cyanLow.find("cyan 40"), 7, "cyan 15");
    WriteDescription(cyanLow);
    HWND window = DoubleClickForStatusWindow(tray, JovSim::kPrinterName);
    ASSERT_NE(nullptr, window) << "no status window in the printer's slot; " << TheRoadNow(tray);
    HANDLE host = nullptr;
    ProgramOf(window, &host);

    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = InkOrderDialog()) != nullptr; }, 30000, 50)) << "no ink-order dialog";
    HANDLE order = nullptr;
    EXPECT_EQ(Lower(Installed(JovSim::kInstallFolder, JovSim::kOrderProgram)), Lower(ProgramOf(dialog, &order)))
        << "the dialog runs in the ordering program";
    ASSERT_NE(nullptr, order);
    std::wstring starts;
    EXPECT_EQ(1u, OrderStarts(&starts));
    EXPECT_NE(std::wstring::npos, starts.find(L"/FU \"")) << "started with its parameter file";
    const std::wstring entryName = entry.substr(entry.rfind(L'\\') + 1);
    EXPECT_TRUE(MutexExists(L"/P " + entryName + L"/M " + JovSim::kOrderProgram)) << "the ordering mutex";
    // The dialog of the model's resource module, for the threshold crossed.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 31021))) << "remind me later";
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(dialog, 31001)).find(L"J11 Cyan")) << "the low cartridge is named";
    // Polls while the dialog is open start no second program.
    Sleep((kPollSeconds + 1) * 1000);
    EXPECT_EQ(1u, OrderStarts());

    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, 31021), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(order, 15000)) << "the ordering program did not end";
    DWORD exitCode = ~0u;
    GetExitCodeProcess(order, &exitCode);
    CloseHandle(order);
    EXPECT_EQ(1u, exitCode) << "PrNuviraPopUp's result";
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(10u, EntryDword(entry, (L"InkOrderLevel_" + std::to_wstring(i)).c_str())) << "band moved to 10";
    EXPECT_FALSE(MutexExists(L"/P " + entryName + L"/M " + JovSim::kOrderProgram));

    // The next polls: cyan is above the new band, nothing starts.
    Sleep((2 * kPollSeconds + 1) * 1000);
    EXPECT_EQ(1u, OrderStarts());
    EXPECT_EQ(nullptr, InkOrderDialog());

    PostMessageW(window, WM_CLOSE, 0, 0);
    if (host) {
        WaitForSingleObject(host, 15000);
        CloseHandle(host);
    }
    WriteDescription(kReady);
}

// Started as the engine's PrNuviSameDrvs starts it (" /A /T "MENU" ..."),
// the ordering program asks the engine for the dialog of the printer named
// on its command line: the order opened by the user, without remind-later.
TEST_F(UserRoad, OrderingProgramStartedForOnePrinterOfTheDriverShowsItsDialog)
{
    Install();
    ASSERT_EQ(0u, s_installResult);
    ASSERT_EQ(nullptr, InkOrderDialog()) << "an ink-order dialog is open already";
    const std::wstring program = Installed(JovSim::kInstallFolder, JovSim::kOrderProgram);
    for (const wchar_t* form : {L"/A", L"/ASMRT"}) {
        SCOPED_TRACE(testing::Message() << std::string(form, form + wcslen(form)));
        StartedProcess order = StartProgram(program, std::wstring(form) + L" /T \"MENU\" /P \"" + JovSim::kPrinterName +
                                                         L"\" /O\"" + JovSim::kPortName + L"\" /D \"" +
                                                         JovSim::kDriverName + L"\" /M \"" + JovSim::kModelId + L"\"");
        ASSERT_NE(nullptr, order.process);
        HWND dialog = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (dialog = InkOrderDialog()) != nullptr; }, 20000, 50))
            << "no ink-order dialog";
        if (dialog) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 31021))) << "remind me later is for thresholds only";
            DWORD_PTR result = 0;
            SendMessageTimeoutW(GetDlgItem(dialog, 31023), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
        }
        EXPECT_EQ(1u, FinishProcess(order)) << "PrNuviraPopUp's result";
    }
    // Cancel switched the printer's ordering pop-ups off until the status
    // window clears the switch.
    const std::wstring entry = EntryOf(JovSim::kPrinterName);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"InkOrderDisable");
}

// The popup menu on the screen (null when none shows within the time).
HWND WaitForMenu(DWORD milliseconds)
{
    HWND popup = nullptr;
    WaitUntil([&] {
        popup = FindWindowW(L"#32768", nullptr);
        return popup && IsWindowVisible(popup);
    }, milliseconds, 50);
    return popup && IsWindowVisible(popup) ? popup : nullptr;
}

// The tray menu's ink-order item, chosen as a user chooses it (the menu
// opened by a right click on the icon, the item picked with the keys: the
// first extended item, after the status and preferences items and the
// separator): the driver's ordering program starts with the printer's data
// in mode "MENU" and shows the ink-order dialog of that printer, the order
// opened by the user (no remind-later), holding the printer's ordering mutex
// while it is open.
TEST_F(UserRoad, TrayMenuInkOrderItemOpensTheDialogOfItsPrinterInMenuMode)
{
    const struct {
        const wchar_t* printer;
        const wchar_t* mapName;
        std::wstring program; // the driver's ordering program (DepExe)
    } families[] = {
        {JovSim::kPrinterName, kDefaultPrinterMapName, Installed(JovSim::kInstallFolder, JovSim::kOrderProgram)},
        {JovSim::kPrinterNameOther, JovSim::kMapFileName2, JovSim::kOrderProgram2},
    };
    Install();
    ASSERT_EQ(0u, s_installResult);
    for (const auto& f : families) {
        SCOPED_TRACE(testing::Message() << "printer " << Narrow(f.printer));
        ASSERT_EQ(nullptr, InkOrderDialog()) << "an ink-order dialog is open already";
        HWND tray = WaitForTrayWindow(f.printer, f.mapName, 20000);
        ASSERT_NE(nullptr, tray) << "no tray program holds the printer's slot";
        const std::wstring entry = EntryOf(f.printer);
        ASSERT_FALSE(entry.empty());
        const std::wstring record = f.program + L".record";
        for (const wchar_t* part : {L".starts", L".param", L".done"}) DeleteFileW((record + part).c_str());

        SetCursorPos(300, 150);
        PostMessageW(tray, kTrayNotify, 0, WM_RBUTTONDOWN);
        HWND menu = WaitForMenu(10000);
        ASSERT_NE(nullptr, menu) << "no tray menu on the screen; " << TheRoadNow(tray);
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(menu, WM_KEYDOWN, key, 0);
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = InkOrderDialog()) != nullptr; }, 30000, 50))
            << "no ink-order dialog; " << TheRoadNow(tray);
        HANDLE order = nullptr;
        EXPECT_EQ(Lower(f.program), Lower(ProgramOf(dialog, &order))) << "the dialog runs in the driver's ordering program";
        ASSERT_NE(nullptr, order);
        // The tray program's command file: the mode, then the printer's data.
        const std::wstring parameters = CTestFile::ReadUtf16(record + L".param");
        EXPECT_EQ(0u, parameters.find(L"/T \"MENU\"\n")) << Narrow(parameters);
        EXPECT_NE(std::wstring::npos, parameters.find(std::wstring(L"\n/P \"") + f.printer + L"\"\n"))
            << Narrow(parameters);
        const std::wstring entryName = entry.substr(entry.rfind(L'\\') + 1);
        const std::wstring programName = f.program.substr(f.program.rfind(L'\\') + 1);
        EXPECT_TRUE(MutexExists(L"/P " + entryName + L"/M " + programName)) << "the printer's ordering mutex";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 31021))) << "remind me later is for thresholds only";

        DWORD_PTR result = 0;
        SendMessageTimeoutW(GetDlgItem(dialog, 31023), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(order, 15000)) << "the ordering program did not end";
        DWORD exitCode = ~0u;
        GetExitCodeProcess(order, &exitCode);
        CloseHandle(order);
        EXPECT_EQ(1u, exitCode) << "PrNuviraPopUp's result";
        EXPECT_FALSE(MutexExists(L"/P " + entryName + L"/M " + programName));
        // Cancel switched the printer's ordering pop-ups off.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"InkOrderDisable");
    }
}

// The user road's rule for giving a tray command again, with commands that
// reach a window of this program, which starts nothing: a command that the
// tray program dropped (its log shows no start of the host) fails at once;
// one after which its log shows a start of the host that never ran (no
// start mark, no host, no window) is given again, three in all.
TEST(UserRoadRule, ATrayCommandIsGivenAgainOnlyAfterTheTrayProgramStartedTheHost)
{
    ASSERT_TRUE(StatusHosts().empty()) << "a status-window host runs";
    HWND tray = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, tray);
    SetTrayLogPath(TrayLogPath().c_str());
    const struct {
        const char* name;
        bool logsStart; // the command is followed by the tray program's log of a host start
        int commands;   // commands given
        int notes;      // starts made again, said
    } cases[] = {
        {"dropped", false, 1, 0},
        {"started, the host never ran", true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int commands = 0, notes = 0;
        SetTrayLogEnable(c.logsStart ? 1 : 0);
        const TrayCommandEnd end = GiveTrayCommand(
            tray, c.name,
            [&] {
                ++commands;
                TrayLogWriteText(L"CMainFrame::StartExe : lpszCmdLine",
                                 L"\"C:\\Program Files\\KAVRI\\JOV3Sim\\vormrun.exe\" /FU \"Z_K0.tmp\"");
                return PostMessageW(tray, kTrayNotify, 0, WM_LBUTTONDBLCLK) != FALSE;
            },
            [] { return false; }, [&](const std::string&) { ++notes; }, 2000);
        EXPECT_EQ(TrayCommandEnd::Failed, end);
        EXPECT_EQ(c.commands, commands);
        EXPECT_EQ(c.notes, notes);
    }
    SetTrayLogEnable(0);
    SetTrayLogPath(nullptr);
    DestroyWindow(tray);
}

// The starts that the ink-monitor program recorded (one line each).
size_t InkMonitorStarts()
{
    const std::wstring text = CTestFile::ReadUtf16(InkMonitorRecord() + L".starts");
    size_t lines = 0;
    for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1)) ++lines;
    return lines;
}

const wchar_t kDebugKey[] = L"Software\\Kavri\\JOV3\\Debug";

bool SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value)
{
    return RegSetKeyValueW(root, path.c_str(), name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

// The user prints while the status window is open: the driver starts the
// status-window program with a progress request for the job, and the
// engine's new window hands the job to the open one (WM_COPYDATA) and
// ends. The open window follows the job through the progress agent in its
// job-progress form; cyan running out while the job prints starts the
// ink-monitor program once, for that ink and the empty level.
TEST_F(UserRoad, APrintedJobIsHandedToTheOpenWindowAndAnInkOutWhileItPrintsStartsTheInkMonitorOnce)
{
    HWND tray = Tray();
    ASSERT_NE(nullptr, tray);
    const std::wstring entry = EntryOf(JovSim::kPrinterName);
    ASSERT_FALSE(entry.empty());
    // Under Wine the host's spooler does not list a job of another process:
    // the meter follows its jobs without asking the spooler.
    ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kDebugKey, L"EnableProgress", 1));
    // No ink-order dialog for the empty ink: the ink-monitor program is the
    // subject here.
    ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, entry, L"IoEnablePopup", 0));
    RegDeleteTreeW(HKEY_CURRENT_USER, (entry + L"\\IC_JP").c_str());
    DeleteFileW((InkMonitorRecord() + L".starts").c_str());
    s_agent->WriteJobScript("printer = JOV Sim Printer\n"
                            "job 7\n"
                            "  document = Road page.txt\n"
                            "  sheets = 1 1\n"
                            "  progress = 0 100\n"
                            "  steps = 60\n");
    std::string printing = kReady;
    printing.replace(printing.find("status = 4"), 10, "status = 3");
    WriteDescription(printing);

    HWND window = DoubleClickForStatusWindow(tray, JovSim::kPrinterName);
    ASSERT_NE(nullptr, window) << "no status window in the printer's slot; " << TheRoadNow(tray);
    HANDLE host = nullptr;
    ProgramOf(window, &host);
    ASSERT_NE(nullptr, host);
    HWND message = GetDlgItem(window, kMessageControl);
    std::wstring shown;
    ASSERT_TRUE(WaitUntil([&] {
        shown = TextOf(message);
        return shown == L"Printing.";
    }, 20000, 50)) << "message: " << std::string(shown.begin(), shown.end());
    HWND document = GetDlgItem(window, 300);
    ASSERT_NE(nullptr, document);
    EXPECT_FALSE(IsWindowVisible(document)) << "no job yet: the detailed form";

    // The driver's start for the job: the status-window program with /J.
    const std::wstring commandFile = CTestFile::TempFolder() + CTestFile::UniqueName(L"userroad_job");
    ASSERT_TRUE(CTestFile::WriteUtf16(commandFile,
                                      std::wstring(L"/P \"") + JovSim::kPrinterName + L"\"\n/D \"" +
                                          JovSim::kDriverName + L"\"\n/O \"" + JovSim::kPortName + L"\"\n/M \"" +
                                          JovSim::kModelId + L"\"\n/J \"7\"\n/QDM \"1\"\n",
                                      true));
    StartedProcess second =
        StartProgram(Installed(JovSim::kInstallFolder, L"vormrun.exe"), L"/FU \"" + commandFile + L"\"");
    ASSERT_NE(nullptr, second.process);
    EXPECT_EQ(0u, FinishProcess(second, 30000)) << "the second host ends after the hand-over";
    EXPECT_EQ(window, StatusWindowOf(JovSim::kPrinterName)) << "the open window keeps the printer's slot";

    EXPECT_TRUE(WaitUntil([&] {
        shown = TextOf(document);
        return IsWindowVisible(document) && shown == L"Road page.txt";
    }, 20000, 50)) << "document: " << std::string(shown.begin(), shown.end());
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, 305))) << "the job's progress bar";
    EXPECT_FALSE(IsWindowVisible(message)) << "the job-progress form shows the job instead of the message";
    EXPECT_EQ(0u, InkMonitorStarts()) << "no ink is low or out";

    // Cyan runs out while the job prints.
    std::string cyanOut = printing;
    cyanOut.replace(cyanOut.find("status = 3"), 10, "status = 0\nerror = 0x05");
    cyanOut.replace(cyanOut.find("cyan 40"), 7, "cyan 0");
    WriteDescription(cyanOut);
    EXPECT_TRUE(WaitUntil([&] { return InkMonitorStarts() >= 1; }, 20000, 50)) << "the ink-monitor program did not start";
    const std::wstring parameters = CTestFile::ReadUtf16(InkMonitorRecord() + L".param");
    EXPECT_NE(std::wstring::npos, parameters.find(L"/PS \"E\"")) << "the empty level";
    EXPECT_NE(std::wstring::npos, parameters.find(L"/X \"05\"")) << "cyan, at position 5";
    // Refreshes of the job's progress while cyan stays out start nothing more.
    auto progressReads = [&] {
        size_t n = 0;
        for (const AgentJournalLine& line : s_agent->Read("GetJobInfo")) n += line.id == 103;
        return n;
    };
    const size_t readsBefore = progressReads();
    Sleep(2 * kPollSeconds * 1000);
    EXPECT_TRUE(WaitUntil([&] { return progressReads() > readsBefore; }, 20000, 50))
        << "the window followed the job meanwhile";
    EXPECT_EQ(1u, InkMonitorStarts());
    EXPECT_TRUE(s_agent->Read("EndProgress").empty()) << "the job ended too early to tell";

    // The user stops the job; the window closes once the printer is ready
    // again (its close item is grayed while it follows a job and while the
    // printer reports an error).
    WriteDescription(kReady);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(window, 308), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
    bool ended = false;
    for (int i = 0; i < 10 && !ended; ++i) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        ended = WaitForSingleObject(host, 3000) == WAIT_OBJECT_0;
    }
    EXPECT_TRUE(ended) << "the status window did not close";
    if (!ended) TerminateProcess(host, 1);
    CloseHandle(host);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kDebugKey, L"EnableProgress");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"IoEnablePopup");
    RegDeleteTreeW(HKEY_CURRENT_USER, (entry + L"\\IC_JP").c_str());
    s_agent->WriteJobScript("");
}

// The engine's trace (HKCU "Software\Kavri\JOV3" log = 1), written by the
// processes that load the engine while it is on, in the common
// application-data folder.
std::wstring EngineTracePath()
{
    wchar_t folder[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    return std::wstring(folder) + L"\\KAVRI\\JOV3\\JOV4.LOG";
}

// Switches the engine's trace on for the processes that load the engine
// from now until Off (or the end of the object), from an empty file, and
// gives the switch back as it was.
class CEngineTraceSwitch {
public:
    CEngineTraceSwitch()
    {
        DWORD size = sizeof m_before;
        m_had = RegGetValueW(HKEY_CURRENT_USER, kKey, L"log", RRF_RT_REG_DWORD, nullptr, &m_before, &size) ==
                ERROR_SUCCESS;
        const std::wstring path = EngineTracePath();
        const std::wstring kavri = path.substr(0, path.rfind(L"\\JOV3\\"));
        CreateDirectoryW(kavri.c_str(), nullptr);
        CreateDirectoryW((kavri + L"\\JOV3").c_str(), nullptr);
        DeleteFileW(path.c_str());
        m_on = SetDword(HKEY_CURRENT_USER, kKey, L"log", 1);
    }
    ~CEngineTraceSwitch() { Off(); }
    CEngineTraceSwitch(const CEngineTraceSwitch&) = delete;
    CEngineTraceSwitch& operator=(const CEngineTraceSwitch&) = delete;
    bool IsOn() const { return m_on; }
    void Off()
    {
        if (!m_on) return;
        m_on = false;
        if (m_had)
            SetDword(HKEY_CURRENT_USER, kKey, L"log", m_before);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"log");
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Kavri\\JOV3";
    bool m_had = false;
    bool m_on = false;
    DWORD m_before = 0;
};

// A line of the engine's trace: the time of its tick count (ms) and its
// text, without the prefix and the indentation.
struct TraceLine {
    DWORD tick;
    std::wstring text;
};

// The finished lines of one process in the engine's trace, in order.
std::vector<TraceLine> TraceLinesOf(DWORD process)
{
    std::wstring all = CTestFile::ReadUtf16(EngineTracePath());
    if (!all.empty() && all[0] == 0xFEFF) all.erase(0, 1);
    wchar_t prefix[16];
    _snwprintf(prefix, 15, L"%04X;", static_cast<unsigned>(process));
    prefix[15] = L'\0';
    const size_t prefixLength = wcslen(prefix);
    std::vector<TraceLine> lines;
    for (size_t at = 0, end; (end = all.find(L'\n', at)) != std::wstring::npos; at = end + 1) {
        // "PPPP;TTTT;mmmmm:ss.mmm; " then the indentation and the text.
        const std::wstring line = all.substr(at, end - at);
        if (line.compare(0, prefixLength, prefix) != 0) continue;
        const size_t time = line.find(L';', prefixLength);
        const size_t text = time == std::wstring::npos ? time : line.find(L';', time + 1);
        unsigned minutes = 0, seconds = 0, ms = 0;
        if (text == std::wstring::npos ||
            swscanf(line.c_str() + time + 1, L"%u:%u.%u", &minutes, &seconds, &ms) != 3)
            continue;
        const size_t first = line.find_first_not_of(L' ', text + 1);
        lines.push_back({minutes * 60000 + seconds * 1000 + ms,
                         first == std::wstring::npos ? std::wstring() : line.substr(first)});
    }
    return lines;
}

// The times of the status window's polls in a process's trace: each poll
// of its status thread says whether a job prints ("Printing = TRUE").
std::vector<DWORD> PollTimes(const std::vector<TraceLine>& lines, bool printing)
{
    std::vector<DWORD> times;
    for (const TraceLine& line : lines)
        if (line.text == (printing ? L"Printing = TRUE" : L"Printing = FALSE")) times.push_back(line.tick);
    return times;
}

size_t CountText(const std::vector<TraceLine>& lines, const std::wstring& text, size_t from = 0)
{
    size_t n = 0;
    for (size_t i = from; i < lines.size(); ++i) n += lines[i].text == text;
    return n;
}

// A job of the driver's job program for a printer, which prints until End
// (or the end of the object) sets its end event; its time limit is a
// safety net.
class CPrintJobRun {
public:
    CPrintJobRun(const std::wstring& program, const wchar_t* printer)
        : m_end(CreateEventW(nullptr, TRUE, FALSE, kEndEvent))
    {
        // The event of an earlier job may still be set.
        if (m_end) ResetEvent(m_end);
        if (m_end)
            m_process = StartProgram(program, L"\"" + std::wstring(printer) + L"\" /SECONDS 300 /END " + kEndEvent);
    }
    ~CPrintJobRun()
    {
        End();
        if (m_end) CloseHandle(m_end);
    }
    CPrintJobRun(const CPrintJobRun&) = delete;
    CPrintJobRun& operator=(const CPrintJobRun&) = delete;
    bool Started() const { return m_process.process != nullptr; }
    // The job's exit code (~0u when it did not end in time: it is then ended).
    DWORD End()
    {
        if (!m_process.process) return ~0u;
        SetEvent(m_end);
        return FinishProcess(m_process, 30000);
    }

private:
    static constexpr const wchar_t* kEndEvent = L"JovUserRoadJobEnd";
    HANDLE m_end;
    StartedProcess m_process;
};

// The user prints, and the driver's program of the job (vormjob, the
// simulated driver's) does what a driver's program does while a job
// prints: it holds the print-job mapping of the printer for the job's life
// and polls the status through the engine, which stores each reply and its
// ComStatus. A window opened while a job prints shows the printer's status
// from the job's polls (without them it would stay at "Checking the
// printer status..."); it polls every second for a stored reply, shows
// each change of the printer within the job's poll and its own, and asks
// for the sound of each new status that has sound on. After the job it
// asks the printer itself again at its own period and sounds nothing; the
// next job it sees at its next poll.
TEST_F(UserRoad, WhileAJobOfTheDriverPrintsTheWindowFollowsItsPollsEverySecondAndSoundsEachNewStatus)
{
    HWND tray = Tray();
    ASSERT_NE(nullptr, tray);
    const std::wstring entry = EntryOf(JovSim::kPrinterName);
    ASSERT_FALSE(entry.empty());
    const std::wstring jobProgram = Installed(JovSim::kInstallFolder, L"vormjob.exe");
    ASSERT_TRUE(CTestFile::Exists(jobProgram)) << "the driver's job program is not installed";
    // Sound on for the class of the paper's statuses (12), given back as it
    // was at the end.
    const DWORD kMissing = 0xDEADBEEF;
    const DWORD soundBefore = EntryDword(entry, L"SoundNotifyEnable", kMissing);
    const DWORD classBefore = EntryDword(entry + L"\\Notify", L"012", kMissing);
    ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, entry, L"SoundNotifyEnable", 1));
    ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, entry + L"\\Notify", L"012", 1));
    WriteDescription(kReady);
    const std::wstring mappingName = std::wstring(kPrintJobMappingPrefix) + JovSim::kPrinterName;
    auto mappingExists = [&] {
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, mappingName.c_str());
        if (mapping) CloseHandle(mapping);
        return mapping != nullptr;
    };
    // Each change of the printer shows within the job's poll period (the
    // engine's, as for the window) and the window's second, with room for a
    // machine four times slower.
    const DWORD kFollowMs = kPollSeconds * 1000 + 3000;
    std::string paperJam = kReady;
    paperJam.replace(paperJam.find("status = 4"), 10, "status = 0\nerror = 0x04");
    const std::wstring kPaperOutSound = L"PlaySound : No.3", kPaperJamSound = L"PlaySound : No.5";

    HWND window = nullptr;
    HANDLE host = nullptr;
    DWORD hostId = 0;
    HWND message = nullptr;
    std::wstring shown;
    {
        // The job prints; its engine loads with the trace off, so that its
        // lines do not crowd the window's (a line that meets another
        // writer's is dropped). The window's host loads the engine with the
        // trace on.
        CPrintJobRun job(jobProgram, JovSim::kPrinterName);
        ASSERT_TRUE(job.Started());
        ASSERT_TRUE(WaitUntil(mappingExists, 30000, 50)) << "the job holds no print-job mapping";
        CEngineTraceSwitch trace;
        ASSERT_TRUE(trace.IsOn());
        window = DoubleClickForStatusWindow(tray, JovSim::kPrinterName);
        ASSERT_NE(nullptr, window) << "no status window in the printer's slot; " << TheRoadNow(tray);
        ProgramOf(window, &host);
        ASSERT_NE(nullptr, host);
        hostId = GetProcessId(host);
        trace.Off();
        message = GetDlgItem(window, kMessageControl);
        ASSERT_TRUE(WaitUntil([&] { return (shown = TextOf(message)) == L"Ready to print."; }, 30000, 50))
            << "message: " << Narrow(shown);

        const struct {
            std::string state;
            const wchar_t* message;
            std::wstring sound; // of a status of class 12, whose sound is on
        } changes[] = {{kPaperOut, L"The printer is out of paper.", kPaperOutSound},
                       {paperJam, L"Paper is jammed in the printer.", kPaperJamSound}};
        for (const auto& change : changes) {
            SCOPED_TRACE(testing::Message() << "to \"" << Narrow(change.message) << "\"");
            const DWORD changed = GetTickCount();
            WriteDescription(change.state);
            ASSERT_TRUE(WaitUntil([&] { return (shown = TextOf(message)) == change.message; }, 30000, 50))
                << "message: " << Narrow(shown);
            EXPECT_LE(GetTickCount() - changed, kFollowMs) << "the window did not follow the job's polls";
            EXPECT_TRUE(WaitUntil([&] { return CountText(TraceLinesOf(hostId), change.sound) == 1; }, 10000, 100))
                << "the window did not ask for the sound of the new status";
        }
        // While the job prints the window polls every second.
        const std::vector<DWORD> polls = PollTimes(TraceLinesOf(hostId), true);
        DWORD shortest = ~0u;
        for (size_t i = 1; i < polls.size(); ++i) shortest = std::min(shortest, polls[i] - polls[i - 1]);
        EXPECT_LT(shortest, 2500u) << polls.size() << " polls while the job printed";

        // The job ends, and its mapping goes with it.
        EXPECT_EQ(0u, job.End()) << "the job did not end";
        EXPECT_FALSE(mappingExists()) << "the mapping outlived the job";
    }
    // The window's next poll sees that no job prints, and it asks the
    // printer itself again, at its own period.
    std::vector<DWORD> after;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<TraceLine> lines = TraceLinesOf(hostId);
        const std::vector<DWORD> printing = PollTimes(lines, true);
        after.clear();
        for (DWORD tick : PollTimes(lines, false))
            if (!printing.empty() && tick > printing.back()) after.push_back(tick);
        return after.size() >= 2;
    }, 30000, 100)) << "the window does not poll after the job";
    if (after.size() >= 2)
        EXPECT_GE(after[1] - after[0], static_cast<DWORD>(kPollSeconds * 1000 - 500)) << "not the window's period";
    // Not printing: the window follows the printer itself and sounds no
    // new status.
    WriteDescription(kPaperOut);
    EXPECT_TRUE(WaitUntil([&] { return (shown = TextOf(message)) == L"The printer is out of paper."; }, 30000, 50))
        << "message: " << Narrow(shown);
    EXPECT_EQ(1u, CountText(TraceLinesOf(hostId), kPaperOutSound)) << "a sound without a job";

    // The next job: the window sees it at its next poll and sounds its new
    // status again.
    {
        const size_t printingPolls = PollTimes(TraceLinesOf(hostId), true).size();
        CPrintJobRun job(jobProgram, JovSim::kPrinterName);
        ASSERT_TRUE(job.Started());
        EXPECT_TRUE(WaitUntil([&] { return PollTimes(TraceLinesOf(hostId), true).size() > printingPolls; }, 30000,
                              100))
            << "the window's polls do not see the next job";
        WriteDescription(paperJam);
        EXPECT_TRUE(WaitUntil([&] { return (shown = TextOf(message)) == L"Paper is jammed in the printer."; }, 30000,
                              50))
            << "message: " << Narrow(shown);
        EXPECT_TRUE(WaitUntil([&] { return CountText(TraceLinesOf(hostId), kPaperJamSound) == 2; }, 10000, 100))
            << "the window did not ask for the sound of the next job's new status";
        EXPECT_EQ(0u, job.End()) << "the job did not end";
    }

    WriteDescription(kReady);
    bool ended = false;
    for (int i = 0; i < 10 && !ended; ++i) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        ended = WaitForSingleObject(host, 3000) == WAIT_OBJECT_0;
    }
    EXPECT_TRUE(ended) << "the status window did not close";
    if (!ended) TerminateProcess(host, 1);
    CloseHandle(host);
    if (soundBefore == kMissing)
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"SoundNotifyEnable");
    else
        SetDword(HKEY_CURRENT_USER, entry, L"SoundNotifyEnable", soundBefore);
    if (classBefore == kMissing)
        RegDeleteKeyValueW(HKEY_CURRENT_USER, (entry + L"\\Notify").c_str(), L"012");
    else
        SetDword(HKEY_CURRENT_USER, entry + L"\\Notify", L"012", classBefore);
}

} // namespace
