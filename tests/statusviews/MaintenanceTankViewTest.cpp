// The maintenance tank band: levels, state letters, full and failed tanks
// and the near-full warning (icons by their pixels, the red level text),
// and the tank count of the model.
#include "ViewTestEnv.h"

#include "ResIds.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace views;

namespace {

// Feeds made-up printer statuses to the maintenance tank band of a status dialog and checks what
// the band shows for them. TankStatus builds a raw record, MakeStatus turns it into a printer
// status, and SetViewStatus hands that to the views. The results are read from the view's own
// state, from the controls' text and visibility, and from pixels counted in a redrawn control. The
// tank count given to PrepareMonitorState must be in place before a dialog is opened, so tests for
// one tank or none set it again first.
class MaintenanceTankViewTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareMonitorState(2); }
};

// What one tank is expected to show. An icon of 0 means no mark, and nearFull is 1 in just those
// rows that expect icon 15110.
struct Tank {
    int icon;
    const wchar_t* level;
    bool levelShown;
    int nearFull;
};

// A record as the decoder makes it: the boxes that the reply reports from
// byte 203 on (two tanks: tank 2's box first, then tank 1's; one tank: its
// box alone), the others left at 0xFF.
StatusSpec TankStatus(int tank1, int tank2, int status, int error, std::initializer_list<int> warnings, int boxes = 2)
{
    // The 0xFF fill has to come before the boxes are stored, or it would wipe them. With one box
    // tank2 is ignored, and with none both are.
    StatusSpec spec;
    spec.record.printerStatus = static_cast<uint8_t>(status);
    spec.record.errorCode = static_cast<uint8_t>(error);
    spec.record.maintenanceBoxCount = static_cast<uint8_t>(boxes);
    for (uint8_t& box : spec.record.maintenanceBox) box = 0xFF;
    if (boxes == 1) {
        spec.record.maintenanceBox[0] = static_cast<uint8_t>(tank1);
    } else if (boxes >= 2) {
        // The order is reversed on purpose: TankStatus(40, 75, ...) stores 40 in box 1 and 75 in
        // box 0, and the band must still show 40% on tank 1.
        spec.record.maintenanceBox[1] = static_cast<uint8_t>(tank1);
        spec.record.maintenanceBox[0] = static_cast<uint8_t>(tank2);
    }
    for (int w : warnings) spec.record.warningCode[spec.record.warningCount++] = static_cast<uint8_t>(w);
    return spec;
}

// Counts the pixels that match the colour exactly, after a fresh redraw of the window.
int Colour(HWND window, COLORREF colour)
{
    return CountColour(kit::Redraw(window), colour);
}

const COLORREF kFullIcon = RGB(255, 64, 0);       // icon 15113
const COLORREF kNearFullIcon = RGB(100, 100, 100); // icon 15110

} // namespace

