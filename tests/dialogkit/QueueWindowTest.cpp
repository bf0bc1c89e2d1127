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
BOOL g_answers[2] = {FALSE, FALSE};

BOOL WINAPI RecordingInvoke(HWND owner, UINT action, LPCWSTR printer, LPCWSTR parameter, BOOL modal)
{
    BOOL answer = g_calls.size() < 2 ? g_answers[g_calls.size()] : FALSE;
    g_calls.push_back({owner, action, printer ? printer : L"<null>", parameter == nullptr, modal});
    return answer;
}

class CQueueWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        CShellPrinter::SetInvokeFunction(&RecordingInvoke);
    }
    void TearDown() override { CShellPrinter::SetInvokeFunction(nullptr); }
};

TEST_F(CQueueWindow, NoPrinterNameOpensNothing)
{
    CShellPrinter shell;
    EXPECT_FALSE(shell.OpenQueueWindow(nullptr, nullptr));
    EXPECT_FALSE(shell.OpenQueueWindow(nullptr, L""));
    EXPECT_TRUE(g_calls.empty());
}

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
    HWND owner = GetDesktopWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        g_answers[0] = c.first;
        g_answers[1] = c.second;
        CShellPrinter shell;
        EXPECT_EQ(c.result, shell.OpenQueueWindow(owner, JovSim::kPrinterNameTwo));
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

// A shell stand-in that opens the queue of a printer the spooler knows
// (Wine's shell has no printer commands).
std::vector<UINT> g_spoolerActions;

BOOL WINAPI SpoolerInvoke(HWND, UINT action, LPCWSTR printer, LPCWSTR, BOOL)
{
    g_spoolerActions.push_back(action);
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &handle, nullptr)) return FALSE;
    ClosePrinter(handle);
    return TRUE;
}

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
    EXPECT_EQ((std::vector<UINT>{PRINTACTION_OPEN, PRINTACTION_OPENNETPRN}), g_spoolerActions);
    CShellPrinter::SetInvokeFunction(nullptr);
}

} // namespace
