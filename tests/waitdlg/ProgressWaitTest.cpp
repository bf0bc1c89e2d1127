// The progress-wait base with the real progress meter following a job of
// the simulated agent that waits for the user: the meter's notices taken
// over and given back on every way out, the arguments that show nothing,
// and the status channel of the simulated printer.
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "ProgressMeter.h"
#include "ProgressWaitDialog.h"
#include "ResIds.h"
#include "SimPrinterSetup.h"
#include "WaitTestEnv.h"
#include "ZxStatChannel.h"

using namespace waitdlg;

namespace {

// The smallest dialog on the base: it records what reached it and ends
// with 3 on a status result.
class CProbeWait : public ProgressWaitDialog {
public:
    // Borrows the run-and-wait template and has no owner. useChannel decides whether the base
    // opens a status channel: the tests pass 0 for none and 1 for one.
    explicit CProbeWait(int useChannel) : ProgressWaitDialog(IDD_RUN_WAIT, nullptr, useChannel) {}
    // The count separates a dialog that was refused (0) from one that opened and ended at once
    // (1), since Run returns 1 for both.
    INT_PTR OnInitDialog() override
    {
        ++inits;
        return ProgressWaitDialog::OnInitDialog();
    }
    // The reply size has to be taken here, because the channel is closed by the time Run returns.
    // Ending with 3 keeps this way out apart from the 1 and 2 that the base gives in these tests.
    INT_PTR OnResultZXStatus(WPARAM wParam, LPARAM) override
    {
        statusResult = static_cast<int>(static_cast<INT_PTR>(wParam));
        const BYTE* reply = nullptr;
        replySize = GetStatusChannel() ? GetStatusChannel()->GetStatusBuffer(&reply) : -1;
        End(3);
        return TRUE;
    }
    int inits = 0;
    // The start values -100 and -1 are ones no test expects, so a callback that never came cannot
    // pass for a result.
    int statusResult = -100;
    int replySize = -1;
};

// The name equals kPrinter, which is how the dialog's channel finds this printer.
const char kOnePrinter[] = R"(
[printer]
name = JOV Sim Printer
port = FILE:
channel = 0x10000005 0x0004
[state]
reads = forever
status = 4
ink = black 80
)";

class ProgressWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::UseResModule();
        ASSERT_NE(kit::ResModule(), nullptr);
    }
};

TEST_F(ProgressWait, TakesTheNoticesWhileOpenAndGivesThemBackWhenTheCancelledJobGoesOn)
{
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));

    CProbeWait dialog(0);
    HWND noticeWhileOpen = nullptr;
    CStepper stepper(
        [&] {
            // Ticks can arrive before the window exists; returning false tries again at the next
            // one.
            if (!dialog.GetHandle()) return false;
            noticeWhileOpen = job.NoticeWindow();
            // 0x1234 is just a marker. The journal check at the end shows that it reached the
            // agent unchanged and once.
            job.Meter()->CancelJob(kJob, 0x1234);
            return true;
        },
        5000, [&] { dialog.End(-5); });
    EXPECT_EQ(2, dialog.Run(4, job.Meter(), 1, kPrinter, kJob)) << "the meter's status notice ends it";
    EXPECT_FALSE(stepper.TimedOut());
    EXPECT_EQ(dialog.GetHandle(), noticeWhileOpen);
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
    EXPECT_EQ(std::vector<std::string>{CAgentJournal::DwordHex(0x1234)}, job.AgentSets(202));
}

// The reason is cleared after Start has seen the wait but before the dialog opens, so no later
// notice can be relied on to end it. One init and a result of 1 show that the dialog did open and
// then found nothing to wait for.
TEST_F(ProgressWait, AJobNoLongerWaitingEndsTheDialogAtOnceAndRestoresTheNotices)
{
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));
    job.Meter()->ClearWaitReason(0x4);

    CProbeWait dialog(0);
    CStepper guard([] { return false; }, 5000, [&] { dialog.End(-5); });
    EXPECT_EQ(1, dialog.Run(4, job.Meter(), 1, kPrinter, kJob));
    EXPECT_FALSE(guard.TimedOut());
    EXPECT_EQ(1, dialog.inits);
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

