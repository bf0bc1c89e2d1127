// A status window whose host is a process of its own (this program run
// again, loading the installed engine by path and calling PrStartView) is
// closed while the communication library holds one of its calls for the
// window's printer: each time the window is gone within 2 s of the close
// and its host has ended within 3 s, and the library's journal shows no
// release while the held call was still inside the library.
#include "EngineLibrary.h"
#include "ProcessWatch.h"
#include "RegTestHelpers.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TestFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace RegTest;

namespace {

const wchar_t kPrinter[] = L"JOV Stop Printer";
const char kPrinterUtf8[] = "JOV Stop Printer";
const wchar_t kHostSwitch[] = L"JOV_STOP_BOUNDS_HOST";

typedef int(__cdecl* StartViewProc)(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                    const wchar_t*, const wchar_t*, const void*, int);
typedef int(__cdecl* SetDefaultsProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                      const wchar_t*);

std::wstring InstalledFile(const wchar_t* name) { return std::wstring(JovSim::kInstallFolder) + L"\\" + name; }

std::string ReadText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
}

// The first visible top-level window of a process.
HWND WindowOf(DWORD process)
{
    struct Find {
        DWORD process;
        HWND found;
    } find = {process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM p) -> BOOL {
            Find& f = *reinterpret_cast<Find*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != f.process || !IsWindowVisible(window)) return TRUE;
            f.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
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
    static void TearDownTestSuite() { DeleteTestPrinter(kPrinter); }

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
    }
    void TearDown() override
    {
        if (m_release) {
            SetEvent(m_release);
            CloseHandle(m_release);
        }
        SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", nullptr);
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, nullptr);
        DeleteFileW(m_journal.c_str());
        DeleteFileW(m_printerFile.c_str());
    }
    // The printer in one state held for ever, with the given fault lines.
    void SetPrinterState(const std::string& faults)
    {
        WriteText(m_printerFile, std::string("[printer]\nname = ") + kPrinterUtf8 +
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
    std::string Journal() const { return ReadText(m_journal); }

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
            EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 5000, 2));
            EXPECT_LT(sinceClose(), 2000.0) << "the window was still shown";
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host.hProcess, 8000));
            EXPECT_LT(sinceClose(), 3000.0) << "the host lived on";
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
