// The progress band: the job's texts, remaining time, progress bar (by its
// pixels), the pause state with its blinking icon, and the job buttons.
#include "ViewTestEnv.h"

#include "ResIds.h"

#include <gtest/gtest.h>

using namespace views;

namespace {

// Drives the progress band with made-up print jobs and checks its texts, bar, pause state, buttons
// and animation. PrintingJob fills in a job, Snapshot turns it into the progress info that
// SetViewStatus takes along with a printer status, and the tests then read the controls or their
// pixels. After a job is edited it must go through Snapshot and SetViewStatus again before the
// band is checked. The band is tested in form 3; form 2 hides it, which the animation test relies
// on.
class ProgressViewTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareMonitorState(1); }
};

// A job on sheet 2 of 5 with progress 30 out of 120, so its bar should be a quarter full. Tests
// change single fields of it to reach other states.
ProgressJobInfo PrintingJob(DWORD id)
{
    ProgressJobInfo job = MakeJob(id, L"holiday photos.jpg");
    job.dwSheets[0] = 2;
    job.dwSheets[1] = 5;
    job.wPaperId[0] = 1;
    wcscpy(job.MediaType, L"Plain Paper");
    wcscpy(job.PaperSize, L"A4");
    job.dwProgress[0] = 30;
    job.dwProgress[1] = 120;
    return job;
}

// The filled part of the bar as a share of its filled and white pixels; other colours are left
// out. With 500 filled and 1500 white pixels it gives 0.25. The result is -1.0 when neither colour
// is found, so a bar that was not drawn can't pass for an empty one.
double BarShare(HWND bar)
{
    kit::CClientShot shot = kit::Redraw(bar);
    int filled = CountColour(shot, GetSysColor(COLOR_ACTIVECAPTION));
    int rest = CountColour(shot, RGB(255, 255, 255));
    return filled + rest ? static_cast<double>(filled) / (filled + rest) : -1.0;
}

} // namespace

TEST_F(ProgressViewTest, ShowsTheJobsTextsAndRemainingTime)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CPrinterStatus status = MakeStatus(StatusSpec());
    struct Case {
        int read;
        DWORD seconds;
        const wchar_t* text;
    };
    // Minutes are rounded down, so 125 seconds read as 2 minutes, and the change from seconds to
    // minutes comes at 60. In the last row bInfo104Read is 0: the 300 seconds must be ignored and
    // the text of the row before cleared.
    const Case cases[] = {
        {1, 125, L"About 2 minutes left"}, {1, 45, L"About 45 seconds left"}, {1, 60, L"About 1 minutes left"},
        {1, 0, L"About 0 seconds left"},   {0, 300, L""},
    };
    for (const Case& c : cases) {
        ProgressJobInfo job = PrintingJob(7);
        job.bInfo104Read = c.read;
        job.dwInfo104 = c.seconds;
        CProgressInfo snapshot = Snapshot(job);
        dialog.View().SetViewStatus(&status, &snapshot);
        EXPECT_EQ(dialog.Text(IDC_PRG_REMAINING), c.text) << c.seconds;
    }
    EXPECT_EQ(dialog.Text(IDC_PRG_DOCUMENT), L"holiday photos.jpg");
    EXPECT_EQ(dialog.Text(IDC_PRG_SHEETS), L"Sheet 2 of 5");
    EXPECT_EQ(dialog.Text(IDC_PRG_PAPER), L"Media Type : Plain Paper\r\nPaper Size : A4\r\n");

    // Without a job the last job stays on screen.
    CProgressInfo none;
    dialog.View().SetViewStatus(&status, &none);
    EXPECT_EQ(dialog.Text(IDC_PRG_SHEETS), L"Sheet 2 of 5");
}

