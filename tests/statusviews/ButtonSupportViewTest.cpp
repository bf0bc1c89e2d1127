// The button band's buy button (drawn in its colour) and the support band:
// the support button by the .HTM and target flags, the ink tank button of
// the progress form.
#include "ViewTestEnv.h"

#include "ResIds.h"

#include <gtest/gtest.h>

using namespace views;

namespace {

// Opens a status dialog for each case, sets flags on its view before the window is shown, switches
// the form with ChangeDialogType and then reads the controls themselves: shown, enabled, text,
// position and pixels. The settings are made once per dialog, so the later form switches also
// check that a setting outlives a change of form. The monitor state is prepared anew before each
// test.
class ButtonSupportViewTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareMonitorState(1); }
};

const COLORREF kBuyFace = RGB(0xFF, 0xCC, 0x00);

} // namespace

TEST_F(ButtonSupportViewTest, SupportButtonNeedsATargetToShowAndHtmlToWork)
{
    struct Case {
        int htm, found;
        bool visible, enabled;
    };
    // The two flags act apart: found decides whether the button shows, htm whether it is enabled.
    // So {1, 0} expects a hidden button that is still enabled.
    const Case cases[] = {{1, 1, true, true}, {0, 1, true, false}, {1, 0, false, true}, {0, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.htm << c.found);
        CStatusDialog dialog;
        ASSERT_EQ(dialog.Open(), 1);
        dialog.View().SetSupportButton(c.htm, c.found);
        dialog.View().ShowWindow(SW_SHOW);
        dialog.View().ChangeDialogType(1);
        EXPECT_EQ(dialog.Visible(IDC_SUPPORT_BTN), c.visible);
        EXPECT_EQ(dialog.Enabled(IDC_SUPPORT_BTN), c.enabled);
        // Type 4 has to disable the button even for {1, 1}, which was enabled in type 1 a moment
        // before.
        dialog.View().ChangeDialogType(4);
        EXPECT_FALSE(dialog.Enabled(IDC_SUPPORT_BTN)) << "off in the hidden progress form";
    }
}

TEST_F(ButtonSupportViewTest, InkTankButtonOnlyInTheProgressFormWithTheModelSwitch)
{
    for (int inkTankViewCtrl : {0, 1}) {
        SCOPED_TRACE(inkTankViewCtrl);
        CStatusDialog dialog;
        ASSERT_EQ(dialog.Open(), 1);
        dialog.View().SetInkTankViewCtrl(inkTankViewCtrl);
        dialog.View().ShowWindow(SW_SHOW);
        dialog.View().ChangeDialogType(1);
        EXPECT_FALSE(dialog.Visible(IDC_INKTANK_VIEW_BTN));
        dialog.View().ChangeDialogType(3);
        EXPECT_EQ(dialog.Visible(IDC_INKTANK_VIEW_BTN), inkTankViewCtrl == 1);
        if (!inkTankViewCtrl) continue;
        EXPECT_EQ(dialog.Text(IDC_INKTANK_VIEW_BTN), L"Show Ink Levels");
        EXPECT_FALSE(dialog.View().GetInkTankView().IsVisible());
        // It sits in its band wherever the band goes.
        CSupportView& support = dialog.View().GetSupportView();
        int width = 0, height = 0;
        support.GetSize(&width, &height);
        // ItemRect is relative to the client area while the band origins include the window frame,
        // hence the added FrameY().
        const int top = dialog.ItemRect(IDC_INKTANK_VIEW_BTN).top + FrameY();
        EXPECT_GE(top, support.GetOriginY());
        EXPECT_LT(top, support.GetOriginY() + height);
        EXPECT_EQ(dialog.ItemRect(IDC_INKTANK_VIEW_BTN).top, dialog.ItemRect(IDC_SUPPORT_BTN).top);

        dialog.View().ToggleInkTankView();
        // Asking for type 3 again is normally ignored; the toggle before it is what makes this
        // call lay the form out.
        dialog.View().ChangeDialogType(3);
        EXPECT_EQ(dialog.Text(IDC_INKTANK_VIEW_BTN), L"Hide Ink Levels");
        EXPECT_TRUE(dialog.View().GetInkTankView().IsVisible());
    }
}

TEST_F(ButtonSupportViewTest, BuyButtonsAreDrawnInTheirColourOnlyWhenOrderingIsSupported)
{
    for (int supported : {0, 1}) {
        SCOPED_TRACE(supported);
        CStatusDialog dialog;
        ASSERT_EQ(dialog.Open(), 1);
        dialog.View().SetInkOrderSupported(supported);
        dialog.View().SetWhereToBuyText(L"Where to Buy");
        dialog.View().ShowWindow(SW_SHOW);
        dialog.View().ChangeDialogType(1);
        EXPECT_EQ(dialog.Visible(IDC_BTN_BUY), supported == 1);
        dialog.View().ChangeDialogType(3);
        EXPECT_EQ(dialog.Visible(IDC_PRG_BUY), supported == 1);
        if (!supported) continue;
        kit::CClientShot shot = kit::Redraw(dialog.Item(IDC_PRG_BUY));
        // The caption covers part of the face, so only a majority is asked for: a button of 80 by
        // 20 pixels has 1600 and needs more than 800 in the buy colour.
        EXPECT_GT(CountColour(shot, kBuyFace), shot.Width() * shot.Height() / 2);
        // A plain filled rectangle would pass the majority check, so at least one pixel must
        // differ.
        EXPECT_GT(shot.Width() * shot.Height() - CountColour(shot, kBuyFace), 0) << "with its text on it";
        dialog.View().ChangeDialogType(1);
        shot = kit::Redraw(dialog.Item(IDC_BTN_BUY));
        EXPECT_GT(CountColour(shot, kBuyFace), shot.Width() * shot.Height() / 2);
    }
}
