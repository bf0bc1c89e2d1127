// The real jovtray.exe under Wine with a display: start-up for a printer of
// the simulated driver, single instance through the shared printer map, the
// notification-area icon, menu commands starting the status-window host
// stand-in, and the program's end when its printer goes or its monitoring
// is switched off. Every printer here belongs to this test program.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "MainFrame.h"
#include "MonitoredPrinterEntry.h"
#include "PrinterPresence.h"
#include "RegTestHelpers.h"
#include "SharedPrinterMap.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TestFile.h"
#include "TrayIconApp.h"

namespace {

const wchar_t kPrinterLife[] = L"JOV Tray Test Life";
const wchar_t kPrinterGone[] = L"JOV Tray Test Gone";
const wchar_t kPrinterMask[] = L"JOV Tray Test Mask";
const wchar_t kPrinterOff[] = L"JOV Tray Test Off";
const wchar_t kPrinterKeep[] = L"JOV Tray Test Keep";

std::wstring RecordPath()
{
    return CTestFile::TempFolder() + L"test_tray_run_record.txt";
}

std::string ReadRecord()
{
    return CTestFile::Read(RecordPath());
}

void SetJovSetting(const wchar_t* printer, DWORD value)
{
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(printer), &h, &defaults));
    EXPECT_EQ(SetPrinterDataW(h, const_cast<wchar_t*>(kJovSettingValue), REG_DWORD, reinterpret_cast<BYTE*>(&value),
                              sizeof value),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(h);
}

bool AddTestPrinter(const wchar_t* name)
{
    return RegTest::AddTestPrinter(name, JovSim::kDriverName);
}

// The tray slot of the printer's record in the shared printer map.
DWORD TraySlot(const wchar_t* name)
{
    return RegTest::MapSlot(name, kDefaultPrinterMapName);
}

bool RunValueExists(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RegTest::kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

DWORD ReadEntryDword(const wchar_t* printer, const wchar_t* value, DWORD missing = 0xDEADBEEF)
{
    std::wstring path = RegTest::EntryOf(printer);
    return path.empty() ? missing : RegTest::EntryDword(path, value, missing);
}

// One started tray program.
struct TrayProcess {
    HANDLE process = nullptr;
    DWORD exitCode = STILL_ACTIVE;

    ~TrayProcess()
    {
        if (process != nullptr) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
            CloseHandle(process);
        }
    }
    bool Start(const std::wstring& arguments)
    {
        process = RegTest::StartProcess(L"\"" + CSimFixture::BinFile(L"jovtray.exe") + L"\" " + arguments).process;
        return process != nullptr;
    }
    // Starts the program for a printer through a command file in the
    // temporary folder; returns the command file's path.
    std::wstring StartFor(const wchar_t* printer, const std::wstring& extra = L"")
    {
        static int counter = 0;
        std::wstring file = CTestFile::TempFolder() + L"test_tray_cmd" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++counter) + L".txt";
        EXPECT_TRUE(CTestFile::WriteUtf16(file, std::wstring(L"/P \"") + printer + L"\"\n"));
        EXPECT_TRUE(Start(L"/FU \"" + file + L"\"" + extra));
        return file;
    }
    bool Ended(DWORD milliseconds)
    {
        if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) return false;
        GetExitCodeProcess(process, &exitCode);
        return true;
    }
};

bool IconPresent(HWND window, const wchar_t* tip);

// The live tray window that holds the printer's slot, once its start-up has
// got as far as the icon (null after the wait). The slot is taken early in
// the start-up; a test that changes the printer before the icon is there
// would meet the start-up checks instead of the running program.
HWND WaitForTrayWindow(const wchar_t* printer, DWORD milliseconds = 15000)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(TraySlot(printer)));
        if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xFFFFFFFFu)) &&
            IsWindow(window) && IconPresent(window, printer))
            return window;
        Sleep(50);
    }
    return nullptr;
}

