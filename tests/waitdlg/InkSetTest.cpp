// The ink-set wait dialog: the real meter reads the job's ink set from the
// simulated agent, the dialog reads the printer's inks from the simulated
// printer on its own status channel, and shows itself only when they do
// not match; then its buttons resume or stop the job as the model's
// Language value allows.
#include <gtest/gtest.h>

#include "CInkSetDlg.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "ProgressMeter.h"
#include "ResIds.h"
#include "SimPrinterSetup.h"
#include "WaitTestEnv.h"

using namespace waitdlg;

namespace {

// The four printers answer on the same channel value and share their first four inks: the fifth is
// matte black, black or absent, and Ink Silent gives no status at all. A case therefore picks
// match, mismatch or silence just by the printer name it passes to the dialog.
const char kPrinters[] = R"(
[printer]
name = Ink Matte
channel = 0x10000005 0x0004
[state]
reads = forever
ink = cyan 50
ink = magenta 50
ink = yellow 50
ink = lightcyan 50
ink = matteblack 50

[printer]
name = Ink Black
channel = 0x10000005 0x0004
[state]
reads = forever
ink = cyan 50
ink = magenta 50
ink = yellow 50
ink = lightcyan 50
ink = black 50

[printer]
name = Ink Four
channel = 0x10000005 0x0004
[state]
reads = forever
ink = cyan 50
ink = magenta 50
ink = yellow 50
ink = lightcyan 50

[printer]
name = Ink Silent
channel = 0x10000005 0x0004
[state]
reads = forever
status-result = none
)";

// The job's ink set: cyan, magenta, yellow, light cyan, black.
const char kInkSetWithBlack[] = "5 3 4 5 6 1";

// The buffer starts empty, so a missing item yields an empty string and the comparison fails
// cleanly. Longer text is cut at 511 characters.
std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

// Reads from the module that kit supplies, so the expected texts follow the resources instead of
// being written out in the tests. An id without a string gives an empty text.
std::wstring ResourceText(UINT id)
{
    wchar_t text[512] = L"";
    LoadStringW(kit::ResModule(), id, text, 512);
    return text;
}

// The value travels through a real profile file, which is deleted as soon as ReadModelValues
// returns. What it sets lives in the process-wide monitor state and outlasts the test that set it.
void SetLanguage(int language)
{
    std::wstring profile = TempPath(L"model.ini");
    CTestFile::Write(profile, "[Model]\r\nLanguage=" + std::to_string(language) + "\r\n");
    GetMonitorState().ReadModelValues(L"Model", profile.c_str());
    DeleteFileW(profile.c_str());
}

class InkSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::UseResModule();
        // A fatal failure here keeps the test body from running, so no dialog is tried without its
        // template.
        ASSERT_NE(kit::ResModule(), nullptr);
    }
    // Puts the shared Language value back to 0, so that a button case run with 1 cannot influence
    // a later test.
    void TearDown() override { SetLanguage(0); }
};

// The ink set is held as an owned string because one case builds its text at run time; the other
// fields point to literals.
struct UnseenCase {
    const char* name;
    const wchar_t* printer;
    std::string inkSet;
};

class InkSetUnseen : public InkSet, public ::testing::WithParamInterface<UnseenCase> {};

// Run blocks until the dialog ends itself. The guard's step never finishes, so its timer serves
// purely as a time limit: after 8 seconds it ends the dialog with -5, which no case expects, and a
// hang becomes a failure.
TEST_P(InkSetUnseen, EndsWithOneWithoutEverShowing)
{
    const UnseenCase& c = GetParam();
    CSimPrinterSetup printer(kPrinters);
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x8, c.inkSet.c_str())));
    // Must exist before Run. A window that flashed up and vanished again would look hidden to a
    // check made afterwards.
    CShowWatch watch;
    CInkSetDlg dialog;
    dialog.SetForwardWindow(status.Handle());
    CStepper guard([] { return false; }, 8000, [&] { dialog.End(-5); });
    EXPECT_EQ(1, dialog.Run(8, job.Meter(), 1, c.printer, kJob));
    EXPECT_FALSE(guard.TimedOut());
    // Proves that a window was created, so the next check speaks about a real window that stayed
    // hidden and not about a null handle.
    ASSERT_NE(nullptr, dialog.GetHandle());
    EXPECT_FALSE(watch.WasShown(dialog.GetHandle()));
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
    EXPECT_TRUE(job.AgentSets(202).empty()) << "the job is not cancelled";
}

