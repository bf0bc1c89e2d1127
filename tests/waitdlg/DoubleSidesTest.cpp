// The double-sided printing wait dialog on a job of the simulated agent
// that waits for the paper to be turned over: what it shows (text,
// picture pixels, right-to-left text), where it opens, how it follows the
// hidden status window, and each way it ends.
#include <gtest/gtest.h>

#include "CDoubleSidesDlg.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "ProgressMeter.h"
#include "ResIds.h"
#include "WaitTestEnv.h"
#include "WideString.h"

#include <richedit.h>

using namespace waitdlg;

namespace {

// At most 511 characters are read, the same limit as in ResourceText, so the two stay comparable
// even for a longer text. The buffer starts empty, so a failed read gives an empty string.
std::wstring WindowText(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// An id the module does not have gives an empty string, not an error, so a caller comparing two
// texts has to rule out that both are empty.
std::wstring ResourceText(HINSTANCE module, UINT id)
{
    wchar_t text[512] = L"";
    LoadStringW(module, id, text, 512);
    return text;
}

class DoubleSides : public ::testing::Test {
protected:
    // Runs before each test, since the Hebrew test switches the resource module. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override
    {
        kit::UseResModule();
        ASSERT_NE(kit::ResModule(), nullptr);
    }
};

TEST_F(DoubleSides, WaitTypeTwoEndsAtOnceWithOneUnseenAndSaysItHasGone)
{
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x2)));
    CShowWatch watch;
    CDoubleSidesDlg dialog;
    dialog.SetForwardWindow(status.Handle());
    // The step never reports success, so this stepper is only a time limit: if Run hangs, it ends
    // the dialog with -5, which cannot be mistaken for the expected 1.
    CStepper guard([] { return false; }, 5000, [&] { dialog.End(-5); });
    EXPECT_EQ(1, dialog.Run(2, job.Meter(), 1, kPrinter, kJob));
    EXPECT_FALSE(guard.TimedOut());
    // The window exists although it was never shown. The handle is asserted first because the next
    // check looks it up in the watch.
    ASSERT_NE(nullptr, dialog.GetHandle());
    EXPECT_FALSE(watch.WasShown(dialog.GetHandle()));
    // A dialog that comes up sends its handle in lParam first and 0 when it goes. Here only the 0
    // may arrive.
    std::vector<Recorded> opened = status.Of(WM_DBSIDE_DIALOG);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(0, opened[0].lParam);
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

// One way to end the dialog and what must follow. Cancelling and the status window's message both
// make Run return 2, so only cancelReason tells them apart.
struct EndCase {
    const char* name;
    int action; // 0 continue button, 1 cancel button, 2 the status window's end message
    int result;
    DWORD cancelReason; // 0: the job is not cancelled
};

