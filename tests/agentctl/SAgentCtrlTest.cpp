// The status-agent control against the simulated agent-control library:
// loading it from the set-up data, the operations and their results posted
// to a real window, one worker at a time, serialised library calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AgentTestDriver.h"
#include "ResultWindow.h"
#include "SAgentCtrl.h"
#include "SimFixture.h"
#include "SimSAgent.h"
#include "TestText.h"

namespace {

using Values = std::vector<std::pair<std::wstring, std::wstring>>;

const DWORD kWaitMs = 5000;

using TestText::Quoted;

// Copies each wide character into one char without a code page conversion, so only plain ASCII
// text comes through unchanged. That is enough for the test driver's name. A null text is not
// allowed.
std::string Narrow(const wchar_t* text)
{
    return std::string(text, text + wcslen(text));
}

// Writes the one combination the tests below see accepted: agent type 1 as a bare number and the
// library path as quoted text. It must run before Initialize, which reads the values.
bool WriteAgentSetup(const std::wstring& library)
{
    return CAgentTestDriver::WriteSetupData(
        {{L"ZXAPI_VERSION", L"4"}, {L"SAgentType", L"1"}, {L"SAgentControlDll", Quoted(library)}});
}

TEST(SAgentCtrlInitialize, NoLibraryWithoutUsableSetupData)
{
    ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
    CSimSAgent agent;
    ASSERT_TRUE(agent.IsLoaded());
    const std::wstring good = Quoted(agent.Path());
    const std::wstring missing = Quoted(CSimFixture::BinFile(L"jovsagent_missing.dll"));
    // Each row spoils a single value and leaves the rest usable, so a 0 from Initialize can be put
    // down to that value. The quoted "1" differs from a good set-up only in being text instead of
    // a number.
    struct Case {
        const char* what;
        Values values;
    } cases[] = {
        {"no agent type", {{L"SAgentControlDll", good}}},
        {"agent type 0", {{L"SAgentType", L"0"}, {L"SAgentControlDll", good}}},
        {"agent type 2", {{L"SAgentType", L"2"}, {L"SAgentControlDll", good}}},
        {"agent type as text", {{L"SAgentType", L"\"1\""}, {L"SAgentControlDll", good}}},
        {"no library value", {{L"SAgentType", L"1"}}},
        {"empty library value", {{L"SAgentType", L"1"}, {L"SAgentControlDll", L"\"\""}}},
        {"library missing", {{L"SAgentType", L"1"}, {L"SAgentControlDll", missing}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CAgentTestDriver::WriteSetupData(c.values));
        // A new control for each row, so that nothing kept from an earlier Initialize can
        // influence the answer.
        CSAgentCtrl ctrl;
        EXPECT_EQ(0, ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName())) << c.what;
        EXPECT_FALSE(ctrl.IsReady()) << c.what;
    }
    // The set-up data is good again from here on, so the empty printer name alone makes the next
    // Initialize answer 0.
    ASSERT_TRUE(WriteAgentSetup(agent.Path()));
    CSAgentCtrl noPrinter;
    EXPECT_EQ(0, noPrinter.Initialize(CAgentTestDriver::DriverName(), L""));
    CSAgentCtrl ready;
    EXPECT_EQ(1, ready.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
    EXPECT_TRUE(ready.IsReady());
    EXPECT_EQ("", agent.Journal()); // loading calls nothing
}

TEST(SAgentCtrlInitialize, LibraryLackingAnEntryPointIsFreedAgain)
{
    ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
    const std::wstring path = CSimFixture::BinFile(JovSimSAgent::kLibraryNoUninstall);
    // Without this check a missing file would also make Initialize answer 0, and the test would
    // pass without trying the entry points.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    ASSERT_TRUE(WriteAgentSetup(path));
    CSAgentCtrl ctrl;
    EXPECT_EQ(0, ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
    // The module handle is null only when no reference to the library is left in the process. For
    // that reason this test creates no CSimSAgent, whose own reference would keep the module
    // loaded.
    EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str()));
    EXPECT_EQ(-1, ctrl.InstallSAgent());
}

TEST(SAgentCtrlInitialize, BareLibraryNameIsNotSearchedBesideTheProgram)
{
    ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
    // jovsagent.dll lies beside this program, where a plain search would
    // find it; the current folder is that folder too.
    ASSERT_EQ(nullptr, GetModuleHandleW(JovSimSAgent::kLibrary)) << "an earlier test still holds the library";
    wchar_t previous[MAX_PATH];
    // The current folder belongs to the whole process, so the old one is kept and set again once
    // Initialize has been tried.
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(CSimFixture::BinFolder().c_str());
    ASSERT_TRUE(WriteAgentSetup(JovSimSAgent::kLibrary));
    {
        CSAgentCtrl ctrl;
        EXPECT_EQ(0, ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
    }
    SetCurrentDirectoryW(previous);
    // A name without a folder matches a loaded module of that file name from whatever folder, so
    // null here rules out a copy left loaded from anywhere.
    EXPECT_EQ(nullptr, GetModuleHandleW(JovSimSAgent::kLibrary));
}

TEST(SAgentCtrlInitialize, NotReadyAnswersMinusOneAndCallsNothing)
{
    ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
    CSimSAgent agent;
    ASSERT_TRUE(CAgentTestDriver::WriteSetupData({{L"SAgentType", L"0"}, {L"SAgentControlDll", Quoted(agent.Path())}}));
    CResultWindow window;
    CSAgentCtrl ctrl;
    ASSERT_EQ(0, ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
    // 7 is neither 0 nor 1, so finding it unchanged below shows that a control that is not ready
    // leaves the caller's variable alone.
    int state = 7;
    EXPECT_EQ(-1, ctrl.InstallSAgent());
    EXPECT_EQ(-1, ctrl.StartSAgent(1));
    EXPECT_EQ(-1, ctrl.CheckSAgent(&state));
    EXPECT_EQ(7, state);
    EXPECT_EQ(-1, ctrl.UninstallSAgent());
    EXPECT_EQ(-1, ctrl.ExecuteAsync(CSAgentCtrl::OpInstallAndStart, window.Handle(), WM_SAGENT_RESULT));
    // A ready control would run this on the caller and answer 1, as it has no window. The -1 shows
    // that readiness is tested before that choice is made.
    EXPECT_EQ(-1, ctrl.ExecuteAsync(CSAgentCtrl::OpUninstall, nullptr, 0));
    // Gives a wrongly posted message time to arrive; without pumping, the empty list would prove
    // little.
    window.Pump(100);
    EXPECT_TRUE(window.Received().empty());
    EXPECT_EQ("", agent.Journal());
}

// A ready control of the test driver over the simulated library.
class SAgentCtrlOps : public ::testing::Test {
protected:
    // The set-up data has to be written before Initialize reads it. A failed ASSERT here keeps the
    // test body from running, so the tests can rely on a ready control and a real window.
    void SetUp() override
    {
        ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
        ASSERT_TRUE(m_agent.IsLoaded());
        ASSERT_TRUE(WriteAgentSetup(m_agent.Path()));
        ASSERT_EQ(1, m_ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
        ASSERT_NE(nullptr, m_window.Handle());
    }

    // The journal line of an entry for the test driver.
    static std::string Line(const char* entry, const char* tail = "")
    {
        // For example, Line("StartSAgent", "|1") gives "StartSAgent|", the driver name, "|1" and a
        // line feed.
        return std::string(entry) + "|" + Narrow(CAgentTestDriver::DriverName()) + tail + "\n";
    }

    // The order of these members matters: they are destroyed in reverse, so the control goes first
    // and can wait for its worker while the window and the library still exist.
    CSimSAgent m_agent;
    CResultWindow m_window;
    CSAgentCtrl m_ctrl;
};

TEST_F(SAgentCtrlOps, OperationsPostTheirResultFromAWorker)
{
    const std::string install = Line("InstallSAgent"), check = Line("CheckSAgent"),
                      start = Line("StartSAgent", "|1"), uninstall = Line("UninstallSAgent");
    // Operation 2 installs, checks and then starts, but starts only when the check succeeds and
    // reports an agent that is not running. Of its library results only that of StartSAgent
    // reaches the message: 1056 from the start is posted as 1056, while 5 from the check is posted
    // as 0. The journal column tells apart rows that post the same result.
    struct Case {
        const char* what;
        int operation;
        bool installed, running;
        JovSimSAgent::Entry forcedEntry;
        int forcedResult; // with forcedEntry != EntryCount
        int result;
        std::string journal;
    } cases[] = {
        {"install", 1, false, false, JovSimSAgent::EntryCount, 0, 0, install},
        {"install failing: result ignored", 1, false, false, JovSimSAgent::EntryInstall, 7, 0, install},
        {"install and start", 2, false, false, JovSimSAgent::EntryCount, 0, 0, install + check + start},
        {"start failing", 2, false, false, JovSimSAgent::EntryStart, 1056, 1056, install + check + start},
        {"already running", 2, true, true, JovSimSAgent::EntryCount, 0, 0, install + check},
        {"check without a state", 2, false, false, JovSimSAgent::EntryCheck, 0, 0, install + check},
        {"check failing", 2, false, false, JovSimSAgent::EntryCheck, 5, 0, install + check},
        {"install failing, check finds none", 2, false, false, JovSimSAgent::EntryInstall, 9, 0, install + check},
        {"uninstall", 3, true, true, JovSimSAgent::EntryCount, 0, 0, uninstall},
        {"uninstall of none", 3, false, false, JovSimSAgent::EntryCount, 0, 2, uninstall},
        {"uninstall failing", 3, true, false, JovSimSAgent::EntryUninstall, -5, -5, uninstall},
        {"unknown operation 0", 0, false, false, JovSimSAgent::EntryCount, 0, 0, ""},
        {"unknown operation 4", 4, true, true, JovSimSAgent::EntryCount, 0, 0, ""},
    };
    // The window keeps its messages for the whole test, so each wait is for the running total: 13
    // after the last row, 14 after the extra request below.
    size_t expectedMessages = 0;
    for (const Case& c : cases) {
        // Reset comes before the row's state and forced result, and the journal compared below
        // then holds this row's calls alone. The wait at the end of the previous row ensures that
        // its worker has made its library calls by now.
        m_agent.Reset();
        m_agent.SetState(c.installed, c.running);
        if (c.forcedEntry != JovSimSAgent::EntryCount) m_agent.Force(c.forcedEntry, c.forcedResult);
        EXPECT_EQ(0, m_ctrl.ExecuteAsync(c.operation, m_window.Handle(), WM_SAGENT_RESULT)) << c.what;
        ++expectedMessages;
        ASSERT_TRUE(m_window.WaitFor(expectedMessages, kWaitMs)) << c.what;
        const CResultWindow::Posted& posted = m_window.Received().back();
        EXPECT_EQ(static_cast<UINT>(WM_SAGENT_RESULT), posted.message) << c.what;
        EXPECT_EQ(static_cast<WPARAM>(c.operation), posted.wParam) << c.what;
        EXPECT_EQ(c.result, static_cast<int>(posted.lParam)) << c.what;
        EXPECT_EQ(c.journal, m_agent.Journal()) << c.what;
        // The unknown operations call nothing in the library, so for them there is no calling
        // thread to compare.
        if (!c.journal.empty()) {
            EXPECT_NE(GetCurrentThreadId(), m_agent.LastThread()) << c.what;
        }
    }
    // The agent that "install and start" left behind runs.
    m_agent.Reset();
    m_ctrl.ExecuteAsync(CSAgentCtrl::OpInstallAndStart, m_window.Handle(), WM_SAGENT_RESULT);
    ASSERT_TRUE(m_window.WaitFor(++expectedMessages, kWaitMs));
    // Starts at 0 so that the 1 expected below must have been written by the check.
    int state = 0;
    EXPECT_EQ(0, m_ctrl.CheckSAgent(&state));
    EXPECT_EQ(1, state);
}

TEST_F(SAgentCtrlOps, WithoutWindowOrMessageRunsAtOnceOnTheCaller)
{
    // 1 means the operation has already run on the calling thread, where 0 means a worker has
    // taken it. A missing window is enough for this, and so is message number 0 in the second call
    // below.
    EXPECT_EQ(1, m_ctrl.ExecuteAsync(CSAgentCtrl::OpInstallAndStart, nullptr, WM_SAGENT_RESULT));
    EXPECT_EQ(Line("InstallSAgent") + Line("CheckSAgent") + Line("StartSAgent", "|1"), m_agent.Journal());
    EXPECT_EQ(GetCurrentThreadId(), m_agent.LastThread());
    EXPECT_EQ(1, m_ctrl.ExecuteAsync(CSAgentCtrl::OpUninstall, m_window.Handle(), 0));
    EXPECT_EQ(GetCurrentThreadId(), m_agent.LastThread());
    m_window.Pump(100);
    EXPECT_TRUE(m_window.Received().empty());
    // Execute itself posts when given both.
    EXPECT_EQ(2, m_ctrl.Execute(CSAgentCtrl::OpUninstall, m_window.Handle(), WM_SAGENT_RESULT));
    ASSERT_TRUE(m_window.WaitFor(1, kWaitMs));
    // 2 is the answer for an agent that is not installed; the uninstall above has already removed
    // it. Execute returns this result itself, unlike ExecuteAsync with its 1.
    EXPECT_EQ(2, static_cast<int>(m_window.Received()[0].lParam));
}

TEST_F(SAgentCtrlOps, CallsIntoTheLibraryNeverOverlap)
{
    // The delay stretches the library's calls, so that two threads inside it at once would show up
    // in MaxConcurrent.
    m_agent.SetDelay(150);
    EXPECT_EQ(0, m_ctrl.ExecuteAsync(CSAgentCtrl::OpInstallAndStart, m_window.Handle(), WM_SAGENT_RESULT));
    // The caller is back while the worker is still in its first call.
    EXPECT_EQ(std::string::npos, m_agent.Journal().find("StartSAgent"));
    int state = -1;
    m_ctrl.CheckSAgent(&state); // waits for the worker's current call
    // A second request waits for the first worker to end.
    EXPECT_EQ(0, m_ctrl.ExecuteAsync(CSAgentCtrl::OpUninstall, m_window.Handle(), WM_SAGENT_RESULT));
    ASSERT_TRUE(m_window.WaitFor(2, kWaitMs));
    EXPECT_EQ(1, m_agent.MaxConcurrent());
    const auto& received = m_window.Received();
    // The order of the messages is fixed, because the second worker starts only after the first
    // has ended.
    EXPECT_EQ(static_cast<WPARAM>(CSAgentCtrl::OpInstallAndStart), received[0].wParam);
    EXPECT_EQ(0, static_cast<int>(received[0].lParam));
    EXPECT_EQ(static_cast<WPARAM>(CSAgentCtrl::OpUninstall), received[1].wParam);
    EXPECT_EQ(0, static_cast<int>(received[1].lParam)); // the agent was installed
    const std::string journal = m_agent.Journal();
    // Three calls from install and start, one direct check and one uninstall make five lines. Only
    // their number is compared, since the direct check may fall between different calls of the
    // worker.
    EXPECT_EQ(5, std::count(journal.begin(), journal.end(), '\n')) << journal;
}

TEST_F(SAgentCtrlOps, DestructorWaitsForTheWorker)
{
    m_agent.SetDelay(100);
    {
        // A control of its own, because the fixture's would be destroyed only after the test body.
        CSAgentCtrl ctrl;
        ASSERT_EQ(1, ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
        EXPECT_EQ(0, ctrl.ExecuteAsync(CSAgentCtrl::OpInstallAndStart, m_window.Handle(), WM_SAGENT_RESULT));
    }
    // The journal is read straight after the block without any wait, so all three lines can be
    // there only if the destructor waited for the worker.
    EXPECT_EQ(Line("InstallSAgent") + Line("CheckSAgent") + Line("StartSAgent", "|1"), m_agent.Journal());
    ASSERT_TRUE(m_window.WaitFor(1, kWaitMs));
    EXPECT_EQ(0, static_cast<int>(m_window.Received()[0].lParam));
}

// An agent library that does not return for a long time: the window thread
// that owns the control waits for the worker only within the bound, at a
// new request and at the end; the worker finishes alone and still answers.
TEST_F(SAgentCtrlOps, StuckWorkerHoldsTheOwnerOnlyWithinTheBound)
{
    // The delay must stay well above kWorkerWaitMs; otherwise the worker would end by itself and
    // the bound would not be tested.
    m_agent.SetDelay(6000);
    const DWORD start = GetTickCount();
    {
        CSAgentCtrl ctrl;
        ASSERT_EQ(1, ctrl.Initialize(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()));
        EXPECT_EQ(0, ctrl.ExecuteAsync(CSAgentCtrl::OpUninstall, m_window.Handle(), WM_SAGENT_RESULT));
        // Waits for the first worker up to the bound, then is accepted although that worker is
        // still busy. Its library call still has to wait its turn, as MaxConcurrent shows below.
        EXPECT_EQ(0, ctrl.ExecuteAsync(CSAgentCtrl::OpInstall, m_window.Handle(), WM_SAGENT_RESULT));
        EXPECT_LT(GetTickCount() - start, CSAgentCtrl::kWorkerWaitMs + 1000) << "a new request";
    }
    // Two waits may have passed by now, one for the second request and one in the destructor,
    // hence twice the bound; the extra second is a margin for slow machines.
    EXPECT_LT(GetTickCount() - start, 2 * CSAgentCtrl::kWorkerWaitMs + 1000) << "the end";
    m_agent.SetDelay(0);
    // 20 seconds exceed both calls at their full delay, 2 x 6000 ms. The messages come from
    // workers that have outlived their control.
    ASSERT_TRUE(m_window.WaitFor(2, 20000));
    EXPECT_EQ(1, m_agent.MaxConcurrent()) << "calls stay one at a time";
    EXPECT_EQ(Line("UninstallSAgent") + Line("InstallSAgent"), m_agent.Journal());
}

TEST_F(SAgentCtrlOps, DriverNameGoesAsSystemCodePageText)
{
    // The expected byte 0xE9 holds for code page 1252; under UTF-8, for one, the same letter would
    // be the two bytes 0xC3 0xA9.
    if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
    // The library stays loaded; only the driver name changes.
    ASSERT_EQ(1, m_ctrl.Initialize(L"Caf\u00e9 Driver", CAgentTestDriver::PrinterName()));
    EXPECT_EQ(2, m_ctrl.UninstallSAgent()); // nothing installed
    // The space after \xe9 ends the escape; a letter from a to f in its place would be read as
    // another hexadecimal digit.
    EXPECT_EQ("UninstallSAgent|Caf\xe9 Driver\n", m_agent.Journal());
    // A driver name that does not fit makes the control not ready.
    EXPECT_EQ(0, m_ctrl.Initialize(std::wstring(300, L'D').c_str(), CAgentTestDriver::PrinterName()));
    // The control was ready before the 300-character name, so a failed Initialize also takes away
    // an earlier success.
    EXPECT_EQ(-1, m_ctrl.InstallSAgent());
}

} // namespace