TEST_F(MaintenanceTankViewTest, EachTankShowsItsLevelOrItsState)
{
    struct Case {
        StatusSpec spec;
        Tank tank1, tank2;
    };
    // Code 0x22 marks the tank at 90 or 95, but not its neighbour at 10 or 100; code 0x20 marks
    // neither 50 nor 95. A tank at 100 gets icon 15113 in each error row here, but whether its
    // level stays depends on the error: 0x2E and 0x10 keep "100%", 0x2D and 0x22 hide it. The last
    // row pairs error 0x2D with status 4 and levels of 60 and 30, and expects plain levels.
    const Case cases[] = {
        {TankStatus(40, 75, 4, 0, {}), {0, L"40%", true, 0}, {0, L"75%", true, 0}},
        {TankStatus('i', 'n', 4, 0, {}), {0, L"", false, 0}, {15113, L"", false, 0}},
        {TankStatus('r', 200, 4, 0, {}), {15113, L"", false, 0}, {0, L"", false, 0}},
        {TankStatus(90, 10, 4, 0, {0x22}), {15110, L"90%", true, 1}, {0, L"10%", true, 0}},
        {TankStatus(50, 'w', 4, 0, {0x20}), {0, L"50%", true, 0}, {15113, L"", false, 0}},
        {TankStatus(100, 30, 0, 0x2E, {0x22}), {15113, L"100%", true, 0}, {0, L"30%", true, 0}},
        {TankStatus(100, 30, 0, 0x2D, {}), {15113, L"", false, 0}, {0, L"30%", true, 0}},
        {TankStatus(95, 100, 0, 0x22, {0x22}), {15110, L"95%", true, 1}, {15113, L"", false, 0}},
        {TankStatus(95, 100, 0, 0x10, {0x20}), {0, L"95%", true, 0}, {15113, L"100%", true, 0}},
        {TankStatus(60, 30, 4, 0x2D, {}), {0, L"60%", true, 0}, {0, L"30%", true, 0}},
    };
    CStatusDialog dialog;
    dialog.OpenIn(1);
    CMaintenanceTankView& view = dialog.View().GetMaintenanceTankView();
    CProgressInfo none;
    int row = 0;
    // One dialog takes all the rows in turn, so each status must also clear what the row before
    // left behind, such as tank 1's near-full mark before the row with level 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        CPrinterStatus status = MakeStatus(c.spec);
        dialog.View().SetViewStatus(&status, &none);
        EXPECT_TRUE(view.IsValid());
        EXPECT_TRUE(dialog.Enabled(IDC_MT_TANK1));
        // Index 0 stands for tank 1 here, in the level ids and in the view's calls, unlike the
        // order of the boxes in the record.
        const Tank* expected[2] = {&c.tank1, &c.tank2};
        const int levels[2] = {IDC_MT_TANK1_LEVEL, IDC_MT_TANK2_LEVEL};
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(t + 1);
            EXPECT_EQ(view.GetOverlay(t).iconId, expected[t]->icon);
            EXPECT_EQ(dialog.Text(levels[t]), expected[t]->level);
            EXPECT_EQ(dialog.Visible(levels[t]), expected[t]->levelShown);
            EXPECT_EQ(view.GetNearFull(t), expected[t]->nearFull);
        }
    }
}

TEST_F(MaintenanceTankViewTest, MarksAreDrawnOnTheTankAndANearlyFullLevelIsRed)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    CProgressInfo none;
    // Tank 1 at 90 is near full and tank 2 at 100 is full, so a single status brings out both
    // icons.
    CPrinterStatus nearFull = MakeStatus(TankStatus(90, 100, 0, 0x22, {0x22}));
    dialog.View().SetViewStatus(&nearFull, &none);
    EXPECT_GT(Colour(dialog.Item(IDC_MT_TANK1), kNearFullIcon), 200);
    EXPECT_EQ(Colour(dialog.Item(IDC_MT_TANK1), kFullIcon), 0);
    EXPECT_GT(Colour(dialog.Item(IDC_MT_TANK2), kFullIcon), 200);
    // The limit is low because smoothed letters have few pixels of the pure text colour.
    EXPECT_GT(Colour(dialog.Item(IDC_MT_TANK1_LEVEL), RGB(255, 0, 0)), 5) << "red level text";
    EXPECT_GT(Colour(dialog.Item(IDC_MT_TANK1_LEVEL), RGB(255, 255, 255)), 5) << "on white";

    // The same dialog now gets ordinary levels, which proves that the icons and the red text are
    // taken away again.
    CPrinterStatus normal = MakeStatus(TankStatus(40, 30, 4, 0, {}));
    dialog.View().SetViewStatus(&normal, &none);
    EXPECT_EQ(Colour(dialog.Item(IDC_MT_TANK1), kNearFullIcon), 0);
    EXPECT_EQ(Colour(dialog.Item(IDC_MT_TANK2), kFullIcon), 0);
    EXPECT_EQ(Colour(dialog.Item(IDC_MT_TANK1_LEVEL), RGB(255, 0, 0)), 0);
    EXPECT_GT(Colour(dialog.Item(IDC_MT_TANK1_LEVEL), GetSysColor(COLOR_BTNTEXT)), 5);
    EXPECT_GT(Colour(dialog.Item(IDC_MT_TANK1), RGB(120, 120, 120)), 200) << "the tank picture";
}