class DoubleSidesEnd : public DoubleSides, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DoubleSidesEnd, ShowsTheTextAndPictureUntilTheUserOrTheStatusWindowEndsIt)
{
    const EndCase& c = GetParam();
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));

    CDoubleSidesDlg dialog;
    dialog.SetForwardWindow(status.Handle());
    // Run blocks until the dialog ends, so the step stores what it sees in these locals and the
    // expectations read them afterwards.
    HWND announced = nullptr;
    bool visible = false, buttonsOffAfterPress = false;
    std::wstring text;
    COLORREF left = CLR_INVALID, right = CLR_INVALID;
    int pictureWidth = 0, pictureHeight = 0;
    // Becomes 1 once the ending action has been issued, so a further call of the step cannot press
    // or post a second time.
    int phase = 0;
    DWORD shownAt = 0;
    CStepper stepper(
        [&] {
            HWND hDlg = dialog.GetHandle();
            // A window handle alone is not enough: the step also waits for the first recorded
            // message, because element 0 is read below.
            if (!hDlg || status.Of(WM_DBSIDE_DIALOG).empty()) return false;
            if (phase == 0) {
                // Set on the first look only. Pixels are retried for less than 4000 ms, well
                // inside the stepper's 8000, so a wrong picture shows up as a colour mismatch and
                // not as a timeout.
                if (!shownAt) shownAt = GetTickCount();
                announced = reinterpret_cast<HWND>(status.Of(WM_DBSIDE_DIALOG)[0].lParam);
                visible = IsWindowVisible(hDlg) != 0;
                text = WindowText(GetDlgItem(hDlg, IDC_DBSIDE_TEXT));
                HWND picture = GetDlgItem(hDlg, IDC_DBSIDE_PICTURE);
                kit::CClientShot shot = kit::Redraw(picture);
                pictureWidth = shot.Width();
                pictureHeight = shot.Height();
                // Two points in the same row with different expected colours: a picture filled
                // with one colour cannot satisfy both.
                left = shot.At(20, 50);
                right = shot.At(400, 50);
                // A window just shown may not have reached the screen yet:
                // read again for a while before judging the pixels.
                if ((left != RGB(0, 150, 136) || right != RGB(250, 200, 40)) &&
                    GetTickCount() - shownAt < 4000)
                    return false;
                if (c.action == 2) {
                    // Posted, so the step finishes before the dialog handles the message and ends.
                    PostMessageW(hDlg, WM_DBSIDE_END, 0, 0);
                } else {
                    int id = c.action == 0 ? IDC_DBSIDE_CONTINUE : IDC_DBSIDE_CANCEL;
                    // Sent, not posted: the handler has run by the time the call returns, so the
                    // next statement sees the buttons as the press left them.
                    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
                    buttonsOffAfterPress = !IsWindowEnabled(GetDlgItem(hDlg, IDC_DBSIDE_CONTINUE)) &&
                                           !IsWindowEnabled(GetDlgItem(hDlg, IDC_DBSIDE_CANCEL));
                }
                phase = 1;
            }
            return true;
        },
        8000, [&] { dialog.End(-5); });

    EXPECT_EQ(c.result, dialog.Run(4, job.Meter(), 1, kPrinter, kJob));
    EXPECT_FALSE(stepper.TimedOut());
    EXPECT_EQ(dialog.GetHandle(), announced);
    EXPECT_TRUE(visible);
    EXPECT_EQ(ResourceText(kit::ResModule(), IDS_DBSIDE_TEXT), text);
    EXPECT_EQ(CDoubleSidesDlg::PictureWidth, pictureWidth);
    EXPECT_EQ(CDoubleSidesDlg::PictureHeight, pictureHeight);
    EXPECT_EQ(RGB(0, 150, 136), left);
    EXPECT_EQ(RGB(250, 200, 40), right);
    // With action 2 no button is pressed, so the flag keeps its initial false and says nothing.
    if (c.action != 2) {
        EXPECT_TRUE(buttonsOffAfterPress);
    }

    std::vector<Recorded> opened = status.Of(WM_DBSIDE_DIALOG);
    ASSERT_EQ(2u, opened.size()) << "up, then gone";
    EXPECT_EQ(0, opened[1].lParam);
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
    // Cancelling must set exactly one reason under 202 and one delete command under 201, both
    // compared as DwordHex text. The other two endings must leave 202 empty.
    std::vector<std::string> reasons = job.AgentSets(202);
    if (c.cancelReason) {
        ASSERT_EQ(1u, reasons.size());
        EXPECT_EQ(CAgentJournal::DwordHex(c.cancelReason), reasons[0]);
        EXPECT_EQ(std::vector<std::string>{CAgentJournal::DwordHex(QDM_COMMAND_DELETE)}, job.AgentSets(201));
    } else {
        EXPECT_TRUE(reasons.empty());
    }
}