bool WaitFor(DWORD milliseconds, bool (*condition)(const void*), const void* context)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        if (condition(context)) return true;
        Sleep(50);
    }
    return condition(context);
}

bool IconPresent(HWND window, const wchar_t* tip)
{
    NOTIFYICONDATAW nid;
    ZeroMemory(&nid, sizeof nid);
    nid.cbSize = NOTIFYICONDATAW_V2_SIZE;
    nid.hWnd = window;
    nid.uID = 0;
    nid.uFlags = NIF_TIP; // the same tip: succeeds only for an icon that exists
    wcscpy(nid.szTip, tip);
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

class TrayProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetEnvironmentVariableW(L"JOVSIM_RUN_RECORD", RecordPath().c_str());
        for (const wchar_t* p : {kPrinterLife, kPrinterGone, kPrinterMask, kPrinterOff, kPrinterKeep}) AddTestPrinter(p);
    }
    static void TearDownTestSuite()
    {
        for (const wchar_t* p : {kPrinterLife, kPrinterGone, kPrinterMask, kPrinterOff, kPrinterKeep})
            RegTest::DeleteTestPrinter(p);
        DeleteFileW(RecordPath().c_str());
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        DeleteFileW(RecordPath().c_str());
    }
};

TEST_F(TrayProgram, OwnsTheSlotShowsTheIconAndSecondStartsEnd)
{
    TrayProcess first;
    std::wstring commandFile = first.StartFor(kPrinterLife);
    HWND window = WaitForTrayWindow(kPrinterLife);
    ASSERT_NE(window, nullptr) << "no tray window in the map slot";

    wchar_t text[64];
    GetClassNameW(window, text, 64);
    EXPECT_STREQ(text, L"TrayIconWClass");
    GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"JOV3 TrayIcon");
    EXPECT_FALSE(IsWindowVisible(window));
    // (WaitForTrayWindow saw the icon in the notification area.)
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, GetProcessId(first.process));
    EXPECT_FALSE(CTestFile::Exists(commandFile)) << "a command file without /EF is deleted after reading";
    EXPECT_FALSE(RegTest::EntryOf(kPrinterLife).empty()) << "the monitored-printer entry is made";

    // A second start for the same printer tells the first one, which re-reads
    // its icon choice (here one outside the three pictures), and ends.
    DWORD badChoice = 7;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RegTest::EntryOf(kPrinterLife).c_str(), L"TrayIconSelected", REG_DWORD,
                              &badChoice, sizeof badChoice),
              ERROR_SUCCESS);
    TrayProcess second;
    second.StartFor(kPrinterLife);
    ASSERT_TRUE(second.Ended(10000));
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_FALSE(first.Ended(0));
    EXPECT_EQ(TraySlot(kPrinterLife), static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(window)));
    Sleep(200);
    EXPECT_FALSE(first.Ended(0));
    EXPECT_TRUE(IconPresent(window, kPrinterLife));

    // A start with /R closes the running one, and ends itself.
    TrayProcess remover;
    remover.StartFor(kPrinterLife, L" /R");
    ASSERT_TRUE(remover.Ended(10000));
    EXPECT_EQ(remover.exitCode, 0u);
    ASSERT_TRUE(first.Ended(10000)) << "the running tray program did not close";
    EXPECT_EQ(first.exitCode, 0u);
    EXPECT_EQ(TraySlot(kPrinterLife), 0u);
    EXPECT_FALSE(IconPresent(window, kPrinterLife));
    // Its printer still exists: the entry stays.
    EXPECT_FALSE(RegTest::EntryOf(kPrinterLife).empty());
}

TEST_F(TrayProgram, RemoveWithoutRunningProgramLeavesNothingBehind)
{
    TrayProcess remover;
    remover.StartFor(kPrinterOff, L" /R");
    ASSERT_TRUE(remover.Ended(10000));
    EXPECT_EQ(remover.exitCode, 0u);
    EXPECT_EQ(TraySlot(kPrinterOff), 0u);
}

