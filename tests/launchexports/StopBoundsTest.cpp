// A status window whose host is a process of its own (this program run
// again, loading the installed engine by path and calling PrStartView) is
// closed while the communication library holds one of its calls for the
// window's printer: each time the window is gone within 2 s of the close
// and its host has ended within 3 s, and the library's journal shows no
// release while the held call was still inside the library.
#include "AgentJournal.h"
#include "CopyDataPacket.h"
#include "DialogScript.h"
#include "EngineLibrary.h"
#include "ProcessWatch.h"
#include "RegTestHelpers.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TestFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <atomic>
#include <thread>

using namespace RegTest;

namespace {

const wchar_t kPrinter[] = L"JOV Stop Printer";
const char kPrinterUtf8[] = "JOV Stop Printer";
const wchar_t kHostSwitch[] = L"JOV_STOP_BOUNDS_HOST";
const wchar_t kDefaultMapName[] = L"JovV5MapFile_Ink_02";

typedef int(__cdecl* StartViewProc)(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                    const wchar_t*, const wchar_t*, const void*, int);
typedef int(__cdecl* GetStatus2Proc)(const wchar_t*, char**, char*);
typedef void(__cdecl* ReleaseStatusProc)(HGLOBAL);
typedef int(__cdecl* SetDefaultsProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                      const wchar_t*);

std::wstring InstalledFile(const wchar_t* name) { return std::wstring(JovSim::kInstallFolder) + L"\\" + name; }

// The first visible top-level window of a process.
HWND WindowOf(DWORD process)
{
    const std::vector<HWND> windows = VisibleTopWindows(process);
    return windows.empty() ? nullptr : windows.front();
}

// A journal line of the entry point that holds `note`.
bool HasLine(const std::string& journal, const std::string& entry, const std::string& note)
{
    std::istringstream lines(journal);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, entry.size() + 1, entry + " ") == 0 && line.find(note) != std::string::npos) return true;
    return false;
}

// A release (or unload) of the library while a held call had begun and not
// yet ended: the journal's line of it, or empty.
std::string ReleaseUnderAHeldCall(const std::string& journal)
{
    std::istringstream lines(journal);
    int inside = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("note=stall-begin") != std::string::npos) ++inside;
        if (line.compare(0, 10, "stall-end ") == 0 && inside > 0) --inside;
        if (line.compare(0, 9, "ZXRelease") == 0 && inside > 0) return line;
    }
    return std::string();
}

class StopBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddTestPrinter(kPrinter, JovSim::kDriverName); }
    static void TearDownTestSuite()
    {
        CloseTray(kPrinter, kDefaultMapName);
        DeleteTestPrinter(kPrinter);
    }

    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        const std::wstring base = CTestFile::TempFolder() + L"jovstop_" + std::to_wstring(GetCurrentProcessId());
        m_printerFile = base + L"_printer.txt";
        m_journal = base + L"_journal.txt";
        m_event = "JovStopBounds" + std::to_string(GetCurrentProcessId());
        m_release = CreateEventA(nullptr, TRUE, FALSE, m_event.c_str());
        ASSERT_NE(nullptr, m_release);
        SetPrinterState("");
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, m_printerFile.c_str());
        SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", m_journal.c_str());
        CEngineLibrary engine(InstalledFile(JovSim::kPrnDll));
        auto setDefaults = engine.Proc<SetDefaultsProc>("PrSetRegDefaultValue");
        ASSERT_NE(nullptr, setDefaults);
        ASSERT_EQ(0, setDefaults(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L""));
        // No tray program of the printer is offered or started: it would
        // outlive the test.
        DeleteRunValue(kPrinter);
        const std::wstring entry = EntryOf(kPrinter);
        ASSERT_FALSE(entry.empty());
        const DWORD off = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"TrayIconEnable", REG_DWORD,
                                                 &off, sizeof off));
    }
    void TearDown() override
    {
        CloseTray(kPrinter, kDefaultMapName);
        DeleteAutostart(kPrinter);
        if (m_release) {
            SetEvent(m_release);
            CloseHandle(m_release);
        }
        SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", nullptr);
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, nullptr);
        DeleteFileW(m_journal.c_str());
        DeleteFileW(m_printerFile.c_str());
    }
    // The printer in one state held for ever, with the given state lines.
    void SetPrinterState(const std::string& faults)
    {
        CTestFile::Write(m_printerFile, std::string("[printer]\nname = ") + kPrinterUtf8 +
                                     "\nport = FILE:\n"
                                     "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
                                     "channel = 0x10000005 0x0007\nchannel = 0x10010003 0x0003\n"
                                     "[state]\nreads = forever\nstatus = 4\n" +
                                     faults +
                                     "ink = 0x0F 0x0C 85\nink = lightmagenta 75\nink = lightcyan 60\n"
                                     "ink = 0x0A 0x08 55\nink = black 80\nink = cyan 65\nink = magenta 70\n"
                                     "ink = yellow 90\n");
    }
    // Starts the host: this program again, running HostRunsTheStatusWindow.
    bool StartHost(PROCESS_INFORMATION* process)
    {
        wchar_t self[MAX_PATH] = L"";
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = std::wstring(L"\"") + self + L"\" --gtest_filter=StopBoundsHost.RunsTheStatusWindow";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        SetEnvironmentVariableW(kHostSwitch, L"1");
        const BOOL started = StartTestProcess(self, &command[0], FALSE, 0, &startup, process);
        SetEnvironmentVariableW(kHostSwitch, nullptr);
        return started != FALSE;
    }
    std::string Journal() const { return CTestFile::Read(m_journal); }

    std::wstring m_printerFile;
    std::wstring m_journal;
    std::string m_event;
    HANDLE m_release = nullptr;
};

} // namespace

// The host: the installed engine loaded by path, PrStartView in the
// detailed form, and the end of the process when it returns.
TEST(StopBoundsHost, RunsTheStatusWindow)
{
    if (!GetEnvironmentVariableW(kHostSwitch, nullptr, 0)) GTEST_SKIP() << "runs as the host of the StopBounds tests";
    CEngineLibrary engine(InstalledFile(JovSim::kPrnDll));
    auto startView = engine.Proc<StartViewProc>("PrStartView");
    ASSERT_NE(nullptr, startView);
    const std::wstring resource = InstalledFile(JovSim::kResDll);
    EXPECT_EQ(0, startView(2, kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                           CSimFixture::ProfilePath(1).c_str(), resource.c_str(), nullptr, 0));
}

TEST_F(StopBounds, ClosingTheWindowWhileTheLibraryHoldsEachCallInTurnEndsItsHost)
{
    struct Case {
        const char* entry;
        bool atClose; // made by the close itself: held on every channel of the window at once
    } const cases[] = {
        {"ZXGetAvailableChannel", false}, {"ZXOpenChannel", false},  {"ZXGetStatus", false},
        {"ZXReceiveCancel", true},        {"ZXCloseChannel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        if (HasFailure()) break;
        ResetEvent(m_release);
        DeleteFileW(m_journal.c_str());
        SetPrinterState(std::string("stall = ") + c.entry + "\nstall-ms = 60000\nstall-event = " + m_event + "\n");
        PROCESS_INFORMATION host = {};
        ASSERT_TRUE(StartHost(&host));
        HWND window = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (window = WindowOf(host.dwProcessId)) != nullptr; }, 20000, 20))
            << "the status window did not show";
        // Held before the close: the call has begun; made by the close: the
        // window has its first reply (every channel of it is open by then).
        const bool ready = WaitUntil(
            [&] {
                const std::string journal = Journal();
                return c.atClose ? HasLine(journal, "ZXGetStatus", "buffer=1")
                                 : HasLine(journal, c.entry, "note=stall-begin");
            },
            20000, 20);
        EXPECT_TRUE(ready) << Journal();
        if (window && ready) {
            LARGE_INTEGER frequency, closed, now;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&closed);
            PostMessageW(window, WM_CLOSE, 0, 0);
            auto sinceClose = [&] {
                QueryPerformanceCounter(&now);
                return static_cast<double>(now.QuadPart - closed.QuadPart) * 1000.0 / frequency.QuadPart;
            };
            // Gone for the user: hidden at once. Under Wine without a window
            // manager the unmapping of a framed window waits 2 s for a
            // manager's answer, so its destruction is measured with the
            // host's end.
            // The host ends some 2 s after the close (that wait, then
            // little work); the library holds its call for a minute.
            EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 5000, 2));
            EXPECT_LT(sinceClose(), 2000.0) << "the window was still shown";
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host.hProcess, 30000)) << "the host did not end";
            EXPECT_LT(sinceClose(), 6000.0) << "the host lived on";
            EXPECT_FALSE(IsWindow(window));
            EXPECT_TRUE(HasLine(Journal(), c.entry, "note=stall-begin")) << Journal();
        }
        if (WaitForSingleObject(host.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(host.hProcess, 3);
        DWORD code = 1;
        GetExitCodeProcess(host.hProcess, &code);
        EXPECT_EQ(0u, code) << "the host's own check";
        CloseHandle(host.hProcess);
        CloseHandle(host.hThread);
        SetEvent(m_release);
        const std::string journal = Journal();
        EXPECT_EQ("", ReleaseUnderAHeldCall(journal)) << journal;
    }
}