TEST_F(ProgressViewTest, TheBarFillsInProportionAndStaysEmptyWithoutATotal)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CPrinterStatus status = MakeStatus(StatusSpec());
    ProgressJobInfo job = PrintingJob(7);
    CProgressInfo snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    // The bar fills in whole pixels, so the share is only near 30 / 120.
    EXPECT_NEAR(BarShare(dialog.Item(IDC_PRG_BAR)), 0.25, 0.05);

    // The done part is still 30 while the total is 0, so there is no ratio to show. Exactly 0.0
    // means that the bar was drawn and is all white.
    job.dwProgress[1] = 0;
    snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    EXPECT_EQ(BarShare(dialog.Item(IDC_PRG_BAR)), 0.0);
}

// The bar's white rest lies on the window's background: a frame around the
// bar shows the user where the job's progress ends, also while nothing is
// printed yet. Each edge of the frame has a line that is neither the
// window's colour beside it nor the empty bar's white.
TEST_F(ProgressViewTest, TheBarHasATrackTheUserCanSee)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CPrinterStatus status = MakeStatus(StatusSpec());
    ProgressJobInfo job = PrintingJob(7);
    // No progress leaves the whole bar white, the case in which its ends are hardest to see.
    job.dwProgress[0] = 0;
    CProgressInfo snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    // RDW_FRAME is needed because the bar's frame lies outside its client area and would not be
    // repainted otherwise.
    RedrawWindow(dialog.Window(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kit::PumpPending();
    const RECT outer = dialog.ItemRect(IDC_PRG_BAR);
    RECT inner = {};
    GetClientRect(dialog.Item(IDC_PRG_BAR), &inner);
    // Passing 2 points converts both corners of the rectangle, which puts it in the dialog's
    // coordinates like the outer one.
    MapWindowPoints(dialog.Item(IDC_PRG_BAR), dialog.Window(), reinterpret_cast<POINT*>(&inner), 2);
    const kit::CClientShot shot(dialog.Window());
    const int midX = (outer.left + outer.right) / 2;
    const int midY = (outer.top + outer.bottom) / 2;
    // Each edge: its pixels from the bar outwards (dx, dy a step), and how many.
    const struct {
        const char* edge;
        // The right and bottom of a RECT lie just outside it, so those edges start at the value
        // itself, while left and top start one pixel before it.
        POINT first;
        int dx, dy, width;
    } edges[] = {
        {"left", {inner.left - 1, midY}, -1, 0, inner.left - outer.left},
        {"right", {inner.right, midY}, 1, 0, outer.right - inner.right},
        {"top", {midX, inner.top - 1}, 0, -1, inner.top - outer.top},
        {"bottom", {midX, inner.bottom}, 0, 1, outer.bottom - inner.bottom},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.edge);
        // One step past the frame. With inner.left 12 and outer.left 10 the width is 2: the loop
        // looks at x = 11 and 10, and this pixel is at x = 9.
        const COLORREF beside = shot.At(e.first.x + e.dx * e.width, e.first.y + e.dy * e.width);
        bool seen = false;
        // A bar with no frame has a width of 0; the loop then does not run and the edge fails.
        for (int i = 0; i < e.width; ++i) {
            const COLORREF line = shot.At(e.first.x + e.dx * i, e.first.y + e.dy * i);
            seen = seen || (line != beside && line != RGB(255, 255, 255));
        }
        EXPECT_TRUE(seen) << "no line between the bar and the window (" << e.width << " pixels of frame)";
    }
}

