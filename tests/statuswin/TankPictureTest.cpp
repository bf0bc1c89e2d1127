// The maintenance tank's picture in a running status window, by its pixels
// on screen as the window left them (nothing here asks for a repaint): a
// printer that stops answering disables the band, and the picture must be
// there again once the printer answers, and show the full tank's mark on
// the whole picture.
#include "StatusWindowEnv.h"

#include "KitTestEnv.h"
#include "StatusWindowIds.h"
#include "ViewTestEnv.h"

#include <gtest/gtest.h>

using namespace swin;

namespace {

const COLORREF kTankColour = RGB(120, 120, 120);  // bitmap 460
const COLORREF kTankEdgeColour = RGB(40, 40, 40); // its frame
const COLORREF kFullMarkColour = RGB(255, 64, 0); // icon 15113

const char kTankReady[] = "tanks = 30\n";
const char kTankFull[] = "status = 0\nerror = 0x2E\ntanks = 100\n" JOV_TEST_EIGHT_INKS;

class TankPicture : public StatusWindowSuite {};

HWND TankItem(CDetail& w) { return GetDlgItem(w.GetHandle(), IDC_MT_TANK1); }

// The tank is enabled or disabled as asked and has no paint pending: what
// is on screen now is what the window drew.
bool Settled(CDetail& w, bool enabled)
{
    HWND tank = TankItem(w);
    return tank && (IsWindowEnabled(tank) != 0) == enabled && !GetUpdateRect(tank, nullptr, FALSE) &&
           !GetUpdateRect(w.GetHandle(), nullptr, FALSE);
}

int OnScreen(CDetail& w, COLORREF colour) { return views::CountColour(kit::CClientShot(TankItem(w)), colour); }

TEST_F(TankPicture, StaysDrawnThroughACommunicationFailureAndShowsTheFullMark)
{
    env.SetPrinter(Printer(std::string(kReady) + kTankReady));
    CDetail window;
    const int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) {
                 return StatusWindowTest::RealStatusNo(w) == 1 && StatusWindowTest::Text(w, IDC_MT_TANK1_LEVEL) == L"30%" &&
                        Settled(w, true);
             },
             [&](CDetail& w) {
                 EXPECT_GT(OnScreen(w, kTankColour), 1000) << "the tank of the ready printer";
                 env.SetPrinter(Printer(std::string(kReady) + kTankReady + "status-result = -1\n"));
             },
             "ready with its tank"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 21 && Settled(w, false); },
             [&](CDetail& w) {
                 EXPECT_GT(OnScreen(w, kTankColour), 1000) << "the disabled tank";
                 env.SetPrinter(Printer(std::string(kReady) + kTankReady));
             },
             "communication failure"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 1 && Settled(w, true); },
             [&](CDetail& w) {
                 EXPECT_GT(OnScreen(w, kTankColour), 1000) << "the tank after the printer answers again";
                 env.SetPrinter(Printer(std::string(kTankFull) + "status-result = -1\n"));
             },
             "ready again"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 21 && Settled(w, false); },
             [&](CDetail&) { env.SetPrinter(Printer(kTankFull)); }, "a second failure"},
            {[](CDetail& w) {
                 return w.GetDialogView().GetMaintenanceTankView().GetOverlay(0).iconId == 15113 && Settled(w, true);
             },
             [&](CDetail& w) {
                 EXPECT_GT(OnScreen(w, kFullMarkColour), 200) << "the full tank's mark";
                 EXPECT_GT(OnScreen(w, kTankColour), 500) << "the tank under the mark";
                 // The picture is drawn whole in its drawing size: the mark
                 // ends inside it and the tank's bottom edge is there.
                 const kit::CClientShot shot(TankItem(w));
                 EXPECT_EQ(73, shot.Width());
                 EXPECT_EQ(42, shot.Height());
                 int markOnLastColumn = 0, bottomEdge = 0;
                 for (int y = 0; y < shot.Height(); ++y)
                     if (shot.At(shot.Width() - 1, y) == kFullMarkColour) ++markOnLastColumn;
                 for (int x = 0; x < shot.Width(); ++x)
                     if (shot.At(x, shot.Height() - 1) == kTankEdgeColour) ++bottomEdge;
                 EXPECT_EQ(32 * 32, views::CountColour(shot, kFullMarkColour)) << "the whole mark, 32 x 32";
                 EXPECT_EQ(0, markOnLastColumn) << "the mark cut at the picture's right";
                 EXPECT_EQ(shot.Width(), bottomEdge) << "the tank's bottom edge";
             },
             "tank full"},
            Finish(),
        });
    EXPECT_EQ(IDABORT, result);
}

} // namespace
