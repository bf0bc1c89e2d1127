// CShellPrinter: the queue window of a printer of the simulated
// installation, through a stand-in of the shell call and through the shell.
#include "ShellPrinter.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

struct Call {
    HWND owner;
    UINT action;
    std::wstring printer;
    bool parameterNull;
    BOOL modal;
};
std::vector<Call> g_calls;
// Answers for the first and second call, picked by how many calls g_calls holds. A test must clear
// g_calls before each case to start again at the first answer.
BOOL g_answers[2] = {FALSE, FALSE};

BOOL WINAPI RecordingInvoke(HWND owner, UINT action, LPCWSTR printer, LPCWSTR parameter, BOOL modal)
{
    // Read before the call is recorded: with no calls yet it is g_answers[0], after one it is
    // g_answers[1], and from the third on FALSE.
    BOOL answer = g_calls.size() < 2 ? g_answers[g_calls.size()] : FALSE;
    // A null name is recorded as a visible text, because a std::wstring must not be built from a
    // null pointer.
    g_calls.push_back({owner, action, printer ? printer : L"<null>", parameter == nullptr, modal});
    return answer;
}

// The invoke and notice functions are static state of CShellPrinter, so they are set back after
// each test. g_answers is not reset here; a test that depends on it sets both entries.
class CQueueWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        CShellPrinter::SetInvokeFunction(&RecordingInvoke);
    }
    void TearDown() override
    {
        CShellPrinter::SetInvokeFunction(nullptr);
        CShellPrinter::SetNoticeFunction(nullptr);
    }
};

std::vector<std::wstring> g_notices;
// Keeps the printer names the user would be told about, in order, in place of showing anything.
void RecordingNotice(HWND, const wchar_t* printer)
{
    g_notices.push_back(printer);
}

// A null and an empty name are both turned down before the shell is called.
TEST_F(CQueueWindow, NoPrinterNameOpensNothing)
{
    CShellPrinter shell;
    EXPECT_FALSE(shell.OpenQueueWindow(nullptr, nullptr));
    EXPECT_FALSE(shell.OpenQueueWindow(nullptr, L""));
    EXPECT_TRUE(g_calls.empty());
}

// A FALSE from the first action leads to one more try with the second. In the middle case the
// answers FALSE, TRUE give two calls and the result TRUE.
TEST_F(CQueueWindow, OpensThePrinterAndTriesItAsNetworkPrinterWhenThatFails)
{
    struct Case {
        const char* name;
        BOOL first, second;
        size_t calls;
        BOOL result;
    };
    const Case cases[] = {
        {"opened", TRUE, FALSE, 1, TRUE},
        {"opened as network printer", FALSE, TRUE, 2, TRUE},
        {"neither", FALSE, FALSE, 2, FALSE},
    };
    // A real, non-null handle, so that the check below shows the owner is passed on unchanged in
    // both calls.
    HWND owner = GetDesktopWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        g_answers[0] = c.first;
        g_answers[1] = c.second;
        CShellPrinter shell;
        EXPECT_EQ(c.result, shell.OpenQueueWindow(owner, JovSim::kPrinterNameTwo));
        // Stops the test on a wrong count, since the lines below index into g_calls.
        ASSERT_EQ(c.calls, g_calls.size());
        EXPECT_EQ(static_cast<UINT>(PRINTACTION_OPEN), g_calls[0].action);
        if (c.calls > 1) { EXPECT_EQ(static_cast<UINT>(PRINTACTION_OPENNETPRN), g_calls[1].action); }
        for (const Call& call : g_calls) {
            EXPECT_EQ(owner, call.owner);
            EXPECT_EQ(std::wstring(JovSim::kPrinterNameTwo), call.printer);
            EXPECT_TRUE(call.parameterNull);
            EXPECT_TRUE(call.modal);
        }
    }
}