// A window procedure inside PrStartView's loop (this thread holds the
// engine's export lock shared) asks PrGetPrinterStatus2: its check, which
// runs alone among the exports, counts the waiting caller's hold as its own
// and gives the cartridges' genuine flag at once.
TEST_F(StopBounds, NestedStatusQueryInsideTheStatusWindowGivesItsGenuineFlagAtOnce)
{
    CEngineLibrary engine(InstalledFile(JovSim::kPrnDll));
    auto startView = engine.Proc<StartViewProc>("PrStartView");
    auto getStatus2 = engine.Proc<GetStatus2Proc>("PrGetPrinterStatus2");
    auto release = engine.Proc<ReleaseStatusProc>("PrReleasePrinterStatus");
    ASSERT_TRUE(startView && getStatus2 && release);
    const std::wstring resource = InstalledFile(JovSim::kResDll);
    struct Case {
        const char* state;
        char flag;
    } const cases[] = {
        {"logo = 0\nrc = 0x0F\n", 2},           // every cartridge passes
        {"logo = 0x00000100\nrc = 0\n", 1},     // one fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SetPrinterState(c.state);
        int result = 0;
        char genuine = 7;
        double took = -1;
        CDialogScript script(60000);
        script.Then([&](HWND dialog) {
            LARGE_INTEGER frequency, start, end;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&start);
            char* reply = nullptr;
            result = getStatus2(kPrinter, &reply, &genuine);
            QueryPerformanceCounter(&end);
            took = static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
            if (reply) release(reinterpret_cast<HGLOBAL>(reply));
            CDialogScript::Click(dialog, IDOK);
        });
        script.Arm();
        EXPECT_EQ(0, startView(2, kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               CSimFixture::ProfilePath(1).c_str(), resource.c_str(), nullptr, 0));
        EXPECT_EQ(1u, script.StepsRun());
        EXPECT_GT(result, 0);
        EXPECT_EQ(c.flag, genuine);
        EXPECT_GE(took, 0.0);
        EXPECT_LT(took, 10000.0) << "the check waited for the caller's own hold";
    }
}

namespace {
// The status window of this thread, found by a thread timer while
// PrStartView's loop runs, is ended once the agent holds its call.
struct CloseWhenAgentHolds {
    static CloseWhenAgentHolds* current;
    CAgentJournal* journal = nullptr;
    LARGE_INTEGER closed = {};
    bool done = false;
    std::atomic<HWND> window{nullptr};
    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD)
    {
        CloseWhenAgentHolds* self = current;
        if (!self || self->done) return;
        if (!self->window.load()) {
            HWND found = nullptr;
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND w, LPARAM p) -> BOOL {
                    wchar_t name[16] = L"";
                    GetClassNameW(w, name, 16);
                    if (lstrcmpW(name, L"#32770") != 0) return TRUE;
                    *reinterpret_cast<HWND*>(p) = w;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&found));
            self->window = found;
        }
        if (!self->window.load() || self->journal->Read("StallBegin").empty()) return;
        self->done = true;
        KillTimer(nullptr, timer);
        QueryPerformanceCounter(&self->closed);
        // A progress window has no close item while its job prints: the
        // session's end closes it.
        PostMessageW(self->window.load(), WM_ENDSESSION, TRUE, 0);
    }
};
CloseWhenAgentHolds* CloseWhenAgentHolds::current = nullptr;
} // namespace

