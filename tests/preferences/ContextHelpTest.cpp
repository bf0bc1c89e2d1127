// The help of the preferences: the topic each control and group box of
// both dialogs gives (F1 or the question-mark button, and the context menu
// with its one-item help menu), and the help button.
#include "JovEnvDlg.h"
#include "JovEnvDlg2.h"
#include "PrefTestEnv.h"

#include "MonitorState.h"
#include "RegTestHelpers.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

using namespace pref;

namespace {

std::wstring HelpFile()
{
    return CSimFixture::InstallFolder(1) + L"\\" + JovSim::kHelpFile;
}

std::wstring TopicAddress(int topic)
{
    wchar_t text[16];
    _snwprintf(text, 16, L"0X%04X", topic);
    return HelpFile() + L"::HTML\\" + text + L".htm>JovHH_Context";
}

void SendHelp(HWND dialog, int id)
{
    HWND item = id == 100 || id == 101 ? dialog : GetDlgItem(dialog, id);
    RECT rect = {};
    GetWindowRect(item, &rect);
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = item;
    info.MousePos = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// At a point of an item, as the dialog manager sends it for a click on a
// window that lets clicks through (group boxes): the dialog is the window.
void SendContextMenu(HWND dialog, HWND window, int id)
{
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    const LPARAM at = MAKELPARAM(rect.left + 2, rect.bottom - 2);
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), at);
}

const struct TopicCase {
    int id;
    int topic;
} kTopics[] = {
    {100, 0x3000},
    {220, 0x3005}, {200, 0x3005}, {201, 0x3005}, {202, 0x3005}, {203, 0x3005},
    {221, 0x3010}, {204, 0x3010}, {206, 0x3010}, {205, 0x3010}, {207, 0x3010}, {222, 0x3010}, {223, 0x3010},
    {208, 0x3015},
};

class ContextHelp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegTest::AddTestPrinter(kPrinter, JovSim::kDriverName); }
    static void TearDownTestSuite()
    {
        RegTest::DeleteTestPrinter(kPrinter);
        RegTest::ClearEntries();
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        RegTest::ClearEntries();
        ASSERT_FALSE(FreshEntry(kPrinter).empty());
    }
    template <class Dialog>
    int Run(CDialogScript& script)
    {
        GetMonitorState().GetBaseInfo().SetPrinterInformation(kPrinter, DriverName(1), JovSim::kPortName,
                                                              ModelId(1), nullptr, nullptr, nullptr);
        Dialog dialog(nullptr);
        dialog.SetPrinterInfo(kPrinter, DriverName(1), JovSim::kPortName, ModelId(1), ProfilePath(1).c_str(),
                              ResourcePath().c_str());
        dialog.LoadResourceDll();
        script.Arm();
        return static_cast<int>(dialog.DoModal());
    }
    CHelpRecorder help;
};

