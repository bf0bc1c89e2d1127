// A status window opened and closed again and again in one host process
// while the communication library stalls in one of its calls, a different
// one each time: the host goes on, the window closes within its bounds, the
// library is released only once the stalled call has come back, and no
// thread of the engine stays behind. The cycles run in a child process of
// this program under Wine's heap checks, whose reports fail the test.
#include "StatusWindowEnv.h"

#include "ProcessWatch.h"
#include "SimFixture.h"
#include "ZxApiBase.h"
#include "ZxCallWorkers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace swin;

namespace {

const char kChildVariable[] = "JOV_STALL_CYCLES_CHILD";

// The stalled call, and what brings the window to make it. The device
// identifier is asked once in a process (it is kept): the first cycle
// stalls it, the others stall the rest in turn.
struct Stall {
    const char* entry;
    const char* state; // the printer's state
    bool press;        // the main button sends the state's command
};
const Stall kStalls[] = {
    {"ZXGetAvailableChannel", "status = 4\n", false},
    {"ZXOpenChannel", "status = 4\n", false},
    {"ZXGetStatus", "status = 4\n", false},
    {"ZXSend", "status = 0\nerror = 4\n", true},    // paper jam: the button resets the printer
    {"ZXReceive", "status = 0\nerror = 4\n", true},
    {"ZXReceiveCancel", "status = 4\n", false},     // made by the close
    {"ZXCloseChannel", "status = 4\n", false},      // made by the close
};

} // namespace

TEST(StallCycles, ThirtyWindowsWithAStallInEachCallInTurn)
{
    if (!GetEnvironmentVariableA(kChildVariable, nullptr, 0))
        GTEST_SKIP() << "runs in the child of HeapChecksReportNothing";
    ASSERT_TRUE(CSimFixture::IsInstalled());
    StatusWindowTest env;
    const std::string eventName = "JovStallCycles" + std::to_string(GetCurrentProcessId());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_TRUE(release);
    CZxApiBase::SetTestCallLimit(300);
    CZxCallWorkers::SetIdleTime(200);
    const int baseline = ThreadsOfThisProcess();
    for (int cycle = 0; cycle < 30; ++cycle) {
        const Stall deviceId = {"ZXGetDeviceID", "status = 4\n", false};
        const Stall& stall = cycle == 0 ? deviceId : kStalls[(cycle - 1) % (sizeof(kStalls) / sizeof(kStalls[0]))];
        const ULONGLONG cycleStart = GetTickCount64();
        SCOPED_TRACE(std::string("cycle ") + std::to_string(cycle) + " stalls " + stall.entry);
        ResetEvent(release);
        env.SetPrinter(Printer(std::string(stall.state) + kEightInks + "stall = " + stall.entry +
                               "\nstall-ms = 20000\nstall-event = " + eventName + "\n"));
        const size_t from = env.Journal().size();
        const std::string begun = std::string(stall.entry) + " ";
        auto stalled = [&] {
            const std::string journal = env.Journal().substr(from);
            for (size_t at = journal.find(begun); at != std::string::npos; at = journal.find(begun, at + 1)) {
                const size_t end = journal.find('\n', at);
                if (journal.substr(at, end - at).find("note=stall-begin") != std::string::npos)
                    return true;
            }
            return false;
        };
        const bool atClose = std::string(stall.entry) == "ZXReceiveCancel" || std::string(stall.entry) == "ZXCloseChannel";
        CDetail window;
        DWORD closed = GetTickCount();
        std::vector<StatusWindowTest::Step> steps;
        if (stall.press)
            steps.push_back({[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 6; },
                             [](CDetail& w) { SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0); }, "press"});
        else if (atClose)
            steps.push_back({[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 1; }, nullptr, "ready"});
        if (!atClose)
            steps.push_back({[&](CDetail&) { return stalled(); }, nullptr, "stalled"});
        steps.push_back({nullptr,
                         [&](CDetail& w) {
                             closed = GetTickCount();
                             w.EndProc();
                             w.EndDialogLoop(IDABORT);
                         },
                         "close"});
        env.Run(window, JOV_DLGTYPE_DETAIL, steps, 20000);
        // The host lives on, and the window did not wait for the library.
        EXPECT_LT(GetTickCount() - closed, 4000u);
        EXPECT_TRUE(stalled()) << env.Journal().substr(from);
        EXPECT_EQ(std::string::npos, env.Journal().find("ZXRelease", from)) << "released under the stalled call";

        SetEvent(release);
        EXPECT_TRUE(WaitUntil([] { return CZxApiBase::Instance().GetCallsInFlight() == 0; }, 5000, 20));
        EXPECT_TRUE(WaitUntil([] { return CZxApiBase::Instance().GetModule() == nullptr; }, 5000, 20));
        EXPECT_TRUE(WaitUntil([] { return CZxCallWorkers::LiveCount() == 0; }, 5000, 20));
        EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= baseline + 1; }, 5000, 20))
            << "threads at the start " << baseline << ", now " << ThreadsOfThisProcess();
        const std::string journal = env.Journal().substr(from);
        const size_t returned = journal.find(std::string("stall-end entry=") + stall.entry);
        const size_t released = journal.rfind("ZXRelease");
        ASSERT_NE(std::string::npos, returned) << journal;
        ASSERT_NE(std::string::npos, released) << journal;
        EXPECT_LT(returned, released) << journal;
        std::printf("cycle %d (%s): %u ms\n", cycle, stall.entry, static_cast<unsigned>(GetTickCount64() - cycleStart));
        if (HasFailure())
            break;
    }
    CZxCallWorkers::SetIdleTime(0);
    CZxApiBase::SetTestCallLimit(0);
    CloseHandle(release);
}

// Runs the cycles in a child process of this program with Wine's heap
// error reports on; the child must pass and Wine must report nothing.
TEST(StallCycles, HeapChecksReportNothing)
{
    if (GetEnvironmentVariableA(kChildVariable, nullptr, 0))
        GTEST_SKIP() << "the child itself";
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    const std::wstring output =
        std::wstring(folder) + L"jov_stallcycles_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    SetEnvironmentVariableA(kChildVariable, "1");
    SetEnvironmentVariableA("WINEDEBUG", "-all,err+heap,warn+heap");
    std::wstring command = std::wstring(L"\"") + self + L"\" --gtest_filter=StallCycles.ThirtyWindows*";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process = {};
    const BOOL started = StartTestProcess(self, &command[0], TRUE, 0, &startup, &process);
    SetEnvironmentVariableA(kChildVariable, nullptr);
    SetEnvironmentVariableA("WINEDEBUG", "-all");
    CloseHandle(file);
    ASSERT_TRUE(started);
    const DWORD waited = WaitForSingleObject(process.hProcess, 480000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 3);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::ifstream in(output.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    DeleteFileW(output.c_str());
    const std::string log = text.str();
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "the child hung\n" << log;
    EXPECT_EQ(0u, code) << log;
    EXPECT_NE(std::string::npos, log.find("[  PASSED  ] 1 test")) << log;
    EXPECT_EQ(std::string::npos, log.find(":heap:")) << log;
}
