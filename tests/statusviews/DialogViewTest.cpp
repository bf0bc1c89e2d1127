// The composite view in the status dialog: the forms, their stacked bands,
// caption and system menu, the button types of a status, the tips switch
// and its registry value, the job percentage of a minimised window, and
// the ink tank band's say in re-layouts.
#include "ViewTestEnv.h"

#include "MonitorState.h"
#include "RegistryKey.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace views;

namespace {

// Drives the composite view through a real dialog window and compares what it reports with what
// Windows shows: control positions, styles, system menu, captions and client height. Most layout
// tests end in ExpectStacked, which recomputes the stack from the band sizes. The tips choice is
// stored under the user key and changes the height of the progress form, so that key is deleted
// before and after each test to keep the tests independent. The last test swaps in a fake ink tank
// band to control when its height changes.
class DialogViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey);
        PrepareMonitorState(2);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey); }
};

// The visible bands lie one under the other from the top of the client
// area, each holding its controls, and the window is as tall as they are.
void ExpectStacked(CStatusDialog& dialog)
{
    CDialogView& view = dialog.View();
    // One control per view, in the index order of GetView. A 0 skips the control check, but that
    // band's origin and height still count in the stack.
    const int probe[CDialogView::ViewCount] = {IDC_MSG_MESSAGE, IDC_PRG_DOCUMENT, IDC_SUPPORT_BTN, 0,
                                               IDC_MT_TANK1,    IDOK,             IDC_TIP_BTN};
    // y runs in the coordinates of the band origins, which include the frame, so the first band
    // starts at FrameY() and not at 0.
    int y = FrameY();
    for (int i = 0; i < CDialogView::ViewCount; ++i) {
        CMonitorView* band = view.GetView(i);
        // A hidden band adds no height: the next visible one is expected at the same y.
        if (!band->IsVisible()) continue;
        int width = 0, height = 0;
        band->GetSize(&width, &height);
        EXPECT_EQ(band->GetOriginY(), y) << "view " << i;
        EXPECT_EQ(band->GetOriginX(), GetSystemMetrics(SM_CYDLGFRAME)) << "view " << i;
        if (probe[i]) {
            RECT r = dialog.ItemRect(probe[i]);
            EXPECT_GE(r.top + FrameY(), y) << "control " << probe[i] << " inside view " << i;
            EXPECT_LT(r.top + FrameY(), y + height) << "control " << probe[i] << " inside view " << i;
        }
        y += height;
    }
    // With a FrameY() of 30 and bands of 100 and 50, the origins are 30 and 130, y ends at 180 and
    // the client area must be 150 high.
    EXPECT_EQ(dialog.ClientHeight(), y - FrameY());
    RECT window = {};
    GetWindowRect(dialog.Window(), &window);
    // GetHeight is the outer height of the window with its frame, unlike ClientHeight above.
    EXPECT_EQ(view.GetHeight(), window.bottom - window.top);
}