TEST_F(ContextHelp, EachControlGivesItsTopic)
{
    CDialogScript script(20000);
    script.Then([&](HWND dialog) {
        for (const TopicCase& c : kTopics) {
            SCOPED_TRACE(c.id);
            help.calls.clear();
            SendHelp(dialog, c.id);
            ASSERT_EQ(2u, help.calls.size());
            // The context window type first, then the topic in it.
            EXPECT_EQ(static_cast<UINT>(HH_SET_WIN_TYPE), help.calls[0].command);
            EXPECT_EQ(TopicAddress(c.topic), help.LastTopic());
        }
        // The buttons have no topic: the popup help with the whole table.
        help.calls.clear();
        SendHelp(dialog, IDOK);
        EXPECT_EQ(L"", help.LastTopic());
        ASSERT_EQ(1, help.Count('H', HH_TP_HELP_WM_HELP));
        EXPECT_EQ(DWORD(100), help.calls.back().table.at(0));
        EXPECT_EQ(DWORD(0x3000), help.calls.back().table.at(1));
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, Run<CJovEnvDlg>(script));
    EXPECT_FALSE(script.TimedOut());
}

TEST_F(ContextHelp, OrderingDialogAddsItsBoxes)
{
    const TopicCase extra[] = {{31036, 0x3020}, {31038, 0x3020}, {31037, 0x3025}, {101, 0x3000}, {208, 0x3015}};
    CDialogScript script(20000);
    script.Then([&](HWND dialog) {
        for (const TopicCase& c : extra) {
            SCOPED_TRACE(c.id);
            help.calls.clear();
            SendHelp(dialog, c.id);
            EXPECT_EQ(TopicAddress(c.topic), help.LastTopic());
        }
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, Run<CJovEnvDlg2>(script));
}

TEST_F(ContextHelp, ContextMenuShowsTheTopicOnlyWhenItsItemIsChosen)
{
    CDialogScript script(20000);
    script.Then([&](HWND dialog) {
        const struct {
            const char* what;
            bool onDialog; // the click reaches the dialog (group box, text)
            int id;
            int answer;    // the help menu's answer
            int topic;     // 0: none shown
        } cases[] = {
            {"list, chosen", false, 200, 243, 0x3005},
            {"list, dismissed", false, 200, 0, 0},
            {"selector", false, 205, 243, 0x3010},
            {"shared box", false, 208, 243, 0x3015},
            {"notification group", true, 220, 243, 0x3005},
            {"tray icon group", true, 221, 243, 0x3010},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            help.calls.clear();
            help.menuAnswer = c.answer;
            SendContextMenu(dialog, c.onDialog ? dialog : GetDlgItem(dialog, c.id), c.id);
            ASSERT_EQ(1, help.Count('M', 243));
            EXPECT_EQ(L"What's This?", help.calls.at(0).file);
            EXPECT_EQ(c.topic ? TopicAddress(c.topic) : std::wstring(), help.LastTopic());
        }
        // OK: the popup help of the table after the menu.
        help.calls.clear();
        help.menuAnswer = 243;
        SendContextMenu(dialog, GetDlgItem(dialog, IDOK), IDOK);
        EXPECT_EQ(1, help.Count('H', HH_TP_HELP_CONTEXTMENU));
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, Run<CJovEnvDlg>(script));
}

// The window type of the help file is read at start: its caption goes with
// every context topic. HH_GET_WIN_TYPE answers null while no help window is
// open, -1 when the file has no such type.
TEST_F(ContextHelp, ContextWindowTakesTheCaptionOfTheFilesWindowType)
{
    const struct {
        HWND result;
        const wchar_t* expected;
    } cases[] = {
        {nullptr, L"Sim Help Caption"},
        {reinterpret_cast<HWND>(-1), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.result);
        help.calls.clear();
        help.winTypeResult = c.result;
        help.winTypeCaption = L"Sim Help Caption";
        CDialogScript script(20000);
        script.Then([&](HWND dialog) {
            EXPECT_EQ(1, help.Count('H', HH_GET_WIN_TYPE));
            help.calls.clear();
            SendHelp(dialog, 200);
            ASSERT_FALSE(help.calls.empty());
            EXPECT_EQ(static_cast<UINT>(HH_SET_WIN_TYPE), help.calls[0].command);
            EXPECT_TRUE(help.calls[0].caption == c.expected);
            CDialogScript::Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, Run<CJovEnvDlg>(script));
    }
}

TEST_F(ContextHelp, HelpButtonOpensTheDialogsTopic)
{
    int initialized = -1;
    CDialogScript script;
    script.Then([&](HWND dialog) {
        initialized = help.Count('H', HH_INITIALIZE);
        help.calls.clear();
        CDialogScript::Click(dialog, CJovEnvDlg::ItemHelp);
        ASSERT_EQ(2u, help.calls.size());
        EXPECT_EQ(static_cast<UINT>(HH_SET_WIN_TYPE), help.calls[0].command);
        EXPECT_EQ(static_cast<UINT>(HH_HELP_CONTEXT), help.calls[1].command);
        EXPECT_EQ(HelpFile(), help.calls[1].file);
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, Run<CJovEnvDlg>(script));
    // HTML Help is set up with the dialog and closed with it.
    EXPECT_EQ(1, initialized);
    EXPECT_EQ(1, help.Count('H', HH_UNINITIALIZE));
}

} // namespace