// The lambda turns each name into the test's suffix, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleSidesEnd,
                         ::testing::Values(EndCase{"Continue", 0, 1, 0},
                                           EndCase{"CancelThenTheMeterReports", 1, 2, 0xFFFF0000},
                                           EndCase{"StatusWindowEndsIt", 2, 2, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(DoubleSides, OpensAtTheStatusWindowInsideTheScreenAndDragsTheHiddenStatusWindowAlong)
{
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    // SM_CYFULLSCREEN leaves out the caption of a maximized window, so it is added back: 1017 + 23
    // gives 1040 usable rows, for example.
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
    struct Place {
        int x, y;
        // The second place leaves only 20 by 10 pixels, so the dialog must be pushed back inside.
        // On a width of 1920, a dialog 500 wide asked to open at 1900 must have its left edge at
        // 1420.
        bool clamped;
    } places[] = {{100, 120, false}, {screenWidth - 20, screenHeight - 10, true}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.x);
        CStatusStandIn status(place.x, place.y, false);
        CWaitingJob job(status);
        ASSERT_TRUE(job.Start(WaitScript(0x4)));
        CDoubleSidesDlg dialog;
        dialog.SetForwardWindow(status.Handle());
        RECT opened = {};
        POINT movedOrigin = {}, statusAfterMove = {};
        CStepper stepper(
            [&] {
                HWND hDlg = dialog.GetHandle();
                if (!hDlg || status.Of(WM_DBSIDE_DIALOG).empty()) return false;
                GetWindowRect(hDlg, &opened);
                // The opening rectangle has to be taken before this move. SWP_NOSIZE makes the two
                // zeros for the size meaningless.
                SetWindowPos(hDlg, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                // Maps client point (0, 0) to the screen, so movedOrigin must start at zero. The
                // status window is expected at this point, inside the frame and caption, and not
                // at the window corner (30, 40).
                ClientToScreen(hDlg, &movedOrigin);
                RECT moved = {};
                // Read straight after the move, so the status window must have followed by the
                // time SetWindowPos returns.
                GetWindowRect(status.Handle(), &moved);
                statusAfterMove = POINT{moved.left, moved.top};
                PostMessageW(hDlg, WM_DBSIDE_END, 0, 0);
                return true;
            },
            8000, [&] { dialog.End(-5); });
        EXPECT_EQ(2, dialog.Run(4, job.Meter(), 1, kPrinter, kJob));
        EXPECT_FALSE(stepper.TimedOut());
        const int width = opened.right - opened.left, height = opened.bottom - opened.top;
        if (place.clamped) {
            EXPECT_EQ(screenWidth - width, opened.left);
            EXPECT_EQ(screenHeight - height, opened.top);
        } else {
            EXPECT_EQ(place.x, opened.left);
            EXPECT_EQ(place.y, opened.top);
        }
        EXPECT_EQ(movedOrigin.x, statusAfterMove.x);
        EXPECT_EQ(movedOrigin.y, statusAfterMove.y);
    }
}

TEST_F(DoubleSides, HebrewTextGoesIntoARightToLeftRichEditInPlaceOfTheTemplateControl)
{
    HINSTANCE rtl = LoadLibraryW(CSimFixture::BinFile(L"waitrtl.dll").c_str());
    ASSERT_NE(nullptr, rtl);
    GetMonitorState().SetResourceModule(rtl);
    SetStringResourceModule(rtl);

    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));
    CDoubleSidesDlg dialog;
    dialog.SetForwardWindow(status.Handle());
    bool templateHidden = false;
    HWND replacement = nullptr;
    LONG exStyle = 0;
    POINT place = {};
    std::wstring text;
    CStepper stepper(
        [&] {
            HWND hDlg = dialog.GetHandle();
            if (!hDlg || status.Of(WM_DBSIDE_DIALOG).empty()) return false;
            templateHidden = !IsWindowVisible(GetDlgItem(hDlg, IDC_DBSIDE_TEXT));
            replacement = GetDlgItem(hDlg, CDoubleSidesDlg::IdReplacementText);
            if (replacement) {
                exStyle = GetWindowLongW(replacement, GWL_EXSTYLE);
                RECT r = {};
                GetWindowRect(replacement, &r);
                place = POINT{r.left, r.top};
                // ReplacementTop is in the dialog's client coordinates, while GetWindowRect gives
                // screen coordinates.
                ScreenToClient(hDlg, &place);
                // The rich-edit window reads ANSI text: ask for UTF-16.
                wchar_t buffer[512] = L"";
                GETTEXTEX get = {};
                // The size is in bytes, not characters: 1024 for this buffer.
                get.cb = sizeof(buffer);
                get.codepage = 1200;
                SendMessageW(replacement, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                             reinterpret_cast<LPARAM>(buffer));
                text = buffer;
            }
            PostMessageW(hDlg, WM_DBSIDE_END, 0, 0);
            return true;
        },
        8000, [&] { dialog.End(-5); });
    EXPECT_EQ(2, dialog.Run(4, job.Meter(), 1, kPrinter, kJob));
    // The resource module is switched back and the Hebrew string copied while the library is still
    // loaded. The checks after FreeLibrary use only copies.
    kit::UseResModule();
    const std::wstring hebrew = ResourceText(rtl, IDS_DBSIDE_TEXT);
    FreeLibrary(rtl);

    EXPECT_FALSE(stepper.TimedOut());
    EXPECT_TRUE(templateHidden);
    // Without the replacement control the style, position and text were never filled in, so the
    // test stops here.
    ASSERT_NE(nullptr, replacement);
    // The mask ignores other extended styles, but both of these bits must be set.
    EXPECT_EQ(static_cast<LONG>(WS_EX_RTLREADING | WS_EX_RIGHT), exStyle & (WS_EX_RTLREADING | WS_EX_RIGHT));
    EXPECT_EQ(CDoubleSidesDlg::ReplacementTop, place.y);
    // Two failed reads would compare equal as empty strings, so this check gives the next one its
    // meaning.
    EXPECT_FALSE(hebrew.empty());
    EXPECT_EQ(hebrew, text);
}