TEST_F(ProgressViewTest, PausingShowsResumeAndABlinkingIconResumingRestoresPause)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CPrinterStatus status = MakeStatus(StatusSpec());
    ProgressJobInfo job = PrintingJob(7);
    CProgressInfo snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    EXPECT_EQ(dialog.Text(IDC_PRNPAUSE_BTN), L"Pause");

    // Samples one pixel of the printer picture 12 times, 100 ms apart, and counts how often it is
    // the icon's blue. Both counts start from zero at each call.
    auto blueSeen = [&](int* shown, int* hidden) {
        *shown = *hidden = 0;
        for (int i = 0; i < 12; ++i) {
            kit::PumpFor(100);
            kit::CClientShot shot = kit::Redraw(dialog.Item(IDC_PRG_PRINTER));
            if (shot.At(48, 16) == RGB(0, 0, 255))
                ++*shown;
            else
                ++*hidden;
        }
    };
    // Pause is switched off by itself while stop stays on, so the next status has to bring it
    // back.
    dialog.View().EnablePauseButton(0);
    job.dwJobStatus = 0x10;
    snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    EXPECT_EQ(dialog.Text(IDC_PRNPAUSE_BTN), L"Resume");
    EXPECT_TRUE(dialog.Enabled(IDC_PRNPAUSE_BTN)) << "the stop button is on, so pause comes on with it";
    int shown = 0, hidden = 0;
    blueSeen(&shown, &hidden);
    EXPECT_GT(shown, 0) << "the paused icon is drawn";
    EXPECT_GT(hidden, 0) << "and blinks";

    job.dwJobStatus = 0;
    snapshot = Snapshot(job);
    dialog.View().SetViewStatus(&status, &snapshot);
    EXPECT_EQ(dialog.Text(IDC_PRNPAUSE_BTN), L"Pause");
    blueSeen(&shown, &hidden);
    EXPECT_EQ(shown, 0);
}

TEST_F(ProgressViewTest, ANewJobTurnsTheJobButtonsOnAgain)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CPrinterStatus status = MakeStatus(StatusSpec());
    // The two jobs differ only in their id, 7 and 8, so the id is what tells the view that a new
    // job has begun.
    CProgressInfo first = Snapshot(PrintingJob(7));
    dialog.View().SetViewStatus(&status, &first);
    dialog.View().EnableCancelButtons(0);
    dialog.View().EnablePauseButton(0);
    // Sending job 7 again must not undo the two calls above.
    dialog.View().SetViewStatus(&status, &first);
    EXPECT_FALSE(dialog.Enabled(IDC_PRNSTOP_BTN)) << "the same job keeps them off";
    EXPECT_FALSE(dialog.Enabled(IDC_PRNPAUSE_BTN));
    CProgressInfo next = Snapshot(PrintingJob(8));
    dialog.View().SetViewStatus(&status, &next);
    EXPECT_TRUE(dialog.Enabled(IDC_PRNSTOP_BTN));
    EXPECT_TRUE(dialog.Enabled(IDC_PRNPAUSE_BTN));
}

// The printer picture's timer (killing it answers whether it ran; it is
// started again).
bool PictureTimerRuns(HWND picture)
{
    // KillTimer returns zero when the window has no timer with this id, which is the only way used
    // here to learn whether it runs.
    if (!KillTimer(picture, CAnimatedImage::TimerId)) return false;
    // Without the restart the check itself would stop the animation, and the later check that
    // hiding the band stops the timer would prove nothing.
    SetTimer(picture, CAnimatedImage::TimerId, CAnimatedImage::DefaultPeriod, nullptr);
    return true;
}

TEST_F(ProgressViewTest, ThePrinterAnimatesOnlyWhileTheBandIsShown)
{
    CStatusDialog dialog;
    dialog.OpenIn(2);
    const HWND picture = dialog.Item(IDC_PRG_PRINTER);
    ASSERT_FALSE(dialog.Visible(IDC_PRG_PRINTER)) << "the detailed form has no progress band";
    EXPECT_FALSE(PictureTimerRuns(picture)) << "a hidden picture does not tick";

    dialog.View().ChangeDialogType(3);
    ASSERT_TRUE(dialog.Visible(IDC_PRG_PRINTER));
    EXPECT_TRUE(PictureTimerRuns(picture));
    // Its frames follow one another as before.
    const UINT first = dialog.View().GetProgressView().GetPrinterPicture().GetBitmapId();
    // Sending the timer message directly moves the picture on by one frame without waiting for the
    // period to pass.
    SendMessageW(picture, WM_TIMER, CAnimatedImage::TimerId, 0);
    EXPECT_NE(dialog.View().GetProgressView().GetPrinterPicture().GetBitmapId(), first);

    dialog.View().ChangeDialogType(2);
    EXPECT_FALSE(PictureTimerRuns(picture));
}