// The text is a count followed by that many ink numbers. Five are written out and the loop adds
// one for each i from 5 to 30, which is 26 more, making the announced 31.
std::string LongInkSet()
{
    // 31 inks: the first five as installed, the rest beyond what a status
    // record can report.
    std::string set = "31 3 4 5 6 1";
    for (int i = 5; i < 31; ++i) set += " 9";
    return set;
}

// In the second case the job names five inks and the printer reports four, so the fifth has
// nothing to be compared with. In the fourth, both sides have four inks but the job starts with 1
// where the cyan printer would match 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, InkSetUnseen,
    ::testing::Values(UnseenCase{"AllInksMatch", L"Ink Black", kInkSetWithBlack},
                      UnseenCase{"AnInkThePrinterDoesNotReportCountsAsMatching", L"Ink Four", kInkSetWithBlack},
                      UnseenCase{"MoreInksThanAStatusHolds", L"Ink Black", LongInkSet()},
                      UnseenCase{"MismatchWithoutABlackInkText", L"Ink Four", "4 1 4 5 6"},
                      UnseenCase{"NoStatusFromThePrinter", L"Ink Silent", kInkSetWithBlack}),
    [](const ::testing::TestParamInfo<UnseenCase>& info) { return std::string(info.param.name); });

// A result of 1 goes with resuming and 2 with stopping. The last field is compared just for cases
// that press more than one button.
struct ButtonCase {
    const char* name;
    int language;
    std::vector<int> presses; // buttons pressed in turn
    int result;
    bool stopped; // the job was cancelled with the dialog's reason
    bool openAfterFirstPress;
};

class InkSetButtons : public InkSet, public ::testing::WithParamInterface<ButtonCase> {};

// The stepper plays the user from inside the dialog's own message loop. Its first tick on the
// visible dialog reads the texts and presses button one, the next notes whether the dialog is
// still open and presses button two if there is one, and a tick with no presses left finishes it.
TEST_P(InkSetButtons, AMismatchShowsTheInstalledBlackInkUntilAButtonEndsIt)
{
    const ButtonCase& c = GetParam();
    SetLanguage(c.language);
    CSimPrinterSetup printer(kPrinters);
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x8, kInkSetWithBlack)));
    CInkSetDlg dialog;
    dialog.SetForwardWindow(status.Handle());
    std::wstring message, detail;
    bool focusOnStop = false, openAfterFirstPress = false;
    size_t pressed = 0;
    CStepper stepper(
        [&] {
            HWND hDlg = dialog.GetHandle();
            // A handle alone is not enough, because the window exists hidden while the printer's
            // status is still awaited.
            if (!hDlg || !IsWindowVisible(hDlg)) return false;
            if (pressed == 0) {
                message = ItemText(hDlg, IDC_INKSET_MESSAGE);
                detail = ItemText(hDlg, IDC_INKSET_DETAIL);
                // Taken before the first press, so it shows where the dialog itself placed the
                // focus. GetFocus works here because the step runs on the dialog's thread.
                focusOnStop = GetFocus() == GetDlgItem(hDlg, IDC_INKSET_STOP);
            } else if (pressed == 1) {
                openAfterFirstPress = !dialog.IsEnded() && IsWindowVisible(hDlg);
            }
            if (pressed == c.presses.size()) return true;
            int id = c.presses[pressed++];
            // Posted, not sent, so the dialog handles the click from its loop after this step has
            // returned. The parameters are those a real button gives its parent: id and BN_CLICKED
            // in one, the control's handle in the other.
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
            return false;
        },
        8000, [&] { dialog.End(-5); });
    // Ink Matte reports five inks as the job does, and only the last differs: matte black is
    // installed where the job wants black.
    EXPECT_EQ(c.result, dialog.Run(8, job.Meter(), 1, L"Ink Matte", kJob));
    EXPECT_FALSE(stepper.TimedOut());

    wchar_t expected[512];
    // The message resource is a format string, filled here with string 30591. _snwprintf leaves
    // out the terminator when the text fills the buffer, hence the explicit one after it.
    _snwprintf(expected, 512, ResourceText(IDC_INKSET_MESSAGE).c_str(), ResourceText(30591).c_str());
    expected[511] = L'\0';
    EXPECT_EQ(std::wstring(expected), message);
    EXPECT_EQ(ResourceText(IDC_INKSET_DETAIL), detail);
    EXPECT_TRUE(focusOnStop);
    // With a single press the dialog may be gone before another tick comes, so the flag would say
    // nothing.
    if (c.presses.size() > 1) {
        EXPECT_EQ(c.openAfterFirstPress, openAfterFirstPress);
    }
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
    if (c.stopped) {
        // The meter passes the cancel on at its next step.
        EXPECT_TRUE(PumpMessagesUntil([&] { return !job.AgentSets(202).empty(); }, 5000));
        // Comparing the whole list also catches a cancel passed on twice.
        EXPECT_EQ(std::vector<std::string>{CAgentJournal::DwordHex(CInkSetDlg::kStopReason)}, job.AgentSets(202));
    } else {
        // An absence cannot be waited for, so the meter gets 200 ms of message handling in which a
        // wrongly issued cancel would reach the agent.
        kit::PumpFor(200);
        EXPECT_TRUE(job.AgentSets(202).empty());
    }
}