bool RecordHasEnds(const void* count)
{
    std::string r = ReadRecord();
    size_t n = 0;
    for (size_t at = r.find("END\n"); at != std::string::npos; at = r.find("END\n", at + 1)) ++n;
    return n >= *static_cast<const size_t*>(count);
}

TEST_F(TrayProgram, MenuCommandsStartTheHostWithACommandFile)
{
    TrayProcess tray;
    tray.StartFor(kPrinterLife);
    HWND window = WaitForTrayWindow(kPrinterLife);
    ASSERT_NE(window, nullptr);

    // Ids that no handler takes start nothing.
    for (WPARAM id : {902u, 919u, 1000u}) PostMessageW(window, WM_COMMAND, id, 0);
    PostMessageW(window, WM_COMMAND, 900, 0);
    size_t one = 1;
    ASSERT_TRUE(WaitFor(10000, RecordHasEnds, &one)) << ReadRecord();
    PostMessageW(window, WM_COMMAND, 901, 0);
    size_t two = 2;
    ASSERT_TRUE(WaitFor(10000, RecordHasEnds, &two)) << ReadRecord();
    Sleep(300);

    const std::string host = "\"C:\\Program Files\\KAVRI\\JOV3Sim\\vormrun.exe\" /FU \"";
    const std::string status = "FILE /P18 \"JOV Tray Test Life\"\nFILE /O5 \"FILE:\"\nFILE /M9 \"JOVSIM100\"\n";
    std::string record = ReadRecord();
    size_t second = record.find("END\n") + 4;
    std::string a = record.substr(0, second);
    std::string b = record.substr(second);
    EXPECT_EQ(a.find("CMDLINE " + host), 0u) << a;
    EXPECT_NE(a.find(status + "END\n"), std::string::npos) << a;
    EXPECT_EQ(b.find("CMDLINE " + host), 0u) << b;
    EXPECT_NE(b.find(status + "FILE /E\nEND\n"), std::string::npos) << b;
    EXPECT_EQ(b.find("END\n") + 4, b.size()) << "more programs were started than asked for";

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(tray.Ended(10000));
}

TEST_F(TrayProgram, EndsWhenMonitoringIsSwitchedOff)
{
    SetJovSetting(kPrinterMask, 0);
    TrayProcess tray;
    tray.StartFor(kPrinterMask);
    ASSERT_NE(WaitForTrayWindow(kPrinterMask), nullptr);
    EXPECT_FALSE(tray.Ended(500));
    SetJovSetting(kPrinterMask, 1);
    ASSERT_TRUE(tray.Ended(10000)) << "the 3-second check did not end the program";
    EXPECT_EQ(TraySlot(kPrinterMask), 0u);
    // The printer is still there: only the program ends.
    EXPECT_FALSE(RegTest::EntryOf(kPrinterMask).empty());
    SetJovSetting(kPrinterMask, 0);
}

TEST_F(TrayProgram, SwitchedOffAtStartEndsAndDisables)
{
    // The entry of an earlier run, and the autostart value naming the printer.
    wchar_t path[512];
    if (RegTest::EntryOf(kPrinterOff).empty()) {
        ASSERT_EQ(CreateTargetPrnKey(kPrinterOff, FALSE, path, 512), 0);
    }
    RegTest::SetRunValue(kPrinterOff, L"\"C:\\x\\jovtray.exe\" /EF \"HKCU\"");
    SetJovSetting(kPrinterOff, 1);
    TrayProcess tray;
    std::wstring commandFile = tray.StartFor(kPrinterOff, L" /EF \"HKCU\"");
    ASSERT_TRUE(tray.Ended(10000));
    EXPECT_EQ(tray.exitCode, 0u);
    EXPECT_FALSE(RunValueExists(kPrinterOff));
    EXPECT_FALSE(CTestFile::Exists(commandFile)) << "the kept command file is removed when the program disables itself";
    EXPECT_EQ(ReadEntryDword(kPrinterOff, L"TrayIconEnable"), 0u);
    EXPECT_EQ(TraySlot(kPrinterOff), 0u);
    SetJovSetting(kPrinterOff, 0);
}