bool MenuGrayed(HWND window, UINT command)
{
    // FALSE gets the window's own menu as it stands; TRUE would reset it and lose the grayed
    // state. For a command that is not in the menu GetMenuState returns -1, which has both bits
    // set, so it counts as grayed.
    UINT state = GetMenuState(GetSystemMenu(window, FALSE), command, MF_BYCOMMAND);
    return (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

} // namespace

TEST_F(DialogViewTest, EachFormShowsItsBandsStackedWithCaptionAndMenu)
{
    struct Case {
        int type;
        bool message, progress, maintenance, buttons, tips;
        bool minimizeBox;
        const wchar_t* caption;
    };
    // Types 3 and 4 show the same bands. They differ in the caption, in the enabled state and in
    // whether the window itself is shown.
    const Case cases[] = {
        {1, true, false, true, true, false, false, L"JOV Sim Status Monitor : JOV Sim Printer"},
        {2, true, false, true, true, false, false, L"JOV Sim Status Monitor : JOV Sim Printer"},
        {3, false, true, false, false, true, true, L"JOV Sim Printer - FILE:"},
        {4, false, true, false, false, true, true, L"JOV Sim Status Monitor : JOV Sim Printer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CStatusDialog dialog;
        dialog.OpenIn(c.type);
        CDialogView& view = dialog.View();
        EXPECT_EQ(view.GetDialogType(), c.type);
        EXPECT_EQ(view.GetMessageView().IsVisible() != 0, c.message);
        EXPECT_EQ(dialog.Visible(IDC_MSG_MESSAGE), c.message);
        EXPECT_EQ(view.GetProgressView().IsVisible() != 0, c.progress);
        // Expected true for type 4 as well, whose window is hidden, so Visible has to report the
        // control's own state and not that of its parents.
        EXPECT_EQ(dialog.Visible(IDC_PRG_BAR), c.progress);
        EXPECT_EQ(dialog.Visible(IDC_MT_TANK1), c.maintenance);
        EXPECT_EQ(dialog.Visible(IDOK), c.buttons);
        EXPECT_EQ(dialog.Visible(IDC_TIP_BTN), c.tips);
        EXPECT_TRUE(view.GetSupportView().IsVisible());
        EXPECT_EQ(dialog.Enabled(IDC_PRG_BAR), c.type == 3) << "the hidden progress form is disabled";
        EXPECT_EQ(dialog.Caption(), c.caption);
        EXPECT_EQ((GetWindowLongPtrW(dialog.Window(), GWL_STYLE) & WS_MINIMIZEBOX) != 0, c.minimizeBox);
        EXPECT_EQ(MenuGrayed(dialog.Window(), SC_MINIMIZE), !c.minimizeBox);
        EXPECT_EQ(MenuGrayed(dialog.Window(), SC_CLOSE), c.type >= 3);
        EXPECT_EQ(IsWindowVisible(dialog.Window()) != FALSE, c.type != 4);
        ExpectStacked(dialog);
    }
}

TEST_F(DialogViewTest, SwitchingFormsBackAndForthKeepsEveryControlInPlace)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    const int ids[] = {IDC_MSG_MESSAGE, IDC_MSG_SUBMESSAGE, IDC_SUPPORT_BTN, IDC_MT_TANK1, IDOK, IDC_SUB_BTN};
    std::vector<RECT> first;
    for (int id : ids) first.push_back(dialog.ItemRect(id));
    const int height = dialog.ClientHeight();
    // The walk passes through every other form and ends in type 1 again, so the positions can be
    // compared with the recorded ones. A band moved by a wrong offset would show up as drift.
    for (int type : {3, 2, 4, 3, 1}) dialog.View().ChangeDialogType(type);
    for (size_t i = 0; i < first.size(); ++i) {
        RECT now = dialog.ItemRect(ids[i]);
        EXPECT_EQ(now.left, first[i].left) << ids[i];
        EXPECT_EQ(now.top, first[i].top) << ids[i];
    }
    EXPECT_EQ(dialog.ClientHeight(), height);
    ExpectStacked(dialog);
}

TEST_F(DialogViewTest, TheSameFormAgainChangesNothingUnlessTheInkTanksWereToggled)
{
    CStatusDialog dialog;
    ASSERT_EQ(dialog.Open(), 1);
    dialog.View().SetInkTankViewCtrl(1);
    dialog.View().ShowWindow(SW_SHOW);
    dialog.View().ChangeDialogType(3);
    EXPECT_FALSE(dialog.View().GetInkTankView().IsVisible()) << "with the switch the tanks start hidden";
    const int height = dialog.ClientHeight();

    // Shrink the window by hand: a second switch to the same form does not
    // lay it out again.
    RECT window = {};
    GetWindowRect(dialog.Window(), &window);
    SetWindowPos(dialog.Window(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top - 20,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(dialog.View().ChangeDialogType(3), 3);
    EXPECT_EQ(dialog.ClientHeight(), height - 20);

    dialog.View().ToggleInkTankView();
    EXPECT_EQ(dialog.View().ChangeDialogType(3), 3);
    EXPECT_TRUE(dialog.View().GetInkTankView().IsVisible());
    int width = 0, inkHeight = 0;
    dialog.View().GetInkTankView().GetSize(&width, &inkHeight);
    EXPECT_GT(inkHeight, 0);
    // The new layout also undoes the manual shrinking: the ink band is added to the full height,
    // not to height - 20.
    EXPECT_EQ(dialog.ClientHeight(), height + inkHeight);
    ExpectStacked(dialog);
}

TEST_F(DialogViewTest, ButtonTypesOfTheStatusFollowTheForm)
{
    struct Case {
        int type;
        int mainType, subType, printServer;
        const wchar_t* mainCaption;  // null: hidden
        const wchar_t* subCaption;   // null: hidden
        bool closeEnabled;
    };
    // The caption depends on more than the type: 1601 is Stop in form 1 but OK in form 2, and 1606
    // in form 2 is Cancel, or OK with a print server path. Close is enabled in just the rows whose
    // main caption is OK; a hidden main button leaves it grayed.
    const Case cases[] = {
        {1, 1601, 0, 0, L"Stop", nullptr, false},
        {2, 1601, 0, 0, L"OK", nullptr, true},
        {2, 1612, 1616, 0, L"OK", nullptr, true},
        {1, 1612, 1616, 0, L"Stop/Reset", L"Print", false},
        {2, 1606, 0, 0, L"Cancel", nullptr, false},
        {2, 1606, 0, 1, L"OK", nullptr, true},
        {1, 1606, 1614, 1, L"Stop", L"Cancel Offline", false},
        {1, 1600, 1607, 0, L"OK", nullptr, true},  // a type without a caption string
        {1, 0, 1605, 0, nullptr, L"Eject Paper", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.mainType << " " << c.subType);
        CStatusDialog dialog;
        dialog.OpenIn(c.type);
        StatusSpec spec;
        spec.row.mainButton = c.mainType;
        spec.row.subButton = c.subType;
        spec.printServerPath = c.printServer;
        CPrinterStatus status = MakeStatus(spec);
        CProgressInfo none;
        dialog.View().SetViewStatus(&status, &none);
        EXPECT_EQ(dialog.Visible(IDOK), c.mainCaption != nullptr);
        EXPECT_EQ(dialog.Enabled(IDOK), c.mainCaption != nullptr);
        // A null caption stands for a hidden button and must not be compared as a string.
        if (c.mainCaption) {
            EXPECT_EQ(dialog.Text(IDOK), c.mainCaption);
        }
        EXPECT_EQ(dialog.Visible(IDC_SUB_BTN), c.subCaption != nullptr);
        if (c.subCaption) {
            EXPECT_EQ(dialog.Text(IDC_SUB_BTN), c.subCaption);
        }
        EXPECT_EQ(!MenuGrayed(dialog.Window(), SC_CLOSE), c.closeEnabled);
    }
}

TEST_F(DialogViewTest, StopInThePopUpBecomesOkWhenTheWindowTurnsDetailed)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    StatusSpec spec;
    spec.row.mainButton = 1601;
    CPrinterStatus status = MakeStatus(spec);
    CProgressInfo none;
    dialog.View().SetViewStatus(&status, &none);
    EXPECT_EQ(dialog.Text(IDOK), L"Stop");
    // No new status is sent after this switch, so the change of form alone has to convert the
    // button.
    dialog.View().ChangeDialogType(2);
    EXPECT_EQ(dialog.Text(IDOK), L"OK");
    // The stored type changes from 1601 to 1600, not just the caption.
    EXPECT_EQ(dialog.View().GetMainButtonType(), 1600);
    EXPECT_FALSE(MenuGrayed(dialog.Window(), SC_CLOSE));
}

TEST_F(DialogViewTest, TipsOffShrinksTheWindowAndTheChoiceIsKept)
{
    int fullHeight = 0, collapsedHeight = 0;
    {
        CStatusDialog dialog;
        dialog.OpenIn(3);
        fullHeight = dialog.ClientHeight();
        EXPECT_TRUE(dialog.Visible(IDC_TIP_TEXT));
        // The new height is read straight after this call: the switch lays the window out itself,
        // without a ChangeDialogType.
        dialog.View().SetDisplayTips(0);
        collapsedHeight = dialog.ClientHeight();
        EXPECT_LT(collapsedHeight, fullHeight);
        EXPECT_FALSE(dialog.Visible(IDC_TIP_TEXT));
        EXPECT_FALSE(dialog.Visible(IDC_TIP_HELP_BTN));
        EXPECT_TRUE(dialog.Visible(IDC_TIP_BTN)) << "the switch itself stays";
        EXPECT_TRUE(dialog.Visible(IDC_PRNSTOP_BTN)) << "the job buttons share the switch's row";
        ExpectStacked(dialog);
        // The collapsed band ends where the tip text begins.
        int width = 0, tipHeight = 0;
        dialog.View().GetTipView().GetSize(&width, &tipHeight);
        EXPECT_EQ(dialog.View().GetTipView().GetOriginY() + tipHeight, dialog.ItemRect(IDC_TIP_TEXT).top + FrameY());
    }
    // The first dialog has been destroyed by now, so the value read here has outlived it.
    CRegistryKey key(HKEY_CURRENT_USER, kUserKey, 0, KEY_READ);
    ASSERT_TRUE(key.IsOpen());
    // The default of 7 is neither on nor off, so a value that was never written fails the check.
    EXPECT_EQ(key.GetDword(L"DisplayTips", 7), 0u);

    CStatusDialog again;
    again.OpenIn(3);
    // The new dialog has to start collapsed before SetDisplayTips is called on it.
    EXPECT_EQ(again.View().GetTipView().IsTipsOn(), 0);
    EXPECT_EQ(again.ClientHeight(), collapsedHeight);
    again.View().SetDisplayTips(1);
    EXPECT_EQ(again.ClientHeight(), fullHeight);
    EXPECT_EQ(key.GetDword(L"DisplayTips", 7), 1u);
}

TEST_F(DialogViewTest, MinimisedProgressWindowShowsTheJobPercentageUntilRestored)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    ShowWindow(dialog.Window(), SW_MINIMIZE);
    kit::PumpPending();
    ASSERT_TRUE(IsIconic(dialog.Window()));
    ProgressJobInfo job = MakeJob(12, L"report.txt");
    // 30 of 120 gives 30 * 100 / 120 = 25 per cent in the caption.
    job.dwProgress[0] = 30;
    job.dwProgress[1] = 120;
    CProgressInfo snapshot = Snapshot(job);
    CPrinterStatus status = MakeStatus(StatusSpec());
    dialog.View().SetViewStatus(&status, &snapshot);
    EXPECT_EQ(dialog.Caption(), L"(25%) JOV Sim Printer - FILE:");

    job.dwProgress[1] = 0;  // no known total: the caption stays
    snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    EXPECT_EQ(dialog.Caption(), L"(25%) JOV Sim Printer - FILE:");

    ShowWindow(dialog.Window(), SW_RESTORE);
    // The caption is put back in response to the restore, so pending messages are handled before
    // it is read.
    kit::PumpPending();
    EXPECT_EQ(dialog.Caption(), L"JOV Sim Printer - FILE:");
}

TEST_F(DialogViewTest, JobButtonRequestsChangeOnlyTheEnabledState)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    // Without this the checks after the disabling could pass on a button that had never been
    // enabled.
    ASSERT_TRUE(dialog.Enabled(IDC_PRNSTOP_BTN));
    dialog.View().EnableCancelButtons(0);
    dialog.View().EnablePauseButton(0);
    EXPECT_FALSE(dialog.Enabled(IDC_PRNSTOP_BTN));
    EXPECT_FALSE(dialog.Enabled(IDC_PRNPAUSE_BTN));
    EXPECT_TRUE(dialog.Visible(IDC_PRNSTOP_BTN));
    EXPECT_TRUE(dialog.Visible(IDC_PRNPAUSE_BTN));
    dialog.View().EnableCancelButtons(1);
    dialog.View().EnablePauseButton(1);
    EXPECT_TRUE(dialog.Enabled(IDC_PRNSTOP_BTN));
    EXPECT_TRUE(dialog.Enabled(IDC_PRNPAUSE_BTN));

    // The main and sub buttons keep what the status gave them.
    CStatusDialog popup;
    // The progress form hides IDOK, so this part needs a second dialog in form 1.
    popup.OpenIn(1);
    popup.View().EnableButtons(0);
    EXPECT_TRUE(popup.Enabled(IDOK));
}