// In the third case Language is 0: Resume is pressed and the dialog stays open, then Stop ends it
// with 2 and cancels the job. The same Resume with Language 1 ends it with 1 and leaves the job
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, InkSetButtons,
    ::testing::Values(ButtonCase{"ResumeWithALanguage", 1, {IDC_INKSET_RESUME}, 1, false, false},
                      ButtonCase{"StopWithALanguage", 1, {IDC_INKSET_STOP}, 2, true, false},
                      ButtonCase{"ResumeDoesNothingWithoutALanguage", 0, {IDC_INKSET_RESUME, IDC_INKSET_STOP}, 2,
                                 true, true}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

// Each round leaves out one of meter, printer name and job number. The answer is 1, the same as
// for resuming, so a caller carries on with the job, and the null handle shows that no window was
// created.
TEST_F(InkSet, MissingArgumentsContinueWithoutADialog)
{
    CSimPrinterSetup printer(kPrinters);
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x8, kInkSetWithBlack)));
    struct {
        bool meter;
        const wchar_t* printer;
        DWORD job;
    } cases[] = {{false, L"Ink Matte", kJob}, {true, nullptr, kJob}, {true, L"Ink Matte", 0}};
    for (const auto& c : cases) {
        CInkSetDlg dialog;
        EXPECT_EQ(1, dialog.DoModal(8, c.meter ? job.Meter() : nullptr, 1, c.printer, c.job));
        EXPECT_EQ(nullptr, dialog.GetHandle());
    }
    // Checked once after all rounds: a round that took the notices and kept them would show here.
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

// The printer and ink set are those that make the dialog appear for wait type 8, so staying unseen
// here comes from the type 4 passed to Run.
TEST_F(InkSet, AnotherWaitTypeEndsWithOneUnseen)
{
    CSimPrinterSetup printer(kPrinters);
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x8, kInkSetWithBlack)));
    CShowWatch watch;
    CInkSetDlg dialog;
    CStepper guard([] { return false; }, 8000, [&] { dialog.End(-5); });
    EXPECT_EQ(1, dialog.Run(4, job.Meter(), 1, L"Ink Matte", kJob));
    EXPECT_FALSE(guard.TimedOut());
    EXPECT_FALSE(watch.WasShown(dialog.GetHandle()));
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

} // namespace