TEST_F(TrayProgram, EndsAndRemovesItsTracesWhenThePrinterIsDeleted)
{
    ASSERT_TRUE(AddTestPrinter(kPrinterGone));
    TrayProcess tray;
    tray.StartFor(kPrinterGone);
    ASSERT_NE(WaitForTrayWindow(kPrinterGone), nullptr);
    ASSERT_FALSE(RegTest::EntryOf(kPrinterGone).empty());
    // The autostart value of the printer with the command file it keeps.
    std::wstring kept = CTestFile::TempFolder() + L"test_tray_kept_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    ASSERT_TRUE(CTestFile::WriteUtf16(kept, L"/P \"JOV Tray Test Gone\"\n"));
    RegTest::SetRunValue(kPrinterGone, L"\"C:\\x\\jovtray.exe\" /EF \"HKCU\" /FU \"" + kept + L"\"");

    ASSERT_TRUE(RegTest::DeleteTestPrinter(kPrinterGone));
    HANDLE probe = nullptr;
    EXPECT_FALSE(OpenPrinterW(const_cast<wchar_t*>(kPrinterGone), &probe, nullptr));
    EXPECT_TRUE(IsJovInvalid(kPrinterGone));
    bool ended = tray.Ended(10000);
    ASSERT_TRUE(ended) << "the program did not notice that its printer is gone";
    EXPECT_EQ(tray.exitCode, 0u);
    EXPECT_FALSE(RunValueExists(kPrinterGone));
    EXPECT_FALSE(CTestFile::Exists(kept));
    EXPECT_TRUE(RegTest::EntryOf(kPrinterGone).empty()) << "the monitored-printer entry stays";
    EXPECT_EQ(TraySlot(kPrinterGone), 0u);
    DeleteFileW(kept.c_str());
}

// A spooler whose open fails with one error for one printer name (and opens
// every other printer as the system's spooler does), for this process's
// printer checks while the object lives.
const wchar_t* g_failingPrinter = nullptr;
DWORD g_failingError = 0;

BOOL WINAPI FailingOpen(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults)
{
    if (name != nullptr && g_failingPrinter != nullptr && lstrcmpiW(name, g_failingPrinter) == 0) {
        SetLastError(g_failingError);
        return FALSE;
    }
    return OpenPrinterW(name, printer, defaults);
}

struct FailingSpooler {
    FailingSpooler(const wchar_t* printer, DWORD error)
    {
        g_failingPrinter = printer;
        g_failingError = error;
        SetPrinterOpenProc(FailingOpen);
    }
    ~FailingSpooler()
    {
        SetPrinterOpenProc(nullptr);
        g_failingPrinter = nullptr;
    }
};

