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
#include "PlayedSpooler.h"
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
    std::wstring kept = CTestFile::TempFolder() + L"Z_Ktest_tray_kept_" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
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

// A printer counts as gone only when the spooler's list of local printers
// and connections answers without it, whatever error its open gave: the
// open says "no such printer" also for a connection whose print server is
// out of reach.
TEST_F(TrayProgram, OnlyAPrinterThatIsGoneCountsAsDeleted)
{
    const wchar_t missing[] = L"JOV Tray Test Never Added";
    const wchar_t connection[] = L"\\\\JOVSRV\\JOV Tray Test Queue";
    const struct {
        const char* what;
        const wchar_t* printer;
        DWORD error;      // 0: the spooler's own answer
        bool unlisted;    // the list leaves the printer out
        bool connection;  // the list holds it as a connection
        PrinterPresence presence;
    } cases[] = {
        {"printer that opens", kPrinterKeep, 0, false, false, PrinterPresence::Present},
        {"open says the name is unknown, list holds it", kPrinterKeep, ERROR_INVALID_PRINTER_NAME, false, false,
         PrinterPresence::Unknown},
        {"open says the name is unknown, list without it", kPrinterKeep, ERROR_INVALID_PRINTER_NAME, true, false,
         PrinterPresence::Gone},
        {"connection listed, its server out of reach", connection, ERROR_INVALID_PRINTER_NAME, false, true,
         PrinterPresence::Unknown},
        {"connection listed, server not answering", connection, RPC_S_SERVER_UNAVAILABLE, false, true,
         PrinterPresence::Unknown},
        {"connection no longer listed", connection, ERROR_INVALID_PRINTER_NAME, false, false, PrinterPresence::Gone},
        {"spooler not answering", kPrinterKeep, RPC_S_SERVER_UNAVAILABLE, false, false, PrinterPresence::Unknown},
        {"access refused", kPrinterKeep, ERROR_ACCESS_DENIED, false, false, PrinterPresence::Unknown},
        {"printer never added", missing, 0, false, false, PrinterPresence::Gone},
        {"failing open, list without it", missing, RPC_S_SERVER_UNAVAILABLE, false, false, PrinterPresence::Gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayedSpooler spooler(c.error != 0 ? c.printer : nullptr, c.error);
        if (c.unlisted) spooler.Unlist(c.printer);
        if (c.connection) spooler.ListConnection(c.printer);
        EXPECT_EQ(c.presence, CheckPrinterPresence(c.printer));
        EXPECT_EQ(c.presence == PrinterPresence::Gone, IsJovInvalid(c.printer));
    }
}

// The kept command file of an autostart value, the value and the
// monitored-printer entry of kPrinterKeep, made anew.
struct KeptTraces {
    std::wstring file = CTestFile::TempFolder() + L"Z_Ktest_tray_keep_" + std::to_wstring(GetCurrentProcessId()) + L".tmp";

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
    // Removes the monitored-printer entry, as before the printer's first
    // start.
    void DropEntry()
    {
        const std::wstring path = RegTest::EntryOf(kPrinterKeep);
        if (!path.empty()) {
            ASSERT_EQ(DeleteTargetPrnKey(path.c_str()), 0);
        }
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
    for (DWORD error : {DWORD(RPC_S_SERVER_UNAVAILABLE), DWORD(ERROR_INVALID_PRINTER_NAME)}) {
        CPlayedSpooler spooler(kPrinterKeep, error);
        EXPECT_EQ(1, frame.ChkDelPrn()) << error;
        traces.ExpectKept(1);
    }
    {
        CPlayedSpooler spooler(kPrinterKeep, ERROR_INVALID_PRINTER_NAME);
        spooler.Unlist(kPrinterKeep);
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
        CPlayedSpooler spooler(kPrinterKeep, RPC_S_SERVER_UNAVAILABLE);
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

// The start's later reads go through the spooler too. It stops answering
// at each of the start's opens in turn: whichever read fails, the start
// never disables the printer's monitoring, and the autostart value, its
// command file and the monitored-printer entry stay as they were (an entry
// that the start had to make stays only with its defaults).
TEST_F(TrayProgram, StartUpKeepsEverythingWhereverTheSpoolerStopsAnswering)
{
    KeptTraces traces;
    // One start-up of the program's window; its result.
    ASSERT_EQ(nullptr, g_pMainFrame);
    auto start = [] {
        CMainFrame frame;
        frame.Create(L"TrayIconWClass", L"JOV3 TrayIcon", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, GetModuleHandleW(nullptr));
        EXPECT_EQ(1, frame.SetNames(JovSim::kModelId, kPrinterKeep, L"FILE:", JovSim::kDriverName));
        const int result = frame.StartUp();
        frame.DestroyWindow(); // the program's own clean-up: slot, icon, menu
        ::DestroyWindow(frame.GetWindow());
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return result;
    };
    for (bool entry : {true, false}) {
        int opens = 0;
        {
            // How many opens a start-up makes while the spooler answers.
            traces.Make(1);
            if (!entry) traces.DropEntry();
            CPlayedSpooler spooler(nullptr, 0);
            ASSERT_EQ(kStartUpRunning, start()) << (entry ? "" : "no entry");
            opens = spooler.Opens();
        }

        ASSERT_GT(opens, 2);
        for (int first = 0; first < opens; ++first) {
            SCOPED_TRACE(testing::Message() << "the spooler fails from open " << first << (entry ? "" : ", no entry"));
            traces.Make(1);
            if (!entry) traces.DropEntry();
            int result = kStartUpDisable;
            {
                CPlayedSpooler spooler(kPrinterKeep, RPC_S_SERVER_UNAVAILABLE, first);
                result = start();
                EXPECT_NE(kStartUpDisable, result);
            }
            EXPECT_EQ(TraySlot(kPrinterKeep), 0u);
            EXPECT_TRUE(RunValueExists(kPrinterKeep));
            EXPECT_TRUE(CTestFile::Exists(traces.file));
            const std::wstring path = RegTest::EntryOf(kPrinterKeep);
            if (entry || !path.empty()) {
                EXPECT_EQ(ReadEntryDword(kPrinterKeep, L"TrayIconEnable", 0), 1u);
            }
            if (HasFailure()) return;
            // From here on the start-up has read all it needs before the
            // spooler stops answering.
            if (result == kStartUpRunning) break;
        }
    }
}

// The command file of an old autostart value is deleted only when it is one
// of ours: named by its full path, directly in the user's temporary folder,
// with the "Z_K" prefix of the command files. Anything else that a Run
// value names stays, wherever the program runs.
TEST_F(TrayProgram, OldCommandFileIsDeletedOnlyWhenItIsACommandFile)
{
    const std::wstring temp = CTestFile::TempFolder();
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const std::wstring other = CTestFile::ProcessFolder(L"test_tray_other");
    const std::wstring sub = temp + L"test_tray_sub_" + pid;
    CreateDirectoryW(sub.c_str(), nullptr);
    const std::wstring own = temp + L"Z_K" + pid + L".tmp";
    wchar_t shortOwn[MAX_PATH] = L"";
    ASSERT_TRUE(CTestFile::WriteUtf16(own, L"/P \"x\"\n"));
    GetShortPathNameW(own.c_str(), shortOwn, MAX_PATH);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(temp.c_str()));
    const struct {
        std::wstring named; // as the value names it
        std::wstring file;  // the file that it would find
        bool deleted;
    } cases[] = {
        {own, own, true},
        {shortOwn, own, true},
        {L"z_k" + pid + L".tmp", own, false}, // a bare name
        {L".\\Z_K" + pid + L".tmp", own, false},
        {temp + L"victim_" + pid + L".txt", temp + L"victim_" + pid + L".txt", false},
        {temp + L"ZK_" + pid + L".tmp", temp + L"ZK_" + pid + L".tmp", false},
        {sub + L"\\Z_K" + pid + L".tmp", sub + L"\\Z_K" + pid + L".tmp", false},
        {other + L"\\Z_K" + pid + L".tmp", other + L"\\Z_K" + pid + L".tmp", false},
        {temp + L"test_tray_sub_" + pid + L"\\..\\..\\Z_K" + pid + L".tmp",
         temp + L"..\\Z_K" + pid + L".tmp", false},
    };
    const wchar_t valueName[] = L"JOV Tray Test Old Value";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.named.begin(), c.named.end()));
        ASSERT_TRUE(CTestFile::WriteUtf16(c.file, L"/P \"x\"\n"));
        RegTest::SetRunValue(valueName, L"\"C:\\x\\jovtray.exe\" /FU \"" + c.named + L"\" /EF \"HKCU\"");
        CTrayIconApp::DelOldIconRegFile(HKEY_CURRENT_USER, kRunKeyPath, valueName);
        EXPECT_EQ(c.deleted, !CTestFile::Exists(c.file));
        DeleteFileW(c.file.c_str());
    }
    SetCurrentDirectoryW(before);
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        RegDeleteValueW(run, valueName);
        RegCloseKey(run);
    }
    RemoveDirectoryW(sub.c_str());
    RemoveDirectoryW(other.c_str());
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
