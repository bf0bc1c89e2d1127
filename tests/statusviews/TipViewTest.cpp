// The tip band: the tip list from the string table, help topics, rotation
// on the tip text's own timer, the pause near the end of a job, and the two
// special tips.
#include "ViewTestEnv.h"

#include "ResIds.h"
#include "TipView.h"

#include <gtest/gtest.h>

using namespace views;

namespace {

class TipViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key lies in the real user hive, so it is removed before and after each test. The
        // first removal comes before PrepareMonitorState, so values left by a run that broke off
        // cannot reach the views.
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey);
        PrepareMonitorState(1);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey); }
};

void Tick(HWND tipText, int times)
{
    // SendMessageW runs the timer handler before it returns, so a test counts ticks exactly and
    // does not wait for real time.
    for (int i = 0; i < times; ++i) SendMessageW(tipText, WM_TIMER, CTipView::TimerId, 0);
}

CPrinterStatus StatusWith(uint64_t errors, uint64_t warnings, uint32_t logo)
{
    StatusSpec spec;
    spec.record.errorMask = errors;
    spec.record.warningMask = warnings;
    spec.record.logoCheckResult = logo;
    return MakeStatus(spec);
}

} // namespace

TEST(TipHelpId, ReadsHexAfter0xAndLeadingDecimalDigits)
{
    struct Case {
        const wchar_t* text;
        int id;
    };
    // A bad digit voids a whole hexadecimal number but merely ends a decimal one: 0x1A is 1 * 16 +
    // 10 = 26, 0x1G gives 0 and not 1, while 42abc keeps its leading 42.
    const Case cases[] = {{L"0x1A", 26}, {L"0X1a", 26}, {L"0x1G", 0}, {L"0x", 0}, {L"42", 42},
                          {L"42abc", 42}, {L"abc", 0},  {L"", 0},     {L"0x7fffffff", 0x7fffffff}};
    for (const Case& c : cases) EXPECT_EQ(CTipView::ParseHelpId(c.text), c.id) << c.text;
}

TEST_F(TipViewTest, TipsComeFromTheStringTableWithTheirHelpTopics)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CTipView& tips = dialog.View().GetTipView();
    ASSERT_EQ(tips.GetTipCount(), 3) << "count 5 less the two special tips";
    const wchar_t* texts[] = {L"Tip one: use genuine paper for photos.",
                              L"Tip two: clean the print head when lines appear.",
                              L"Tip three: keep the printer out of direct sunlight."};
    const int helpIds[] = {26, 0, 42};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tips.GetIndex(), i);
        EXPECT_EQ(dialog.Text(IDC_TIP_TEXT), texts[i]);
        EXPECT_EQ(tips.GetHelpId(), helpIds[i]);
        // ChangeNextTip moves the index, and the new string is then copied into the control here,
        // so the next pass can compare the window text with the string of the new index. The third
        // call goes from index 2 back to 0.
        tips.ChangeNextTip();
        SetWindowTextW(dialog.Item(IDC_TIP_TEXT), tips.GetTipString());
    }
    EXPECT_EQ(tips.GetIndex(), 0) << "the rotation wraps";
    // Icon 631 of the bitmap module beside the text.
    EXPECT_NE(SendMessageW(dialog.Item(IDC_TIP_ICON), STM_GETICON, 0, 0), 0);
}

TEST_F(TipViewTest, AModelWithoutTipsShowsNoTextAndNoHelp)
{
    CStatusDialog dialog;
    // The test program itself is the text module here. OpenIn takes no module, so showing the
    // window and switching to form 3 are done by hand below.
    ASSERT_EQ(dialog.Open(GetModuleHandleW(nullptr)), 1);  // count string "0"
    dialog.View().ShowWindow(SW_SHOW);
    dialog.View().ChangeDialogType(3);
    CTipView& tips = dialog.View().GetTipView();
    EXPECT_EQ(tips.GetTipCount(), 0);
    EXPECT_EQ(dialog.Text(IDC_TIP_TEXT), L"");
    // No tip is reported as -1, which differs from the 0 of a tip without a topic, such as the
    // second one in the string table test.
    EXPECT_EQ(tips.GetHelpId(), -1);
    tips.SetSpecialTips(3);
    EXPECT_EQ(tips.GetTipCount(), 0) << "no special tips either";
    // Ten ticks are two full tip periods, so the rotation comes due twice with an empty list and
    // must still yield no text.
    Tick(dialog.Item(IDC_TIP_TEXT), 10);
    EXPECT_EQ(tips.GetTipString(), L"");
}

TEST_F(TipViewTest, TipsRotateEveryFiveTicksAndHoldInTheLastSecondsOfAJob)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CTipView& tips = dialog.View().GetTipView();
    EXPECT_TRUE(tips.IsTimerRunning());
    HWND text = dialog.Item(IDC_TIP_TEXT);
    const std::wstring first = dialog.Text(IDC_TIP_TEXT);
    // Four ticks stop one short of the five a tip lasts, so the text must still be the first one.
    // The single tick after them completes the period.
    Tick(text, 4);
    EXPECT_EQ(dialog.Text(IDC_TIP_TEXT), first);
    Tick(text, 1);
    EXPECT_EQ(tips.GetIndex(), 1);
    EXPECT_NE(dialog.Text(IDC_TIP_TEXT), first);

    CPrinterStatus status = StatusWith(0, 0, 0xFFFFFFFFu);
    ProgressJobInfo job = MakeJob(5, L"a");
    job.bInfo104Read = 1;
    // 14 is the highest remaining time that holds the tip and 15 the lowest that lets it rotate.
    // The ten ticks sent with 14 would otherwise have brought two new tips.
    job.dwInfo104 = 14;
    CProgressInfo ending = Snapshot(job);
    dialog.View().SetViewStatus(&status, &ending);
    Tick(text, 10);
    EXPECT_EQ(tips.GetIndex(), 1) << "no new tip in the last 14 seconds";
    job.dwInfo104 = 15;
    CProgressInfo later = Snapshot(job);
    dialog.View().SetViewStatus(&status, &later);
    Tick(text, 5);
    EXPECT_EQ(tips.GetIndex(), 2);

    // A new job shows the next tip at once.
    CProgressInfo next = Snapshot(MakeJob(6, L"b"));
    // The job number goes from 5 to 6 and no tick is sent, so the change comes from the status
    // call alone. Index 2 is the last of three tips, hence the wrap to 0.
    dialog.View().SetViewStatus(&status, &next);
    EXPECT_EQ(tips.GetIndex(), 0);

    // Hidden, the band stops its timer.
    dialog.View().ChangeDialogType(1);
    EXPECT_FALSE(tips.IsTimerRunning());
    EXPECT_EQ(tips.GetIndex(), -1);
}