// A printer counts as gone only when the spooler says so: the open fails
// with "no such printer", or fails otherwise while the printer list answers
// without it. Any other failure says nothing about the printer.
TEST_F(TrayProgram, OnlyAPrinterThatIsGoneCountsAsDeleted)
{
    const wchar_t missing[] = L"JOV Tray Test Never Added";
    const struct {
        const char* what;
        const wchar_t* printer;
        DWORD error; // 0: the spooler's own answer
        PrinterPresence presence;
    } cases[] = {
        {"printer that opens", kPrinterKeep, 0, PrinterPresence::Present},
        {"open says the name is unknown", kPrinterKeep, ERROR_INVALID_PRINTER_NAME, PrinterPresence::Gone},
        {"spooler not answering", kPrinterKeep, RPC_S_SERVER_UNAVAILABLE, PrinterPresence::Unknown},
        {"access refused", kPrinterKeep, ERROR_ACCESS_DENIED, PrinterPresence::Unknown},
        {"printer never added", missing, 0, PrinterPresence::Gone},
        {"failing open, list without it", missing, RPC_S_SERVER_UNAVAILABLE, PrinterPresence::Gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSpooler spooler(c.error != 0 ? c.printer : nullptr, c.error);
        EXPECT_EQ(c.presence, CheckPrinterPresence(c.printer));
        EXPECT_EQ(c.presence == PrinterPresence::Gone, IsJovInvalid(c.printer));
    }
}

// The kept command file of an autostart value, the value and the
// monitored-printer entry of kPrinterKeep, made anew.
struct KeptTraces {
    std::wstring file = CTestFile::TempFolder() + L"test_tray_keep_" + std::to_wstring(GetCurrentProcessId()) + L".txt";

    void Make(DWORD trayIconEnable)
    {
        ASSERT_TRUE(CTestFile::WriteUtf16(file, L"/P \"JOV Tray Test Keep\"\n/D \"" + std::wstring(JovSim::kDriverName) +
                                                    L"\"\n/O \"FILE:\"\n/M \"" + JovSim::kModelId + L"\"\n"));
        RegTest::SetRunValue(kPrinterKeep, L"\"C:\\x\\jovtray.exe\" /EF \"HKCU\" /FU \"" + file + L"\"");
        wchar_t path[512];
        if (RegTest::EntryOf(kPrinterKeep).empty()) {
            ASSERT_EQ(CreateTargetPrnKey(kPrinterKeep, FALSE, path, 512), 0);
        }
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RegTest::EntryOf(kPrinterKeep).c_str(), L"TrayIconEnable",
                                  REG_DWORD, &trayIconEnable, sizeof trayIconEnable),
                  ERROR_SUCCESS);
    }
    void ExpectKept(DWORD trayIconEnable)
    {
        EXPECT_TRUE(RunValueExists(kPrinterKeep));
        EXPECT_TRUE(CTestFile::Exists(file));
        EXPECT_FALSE(RegTest::EntryOf(kPrinterKeep).empty());
        EXPECT_EQ(ReadEntryDword(kPrinterKeep, L"TrayIconEnable"), trayIconEnable);
    }
    ~KeptTraces() { DeleteFileW(file.c_str()); }
};

// The running program's printer check: a spooler that does not answer
// keeps the autostart value, its command file and the entry (the check
// runs again later); a printer that is gone takes them.
TEST_F(TrayProgram, PrinterCheckKeepsEverythingWhileTheSpoolerFails)
{
    KeptTraces traces;
    traces.Make(1);
    CMainFrame frame;
    ASSERT_EQ(1, frame.SetNames(JovSim::kModelId, kPrinterKeep, L"FILE:", JovSim::kDriverName));
    {
        FailingSpooler spooler(kPrinterKeep, RPC_S_SERVER_UNAVAILABLE);
        EXPECT_EQ(1, frame.ChkDelPrn());
    }
    traces.ExpectKept(1);
    {
        FailingSpooler spooler(kPrinterKeep, ERROR_INVALID_PRINTER_NAME);
        EXPECT_EQ(0, frame.ChkDelPrn());
    }
    EXPECT_FALSE(RunValueExists(kPrinterKeep));
    EXPECT_FALSE(CTestFile::Exists(traces.file));
    EXPECT_TRUE(RegTest::EntryOf(kPrinterKeep).empty());
}