// Each case spoils exactly one argument, so a failure names the check that is missing.
struct MissingCase {
    const char* name;
    bool meter;
    const wchar_t* printer;
    DWORD job;
};

class ProgressWaitMissing : public ProgressWait, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(ProgressWaitMissing, ReturnsOneWithoutADialog)
{
    const MissingCase& c = GetParam();
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));
    CProbeWait dialog(0);
    EXPECT_EQ(1, dialog.Run(4, c.meter ? job.Meter() : nullptr, 1, c.printer, c.job));
    EXPECT_EQ(0, dialog.inits);
    EXPECT_EQ(nullptr, dialog.GetHandle());
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

// A null and an empty printer name are separate cases because a test for null alone would let the
// empty one through.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressWaitMissing,
                         ::testing::Values(MissingCase{"NoMeter", false, kPrinter, kJob},
                                           MissingCase{"NoPrinter", true, nullptr, kJob},
                                           MissingCase{"EmptyPrinter", true, L"", kJob},
                                           MissingCase{"JobZero", true, kPrinter, 0}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// Another wait notice makes the dialog give way: it hands the message on with both parameters
// intact and ends with 1. The values 5 and 77 are arbitrary but different, so swapped parameters
// would be noticed.
TEST_F(ProgressWait, AFurtherWaitNoticeIsPassedToTheForwardWindowAndEndsWithOne)
{
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x4)));
    size_t before = status.Of(WM_PROGRESSIF_WAIT).size();

    CProbeWait dialog(0);
    dialog.SetForwardWindow(status.Handle());
    CStepper stepper(
        [&] {
            if (!dialog.GetHandle()) return false;
            PostMessageW(dialog.GetHandle(), WM_PROGRESSIF_WAIT, 5, 77);
            return true;
        },
        5000, [&] { dialog.End(-5); });
    EXPECT_EQ(1, dialog.Run(4, job.Meter(), 1, kPrinter, kJob));
    kit::PumpPending();
    std::vector<Recorded> waits = status.Of(WM_PROGRESSIF_WAIT);
    ASSERT_EQ(before + 1, waits.size());
    EXPECT_EQ(5u, waits.back().wParam);
    EXPECT_EQ(77, waits.back().lParam);
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

// The result 3 can come only from the probe's status callback, so it proves that a status made the
// whole way from the simulated printer to the dialog. The guard would give -5 instead.
TEST_F(ProgressWait, ReadsOneStatusOnItsOwnChannelOfThePrinter)
{
    CSimPrinterSetup printer(kOnePrinter);
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x8, "4 1 3 4 5")));

    CProbeWait dialog(1);
    CStepper guard([] { return false; }, 8000, [&] { dialog.End(-5); });
    EXPECT_EQ(3, dialog.Run(8, job.Meter(), 1, kPrinter, kJob));
    EXPECT_FALSE(guard.TimedOut());
    EXPECT_EQ(1, dialog.statusResult);
    EXPECT_GT(dialog.replySize, 10) << "the reply is in the dialog's channel";
    EXPECT_EQ(nullptr, dialog.GetStatusChannel()) << "closed when the dialog ended";
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

// The simulated printer exists but the dialog asks for another name. Zero inits show that the
// failed opening is noticed before the dialog is initialised, and the caller gets the same 1 as
// for a missing argument.
TEST_F(ProgressWait, AStatusChannelThatCannotBeOpenedShowsNothing)
{
    CSimPrinterSetup printer(kOnePrinter);
    CStatusStandIn status(40, 40, true);
    CWaitingJob job(status);
    ASSERT_TRUE(job.Start(WaitScript(0x8, "4 1 3 4 5")));
    CProbeWait dialog(1);
    EXPECT_EQ(1, dialog.Run(8, job.Meter(), 1, L"No Such Printer", kJob));
    EXPECT_EQ(0, dialog.inits);
    EXPECT_EQ(status.Handle(), job.NoticeWindow());
}

} // namespace