TEST_F(TipViewTest, InkLowAddsItsTipAtTheEndOnceUntilTheWarningsEnd)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CTipView& tips = dialog.View().GetTipView();
    CProgressInfo job = Snapshot(MakeJob(5, L"a"));
    struct Step {
        uint64_t errors, warnings;
        int count;
    };
    // The rows run in order on one dialog, and each count depends on the list the rows before it
    // left. Row six repeats the masks of row three but expects 3, because row five has removed the
    // tip. The last row adds it again for the checks of entry 3 below.
    const Step steps[] = {
        {0, 0x10, 4},               // ink 1 low
        {0, 0x10, 4},               // once only
        {0x2, 0x2, 4},              // other conditions leave it as it is
        {0, 0x100000000ull, 4},     // ink 8 low (bit 32)
        {0, 0, 3},                  // nothing reported: removed
        {0x2, 0x2, 3},              // other conditions do not add it
        {0, 0x100000000ull, 4},
    };
    for (const Step& s : steps) {
        CPrinterStatus status = StatusWith(s.errors, s.warnings, 0xFFFFFFFFu);
        dialog.View().SetViewStatus(&status, &job);
        ASSERT_EQ(tips.GetTipCount(), s.count) << std::hex << s.errors << " " << s.warnings;
    }
    EXPECT_EQ(tips.GetTipAt(3).first, IDS_TIP_INK_LOW);
    EXPECT_EQ(tips.GetTipAt(3).second, IDS_TIP_INK_LOW_HELP);

    // Without a job the tips are left alone.
    CProgressInfo none;
    // This status has the same empty masks that removed the tip in the fifth step. The empty
    // progress object is what makes the difference, so the count stays 4.
    CPrinterStatus quiet = StatusWith(0, 0, 0xFFFFFFFFu);
    dialog.View().SetViewStatus(&quiet, &none);
    EXPECT_EQ(tips.GetTipCount(), 4);
}

TEST_F(TipViewTest, ANonGenuineCartridgePutsItsTipFirstAndChangesTheTipAtOnce)
{
    CStatusDialog dialog;
    dialog.OpenIn(3);
    CTipView& tips = dialog.View().GetTipView();
    CProgressInfo job = Snapshot(MakeJob(5, L"a"));
    CPrinterStatus genuine = StatusWith(0, 0, 0xFFFFFFFFu);
    dialog.View().SetViewStatus(&genuine, &job);
    ASSERT_EQ(tips.GetIndex(), 0);

    // The two values set the lowest byte and the third byte of the result, and each alone must
    // count as a non-genuine report.
    for (uint32_t logo : {0x00000001u, 0x00010000u}) {
        SCOPED_TRACE(logo);
        const int before = tips.GetIndex();
        CPrinterStatus nonGenuine = StatusWith(0, 0, logo);
        dialog.View().SetViewStatus(&nonGenuine, &job);
        ASSERT_EQ(tips.GetTipCount(), 4);
        EXPECT_EQ(tips.GetTipAt(0).first, IDS_TIP_NON_GENUINE);
        EXPECT_EQ(tips.GetTipAt(1).first, 2300);
        // The index before is at most 2, and the list has just grown to four entries, so adding 1
        // cannot wrap. From index 0 the view goes to index 1.
        EXPECT_EQ(tips.GetIndex(), before + 1) << "the next tip is shown at once";
        EXPECT_EQ(dialog.Text(IDC_TIP_TEXT), std::wstring(tips.GetTipString()));
        EXPECT_TRUE(tips.IsTimerRunning());
        // Removing entry 0 shortens the list to three, so an index of 3 would now point past its
        // end. The view has to choose a valid index and update the text with it.
        dialog.View().SetViewStatus(&genuine, &job);
        EXPECT_EQ(tips.GetTipCount(), 3);
        EXPECT_EQ(tips.GetTipAt(0).first, 2300);
        EXPECT_GE(tips.GetIndex(), 0) << "a tip of the shorter list is shown";
        EXPECT_LT(tips.GetIndex(), 3);
        EXPECT_EQ(dialog.Text(IDC_TIP_TEXT), std::wstring(tips.GetTipString()));
    }
    // Bytes 1 and 3 of the result, and the "no result" value, are no
    // non-genuine report.
    for (uint32_t logo : {0x0000FF00u, 0xFF000000u, 0xFFFFFFFFu}) {
        CPrinterStatus other = StatusWith(0, 0, logo);
        dialog.View().SetViewStatus(&other, &job);
        EXPECT_EQ(tips.GetTipCount(), 3) << std::hex << logo;
    }
}