// A start at log-on while the spooler does not answer ends without
// disabling anything: the next start tries again.
TEST_F(TrayProgram, StartWhileTheSpoolerFailsKeepsTheAutostart)
{
    KeptTraces traces;
    traces.Make(1);
    const std::wstring commandLine = L"/FU \"" + traces.file + L"\" /EF \"HKCU\"";
    {
        FailingSpooler spooler(kPrinterKeep, RPC_S_SERVER_UNAVAILABLE);
        EXPECT_EQ(0, theApp.InitInstance(commandLine.c_str(), GetModuleHandleW(nullptr)));
        if (g_pMainFrame != nullptr && g_pMainFrame->GetWindow() != nullptr) {
            ::DestroyWindow(g_pMainFrame->GetWindow());
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            }
        }
        ExitInstance();
    }
    traces.ExpectKept(1);
    EXPECT_EQ(TraySlot(kPrinterKeep), 0u);
}

// The command file of an old autostart value is deleted only when the value
// names it by its full path: a bare or relative name would be looked for in
// whatever folder the program runs in.
TEST_F(TrayProgram, OldCommandFileIsDeletedOnlyByItsFullPath)
{
    const std::wstring folder = CTestFile::TempFolder() + L"test_tray_cwd_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const struct {
        const wchar_t* named; // as the value names it
        const wchar_t* file;  // the file that it would find, below the folder
        bool deleted;
    } cases[] = {
        {L"victim.txt", L"victim.txt", false},
        {L"sub\\victim.txt", L"sub\\victim.txt", false},
        {L".\\victim.txt", L"victim.txt", false},
        {nullptr, L"victim.txt", true}, // the full path
    };
    const wchar_t valueName[] = L"JOV Tray Test Old Value";
    for (const auto& c : cases) {
        const std::wstring file = folder + L"\\" + c.file;
        const std::wstring named = c.named != nullptr ? c.named : file;
        SCOPED_TRACE(std::string(named.begin(), named.end()));
        ASSERT_TRUE(CTestFile::WriteUtf16(file, L"/P \"x\"\n"));
        RegTest::SetRunValue(valueName, L"\"C:\\x\\jovtray.exe\" /FU \"" + named + L"\" /EF \"HKCU\"");
        CTrayIconApp::DelOldIconRegFile(HKEY_CURRENT_USER, kRunKeyPath, valueName);
        EXPECT_EQ(c.deleted, !CTestFile::Exists(file));
        DeleteFileW(file.c_str());
    }
    SetCurrentDirectoryW(before);
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        RegDeleteValueW(run, valueName);
        RegCloseKey(run);
    }
    RemoveDirectoryW((folder + L"\\sub").c_str());
    RemoveDirectoryW(folder.c_str());
}

// A port of the local port monitor, listed by the spooler while its value
// exists under the Ports key.
const wchar_t kPortsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

bool PortListed(const wchar_t* port)
{
    DWORD needed = 0, count = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (needed == 0 || !EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
    const PORT_INFO_1W* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (ports[i].pName && lstrcmpiW(ports[i].pName, port) == 0) return true;
    return false;
}

void SetPortListed(const wchar_t* port, bool listed)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (listed)
        RegSetValueExW(key, port, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
    else
        RegDeleteValueW(key, port);
    RegCloseKey(key);
}

// The presence test of a program that watches a port: the port counts as
// there while the spooler lists it, and as gone once it is removed, so the
// program's printer check cleans up after it.
TEST(TrayPortCheck, PortIsPresentWhileTheSpoolerListsIt)
{
    const wchar_t port[] = L"JOVTRAYTEST9:";
    SetPortListed(port, true);
    if (!PortListed(port)) {
        SetPortListed(port, false);
        GTEST_SKIP() << "the spooler does not list ports of the Ports key";
    }
    EXPECT_EQ(1, CMainFrame::PortExists(port));
    EXPECT_EQ(1, CMainFrame::PortExists(L"jovtraytest9:")) << "port names compare without case";
    SetPortListed(port, false);
    EXPECT_FALSE(PortListed(port));
    EXPECT_EQ(0, CMainFrame::PortExists(port));
    EXPECT_EQ(0, CMainFrame::PortExists(L"JOVTRAYTEST"));
}

} // namespace