TEST_F(DoubleSides, EnglishTextStaysInTheTemplateControl)
{
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));
    CDoubleSidesDlg dialog;
    dialog.SetForwardWindow(status.Handle());
    bool templateVisible = false;
    // Starts as a non-null dummy, so a null at the end proves that the step ran and found no such
    // control.
    HWND replacement = reinterpret_cast<HWND>(1);
    CStepper stepper(
        [&] {
            HWND hDlg = dialog.GetHandle();
            if (!hDlg || status.Of(WM_DBSIDE_DIALOG).empty()) return false;
            templateVisible = IsWindowVisible(GetDlgItem(hDlg, IDC_DBSIDE_TEXT)) != 0;
            replacement = GetDlgItem(hDlg, CDoubleSidesDlg::IdReplacementText);
            PostMessageW(hDlg, WM_DBSIDE_END, 0, 0);
            return true;
        },
        8000, [&] { dialog.End(-5); });
    EXPECT_EQ(2, dialog.Run(4, job.Meter(), 1, kPrinter, kJob));
    EXPECT_FALSE(stepper.TimedOut());
    EXPECT_TRUE(templateVisible);
    EXPECT_EQ(nullptr, replacement);
}

TEST_F(DoubleSides, WithoutMeterOrJobItReturnsOneAndShowsNothing)
{
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));
    // The job is running and its meter is valid, so each Run lacks just one thing: the meter in
    // the first, the job number in the second. No stepper guards these calls, as both must return
    // by themselves.
    CDoubleSidesDlg noMeter, noJob;
    EXPECT_EQ(1, noMeter.Run(4, nullptr, 1, kPrinter, kJob));
    EXPECT_EQ(1, noJob.Run(4, job.Meter(), 1, kPrinter, 0));
    // Unlike wait type 2, which also returns 1 but creates a window and reports it gone, these
    // calls create no window and send the status window nothing.
    EXPECT_EQ(nullptr, noMeter.GetHandle());
    EXPECT_EQ(nullptr, noJob.GetHandle());
    EXPECT_TRUE(status.Of(WM_DBSIDE_DIALOG).empty());
}

} // namespace