TEST_F(MaintenanceTankViewTest, ASingleTankIsTheFirstBoxOfTheReply)
{
    // The fixture has already set two tanks; this replaces that count before the dialog is opened.
    PrepareMonitorState(1);
    struct Case {
        StatusSpec spec;
        Tank tank;
        bool red;
    };
    // In the last row the letter outranks the warning: 'n' with code 0x22 gives icon 15113 and no
    // near-full state.
    const Case cases[] = {
        {TankStatus(40, 0, 4, 0, {}, 1), {0, L"40%", true, 0}, false},
        {TankStatus(90, 0, 4, 0, {0x22}, 1), {15110, L"90%", true, 1}, true},
        {TankStatus(100, 0, 0, 0x2E, {}, 1), {15113, L"100%", true, 0}, false},
        {TankStatus('n', 0, 4, 0, {0x22}, 1), {15113, L"", false, 0}, false},
    };
    CStatusDialog dialog;
    dialog.OpenIn(1);
    CMaintenanceTankView& view = dialog.View().GetMaintenanceTankView();
    CProgressInfo none;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        CPrinterStatus status = MakeStatus(c.spec);
        dialog.View().SetViewStatus(&status, &none);
        EXPECT_TRUE(view.IsValid());
        EXPECT_EQ(view.GetOverlay(0).iconId, c.tank.icon);
        EXPECT_EQ(dialog.Text(IDC_MT_TANK1_LEVEL), c.tank.level);
        EXPECT_EQ(dialog.Visible(IDC_MT_TANK1_LEVEL), c.tank.levelShown);
        EXPECT_EQ(view.GetNearFull(0), c.tank.nearFull);
        // A hidden level has no text to look at, so its colour is checked only when it is shown.
        if (c.tank.levelShown) {
            const int red = Colour(dialog.Item(IDC_MT_TANK1_LEVEL), RGB(255, 0, 0));
            if (c.red) {
                EXPECT_GT(red, 5) << "a nearly full tank's level is red";
            } else {
                EXPECT_EQ(red, 0);
            }
        }
    }
}

TEST_F(MaintenanceTankViewTest, TheModelsTankCountDecidesWhichControlsAreUsed)
{
    PrepareMonitorState(1);
    {
        // The inner block ends this dialog before the tank count changes to 0 for the next one.
        CStatusDialog dialog;
        dialog.OpenIn(1);
        EXPECT_FALSE(dialog.Visible(IDC_MT_TANK2));
        EXPECT_FALSE(dialog.Visible(IDC_MT_TANK2_LEVEL));
        CProgressInfo none;
        CPrinterStatus one = MakeStatus(TankStatus(40, 0, 4, 0, {}, 1));
        dialog.View().SetViewStatus(&one, &none);
        // The band is seen enabled first, so that the disabled state checked below must come from
        // the status with two tanks.
        EXPECT_TRUE(dialog.Enabled(IDC_MT_TANK1_LEVEL));
        EXPECT_EQ(dialog.Text(IDC_MT_TANK1_LEVEL), L"40%");
        CPrinterStatus two = MakeStatus(TankStatus(40, 30, 4, 0, {}, 2));
        dialog.View().SetViewStatus(&two, &none);
        EXPECT_FALSE(dialog.Enabled(IDC_MT_TANK1_LEVEL)) << "a status of another tank count disables the band";
        EXPECT_FALSE(dialog.Enabled(IDC_MT_LABEL));
        EXPECT_FALSE(dialog.View().GetMaintenanceTankView().IsValid());
        // A status that was never filled from a record must not turn the band on again.
        CPrinterStatus invalid;
        dialog.View().SetViewStatus(&invalid, &none);
        EXPECT_FALSE(dialog.Enabled(IDC_MT_TANK1));
    }
    // A model without maintenance tanks shows no band.
    PrepareMonitorState(0);
    CStatusDialog dialog;
    dialog.OpenIn(1);
    // The height starts at -1 so that the 0 expected below can only have come from GetSize.
    int width = 0, height = -1;
    dialog.View().GetMaintenanceTankView().GetSize(&width, &height);
    EXPECT_EQ(height, 0);
    CProgressInfo none;
    // The record reports no boxes either, so its count agrees with the model's, and the controls
    // must still stay hidden.
    CPrinterStatus none0 = MakeStatus(TankStatus(0, 0, 4, 0, {}, 0));
    dialog.View().SetViewStatus(&none0, &none);
    for (int id : {IDC_MT_LABEL, IDC_MT_TANK1, IDC_MT_TANK1_LEVEL}) EXPECT_FALSE(dialog.Visible(id)) << id;
}