TEST_F(DialogViewTest, ATemplateWithoutTheBandMarkersIsRefused)
{
    CStatusDialog dialog(IDD_VERSION);
    EXPECT_EQ(dialog.Open(), 0);
}

namespace {

// An ink tank band whose non-genuine text comes and goes on request.
class CFakeInkTankView : public CInkTankViewBase {
public:
    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override
    {
        CMonitorView::Initialize(dialog, module, context);
        // Open should fail in the same way as here when a template lacks its markers: 0 means
        // refused, 1 accepted.
        return SetBandFromMarkers(385, 381) ? 1 : 0;
    }
    void GetSize(int* width, int* height) override
    {
        BandSize(width, height);
        // The caller may pass a null height. The extra 40 lasts as long as the flag is set, so the
        // band's size changes without a Move or a new form.
        if (height && group) *height += 40;
    }
    void Move(int x, int y) override { MoveBand(x, y, nullptr, 0); }
    int SetViewStatus(const CPrinterStatus*, const CProgressInfo*) override { return 1; }
    int SetForm(int) override { return 0; }
    int TakeGroupChange() override
    {
        // Returns the flag as it was at the last call and remembers the present one. After a text
        // appears the first call gives 0 while GetGroupFlag gives 1; the next call gives 1, and
        // the two agree again.
        int previous = taken;
        taken = group;
        return previous;
    }
    int GetGroupFlag() const override { return group; }
    int SetInkNonGenuineStr(const StatusBuff* record) override
    {
        int now = record && record->logoCheckResult == 1 ? 1 : 0;
        // 1 means the text appeared, 0 it stays, -1 it was removed and -2 there was none before
        // either. A record with 1, the same again, then null twice gives 1, 0, -1, -2. The result
        // needs the old flag, so group is updated only afterwards.
        int result = now ? (group ? 0 : 1) : (group ? -1 : -2);
        group = now;
        return result;
    }
    int group = 0;
    int taken = 0;
};

} // namespace

TEST_F(DialogViewTest, ANonGenuineTextThatComesAndGoesLaysTheWindowOutAgain)
{
    CStatusDialog dialog(102, new CFakeInkTankView());
    dialog.OpenIn(2);
    const int height = dialog.ClientHeight();
    CProgressInfo none;
    StatusSpec spec;
    spec.record.logoCheckResult = 1;
    CPrinterStatus nonGenuine = MakeStatus(spec);
    dialog.View().SetViewStatus(&nonGenuine, &none);
    // The 40 is what the fake adds in GetSize. No form switch is asked for, so the status alone
    // must trigger the layout.
    EXPECT_EQ(dialog.ClientHeight(), height + 40);
    ExpectStacked(dialog);
    // The fake takes only the exact value 1 as non-genuine, so this clears the flag and the window
    // must return to its first height.
    spec.record.logoCheckResult = 0xFFFFFFFFu;
    CPrinterStatus genuine = MakeStatus(spec);
    dialog.View().SetViewStatus(&genuine, &none);
    EXPECT_EQ(dialog.ClientHeight(), height);
    ExpectStacked(dialog);
}