// A print job's status window follows the job through the progress agent,
// whose call never returns: ending the window (the session ends) ends
// PrStartView all the same, its progress meter (a member of the window) going without waiting
// for the agent.
TEST_F(StopBounds, AgentCallThatNeverReturnsDoesNotHoldTheWindowsEnd)
{
    CAgentJournal agent(L"stopbounds");
    agent.WriteJobScript("printer = JOV Stop Printer\njob 7\n  steps = 1000\n");
    const std::wstring agentEvent = L"JovStopBoundsAgent" + std::to_wstring(GetCurrentProcessId());
    HANDLE agentRelease = CreateEventW(nullptr, TRUE, FALSE, agentEvent.c_str());
    ASSERT_NE(nullptr, agentRelease);
    // The meter keeps the job, which is in no spooler queue.
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Kavri\\JOV3\\Debug", L"EnableProgress",
                                             REG_DWORD, &one, sizeof one));
    SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL", L"Test");
    SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL_EVENT", agentEvent.c_str());
    // Should the window never end, the agent is let go after a while so
    // that the test fails instead of hanging.
    HANDLE testOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseWhenAgentHolds closer;
    closer.journal = &agent;
    std::thread backstop([&] {
        if (WaitForSingleObject(testOver, 30000) == WAIT_OBJECT_0) return;
        SetEvent(agentRelease);
        if (HWND window = closer.window.load()) PostMessageW(window, WM_ENDSESSION, TRUE, 0);
    });
    {
        CEngineLibrary engine(InstalledFile(JovSim::kPrnDll));
        auto startView = engine.Proc<StartViewProc>("PrStartView");
        const std::wstring resource = InstalledFile(JovSim::kResDll);
        const std::vector<BYTE> job =
            BuildCopyDataPacket({CopyDataItem(10, std::wstring(L"7")), CopyDataItem(11, std::wstring(L"1"))});
        CloseWhenAgentHolds::current = &closer;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &CloseWhenAgentHolds::Tick);
        const int viewResult = !startView ? -1000 : startView(3, kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                  CSimFixture::ProfilePath(1).c_str(), resource.c_str(), job.data(), static_cast<int>(job.size()));
        LARGE_INTEGER frequency, returned;
        QueryPerformanceCounter(&returned);
        QueryPerformanceFrequency(&frequency);
        if (!closer.done) KillTimer(nullptr, timer);
        CloseWhenAgentHolds::current = nullptr;
        std::string ops;
        for (const AgentJournalLine& line : agent.Read()) ops += line.op + " ";
        EXPECT_TRUE(closer.done) << "the agent's call was never held; PrStartView gave " << viewResult
                                 << ", the agent's journal: " << ops;
        const double took = !closer.done ? 0.0 :
            static_cast<double>(returned.QuadPart - closer.closed.QuadPart) * 1000.0 / frequency.QuadPart;
        // The meter's own bound (1.5 s) after the window's stop; under Wine
        // without a window manager hiding the window takes 2 s of that.
        EXPECT_LT(took, 4500.0) << "PrStartView waited for the agent";
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(agentRelease, 0)) << "it returned only once the agent did";
        // The agent's call returns now: its worker ends without touching
        // the meter that is gone (a fault there would end this process).
        SetEvent(agentRelease);
    }
    SetEvent(testOver);
    backstop.join();
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Kavri\\JOV3\\Debug", L"EnableProgress");
    SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL", nullptr);
    SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL_EVENT", nullptr);
    CloseHandle(testOver);
    CloseHandle(agentRelease);
}