// Shell commands that raise instead of answering: the export of a shell
// that does not implement it (Wine's stub raises 0x80000100), and one that
// faults. Neither ends the program: no second try, the user is told.
BOOL WINAPI UnimplementedInvoke(HWND, UINT action, LPCWSTR, LPCWSTR, BOOL)
{
    // Recorded before raising, so that the test can count the attempt although the function never
    // returns.
    g_calls.push_back({nullptr, action, L"", true, TRUE});
    RaiseException(0x80000100, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return TRUE;
}

BOOL WINAPI FaultingInvoke(HWND, UINT action, LPCWSTR, LPCWSTR, BOOL)
{
    g_calls.push_back({nullptr, action, L"", true, TRUE});
    // The volatile read must really be performed; otherwise the compiler could drop it and no
    // access violation would occur.
    volatile int* nowhere = nullptr;
    return *nowhere;
}

TEST_F(CQueueWindow, ShellCommandThatRaisesTellsTheUserInsteadOfEndingTheProgram)
{
    const CShellPrinter::InvokeFunction raising[] = {&UnimplementedInvoke, &FaultingInvoke};
    CShellPrinter::SetNoticeFunction(&RecordingNotice);
    for (CShellPrinter::InvokeFunction invoke : raising) {
        g_calls.clear();
        g_notices.clear();
        CShellPrinter::SetInvokeFunction(invoke);
        EXPECT_FALSE(CShellPrinter().OpenQueueWindow(nullptr, JovSim::kPrinterNameTwo));
        // A raise differs from the answer FALSE, which would have led to a second call.
        EXPECT_EQ(1u, g_calls.size()) << "tried again after the shell raised";
        EXPECT_EQ(std::vector<std::wstring>{JovSim::kPrinterNameTwo}, g_notices);
    }
    // A shell that answers tells the user nothing more.
    g_notices.clear();
    // g_calls still holds the last call of the loop, so the answers start at the second entry;
    // with both FALSE this makes no difference.
    g_answers[0] = g_answers[1] = FALSE;
    CShellPrinter::SetInvokeFunction(&RecordingInvoke);
    EXPECT_FALSE(CShellPrinter().OpenQueueWindow(nullptr, JovSim::kPrinterNameTwo));
    EXPECT_TRUE(g_notices.empty());
}

TEST_F(CQueueWindow, TheShellOfThisSystemOpensTheQueueOrTheUserIsTold)
{
    CShellPrinter::SetInvokeFunction(nullptr);
    CShellPrinter::SetNoticeFunction(&RecordingNotice);
    g_notices.clear();
    const BOOL opened = CShellPrinter().OpenQueueWindow(nullptr, JovSim::kPrinterNameTwo);
    // Ties the two outcomes together: an opened queue gives no notice, a failed one exactly one.
    EXPECT_EQ(opened ? 0u : 1u, g_notices.size());
    // Wine's shell has the command only as a stub that raises.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) { EXPECT_FALSE(opened); }
}

// A shell stand-in that opens the queue of a printer the spooler knows
// (Wine's shell has no printer commands).
std::vector<UINT> g_spoolerActions;

// Opening a printer handle stands for opening the queue, whatever the action is. An unknown name
// therefore fails for both actions.
BOOL WINAPI SpoolerInvoke(HWND, UINT action, LPCWSTR printer, LPCWSTR, BOOL)
{
    g_spoolerActions.push_back(action);
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &handle, nullptr)) return FALSE;
    ClosePrinter(handle);
    return TRUE;
}

// This test has no fixture, so it puts the invoke function back itself. The skip comes before the
// function is set, and the checks do not end the test early, so the last line is reached.
TEST(QueueWindowSpooler, InstalledPrinterOpensAtOnceAnUnknownOneIsTriedTwice)
{
    if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "simulated driver not installed";
    CShellPrinter::SetInvokeFunction(&SpoolerInvoke);
    CShellPrinter shell;
    g_spoolerActions.clear();
    EXPECT_TRUE(shell.OpenQueueWindow(nullptr, JovSim::kPrinterNameTwo));
    EXPECT_EQ(std::vector<UINT>{PRINTACTION_OPEN}, g_spoolerActions);

    g_spoolerActions.clear();
    EXPECT_FALSE(shell.OpenQueueWindow(nullptr, L"JOV Sim No Such Printer"));
    // The order counts too: the network action may come only after the plain one has failed.
    EXPECT_EQ((std::vector<UINT>{PRINTACTION_OPEN, PRINTACTION_OPENNETPRN}), g_spoolerActions);
    CShellPrinter::SetInvokeFunction(nullptr);
}

} // namespace
