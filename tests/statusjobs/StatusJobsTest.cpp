// The status window following print jobs: a real window against the
// simulated printer and the simulated progress agent (its library, driven
// by a job script), with the wait dialogs of the simulated resource module
// under the test display and the simulated ordering and ink-monitor
// programs started for real.
#include "StatusWindowEnv.h"

#include "CopyDataPacket.h"
#include "InkOrder.h"
#include "KitTestEnv.h"
#include "MeterTestEnv.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "StatusSound.h"
#include "StatusViewIds.h"
#include "ViewTestEnv.h"
#include "WaitDialogIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

using namespace swin;

namespace {

// The same number stands as "job 41" in JobScript and as item 10 of the copy-data packets; a
// change here has to be made in those places too.
const DWORD kJob = 41;

// A window that counts decoded statuses and records what its handlers saw.
class TestWindow : public CDetail {
public:
    // Goes up at the start of PopupInkOrder, before the base class does its work. AfterStatuses
    // compares it with an earlier value, so it is never reset.
    std::atomic<int> statuses{0};
    // Option and job id of each OnUserAddJob call in order of arrival, noted before the base class
    // handles the call.
    std::vector<std::pair<WPARAM, LPARAM>> added;
    struct WaitEnd {
        int hasReason;
        DWORD reason;
        int snapshotEnabled;
    };
    std::vector<WaitEnd> waits; // after each wait loop

    void PopupInkOrder() override
    {
        ++statuses;
        CDetail::PopupInkOrder();
    }
    void OnUserAddJob(WPARAM option, LPARAM jobId) override
    {
        added.push_back({option, jobId});
        CDetail::OnUserAddJob(option, jobId);
    }
    // The wait handling sends this (source 2) once its loop has ended.
    void OnProgressIFStatus(WPARAM source, LPARAM jobId) override
    {
        // The meter and the snapshot are read before the base class gets the message, so the
        // record shows the state the wait loop left behind and not what the base handling makes of
        // it.
        if (source == 2) {
            // Zeroed first, so that reason reads 0 when the meter has no wait reason to give.
            WaitEnd end = {};
            end.hasReason = GetProgressMeter().GetWaitReason(&end.reason);
            end.snapshotEnabled = GetProgressInfo().IsEnable();
            waits.push_back(end);
        }
        CDetail::OnProgressIFStatus(source, jobId);
    }
};

// The size is passed apart from the vector, as the message's own claim of its length. SendMessageW
// returns only after the window has handled the message, so the packet has to live no longer than
// this call.
LRESULT SendPacket(CDetail& window, std::vector<BYTE>& packet, DWORD size)
{
    COPYDATASTRUCT data = {0, size, packet.data()};
    return SendMessageW(window.GetHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// The part of the job script that these tests share. The extra lines go to the end, so each of
// them has to bring its own line break. The job number and the document name are checked by the
// tests.
std::string JobScript(const char* extra)
{
    return std::string("printer = JOV Sim Printer\n"
                       "job 41\n"
                       "  id = 7\n"
                       "  document = Annual report.txt\n"
                       "  paperids = 1 2 3\n"
                       "  sheets = 1 2\n"
                       "  progress = 0 100\n") +
           extra;
}

// A visible window of this thread other than the status window holding the
// control.
struct DialogSearch {
    // The status window is passed in so that it can be left out: it belongs to the same thread and
    // would otherwise be a candidate itself.
    HWND self;
    int control;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM lParam)
{
    auto* s = reinterpret_cast<DialogSearch*>(lParam);
    // A dialog is recognised by a control it owns, not by its title or class. The visibility check
    // keeps out a dialog that exists but is not on the screen yet.
    if (hwnd != s->self && IsWindowVisible(hwnd) && GetDlgItem(hwnd, s->control)) {
        s->found = hwnd;
        // FALSE ends the enumeration, so the first match is the one reported.
        return FALSE;
    }
    return TRUE;
}

HWND FindDialogWith(CDetail& window, int control)
{
    DialogSearch search = {window.GetHandle(), control, nullptr};
    // Only the calling thread's top-level windows are looked at, so this has to run on the thread
    // that made the dialogs. The return value says nothing useful, since a match also makes it
    // FALSE; found stays null when nothing matches.
    EnumThreadWindows(GetCurrentThreadId(), &MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Click(HWND dialog, int id)
{
    // Posted and not sent: the step can return first, and the dialog takes the click from the
    // message queue like a real one.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Follows the job: the meter's worker runs it without the spooler.
StatusWindowTest::Step AddJob()
{
    // A step is a condition to wait for, an action and a name for it; nullptr stands where there
    // is no condition or no action.
    return {nullptr,
            [](CDetail& w) {
                // The flag has to be set before the message is posted, because the handling of
                // that message starts to follow the job.
                w.GetProgressMeter().SetDebugFlag(1);
                PostMessageW(w.GetHandle(), WM_USERADDJOB, 1, kJob);
            },
            "job added"};
}

StatusWindowTest::Step Close()
{
    // The last step of each run. The meter is destroyed first, while the window and its dialog
    // loop still exist; ending the loop comes last.
    return {nullptr,
            [](CDetail& w) {
                w.GetProgressMeter().Destroy();
                w.EndProc();
                w.EndDialogLoop(IDCANCEL);
            },
            "closed"};
}

// Looks for the wait reason among the values the agent received under id 203, which is how a wait
// is handed back as handled. Whole strings are compared, so reason 0x1 is not found in a value
// such as 0x11.
bool AgentCleared(DWORD reason)
{
    for (const std::string& value : SetJobInfoValues(203))
        if (value == CAgentJournal::DwordHex(reason)) return true;
    return false;
}

// Searched for as plain text in the printer's journal, so it has to match the journal's way of
// writing bytes exactly.
const char kExBytes[] = "bytes=45580600000000001900";

size_t CountEx(const std::string& journal)
{
    size_t n = 0;
    // The search goes on one character after the start of the last match. The number matters, not
    // just the presence: the cartridge test runs two cases and has to tell a new entry from those
    // already in the journal.
    for (size_t at = journal.find(kExBytes); at != std::string::npos; at = journal.find(kExBytes, at + 1)) ++n;
    return n;
}

// Measures the bar by what is really drawn: control 305 is redrawn and the pixels in the caption
// colour are counted. The result depends on the control's size, so callers compare it with the
// client area.
int BarPixels(CDetail& w)
{
    return views::CountColour(kit::Redraw(GetDlgItem(w.GetHandle(), 305)), GetSysColor(COLOR_ACTIVECAPTION));
}

// env is a member and so is constructed before SetUp runs. A missing installation of the
// simulation fails each test here before its body starts.
class StatusJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSimFixture::IsInstalled()); }
    StatusWindowTest env;
};

} // namespace

TEST_F(StatusJobs, SecondWindowsJobBlockRunsFromStartToEndInTheProgressView)
{
    // Five steps give the bar values between 0 and 100, which the second step of the run has to
    // catch.
    WriteJobScript(JobScript("  steps = 5\n").c_str());
    TestWindow window;
    int partPixels = 0, fullPixels = 0, allPixels = 0;
    std::wstring document;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
                 [&](CDetail& w) {
                     w.GetProgressMeter().SetDebugFlag(1);
                     // What a second window of the printer hands over.
                     std::vector<BYTE> packet = BuildCopyDataPacket({{11, L"1"}, {10, L"41"}}, {0});
                     // The packet carries option 1 in item 11 and job 41 in item 10. The window
                     // turns them into one OnUserAddJob call, which is checked after the run.
                     SendPacket(w, packet, static_cast<DWORD>(packet.size()));
                 },
                 "packet sent"},
                {[](CDetail& w) {
                     // Both ends are left out: at 0 there would be no coloured pixels to count,
                     // and at 100 the part-done picture could not be told from the finished one.
                     const int pos = w.GetDialogView().GetProgressView().GetBar().GetPos();
                     return w.GetDialogView().GetDialogType() == JOV_DLGTYPE_PROGRESS && pos > 0 && pos < 100;
                 },
                 [&](CDetail& w) {
                     document = StatusWindowTest::Text(w, 300);
                     partPixels = BarPixels(w);
                     // The area is measured in the same step as the first pixel count, so both
                     // belong to the same size of the bar.
                     RECT r = {};
                     GetClientRect(GetDlgItem(w.GetHandle(), 305), &r);
                     allPixels = (r.right - r.left) * (r.bottom - r.top);
                 },
                 "job shown part done"},
                {[](CDetail& w) { return w.GetDialogView().GetProgressView().GetBar().GetPos() == 100; },
                 [&](CDetail& w) { fullPixels = BarPixels(w); }, "job complete"},
                Close(),
            },
            30000);
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(window.added.size(), 1u);
    EXPECT_EQ(window.added[0], (std::pair<WPARAM, LPARAM>{1, kJob}));
    EXPECT_EQ(document, L"Annual report.txt");
    EXPECT_GT(partPixels, 0);
    // The limits leave room for the bar's edges. With a client area of 2000 pixels, the part-done
    // bar must have fewer than 1800 coloured pixels and the finished one more than 1600.
    EXPECT_LT(partPixels, allPixels * 9 / 10);
    EXPECT_GT(fullPixels, allPixels * 8 / 10) << "a finished job fills the bar";
    EXPECT_FALSE(ReadMeterJournal("EndProgress").empty());
}

TEST_F(StatusJobs, CopyDataRequestsByTheirItemsAndTrailer)
{
    // Each row is a block and what must come of it. The trailer may be absent or {0} for the job
    // to be added, while {0, 8} adds none. 99999999999 does not fit into 32 bits and is dropped,
    // yet the message still counts as handled with result 1; only the block that is larger than
    // its message gives 0.
    struct Case {
        const char* name;
        std::vector<CopyDataItem> items;
        std::vector<BYTE> trailer;
        int sizeCut; // bytes the message claims less than the block holds
        int result;
        bool added;
        WPARAM option;
        LPARAM job;
    } cases[] = {
        {"job and option", {{10, L"77"}, {11, L"3"}}, {0}, 0, 1, true, 3, 77},
        {"job without option", {{10, L"78"}}, {}, 0, 1, true, 0, 78},
        {"asks for nothing", {{10, L"79"}}, {0, 8}, 0, 1, false, 0, 0},
        {"job id 0 asks for the window", {{10, L"0"}}, {}, 0, 1, false, 0, 0},
        {"overflowing job id is ignored", {{10, L"99999999999"}}, {}, 0, 1, false, 0, 0},
        {"block larger than the message", {{10, L"80"}}, {}, 4, 0, false, 0, 0},
    };
    TestWindow window;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
                 [&](CDetail& w) {
                     for (const Case& c : cases) {
                         // All cases share one window, so the record is emptied before each of
                         // them.
                         window.added.clear();
                         std::vector<BYTE> packet = BuildCopyDataPacket(c.items, c.trailer);
                         // Only the claimed length is cut. The vector keeps the whole block, so
                         // the case tests the comparison of the two sizes without leaving the
                         // buffer short.
                         COPYDATASTRUCT data = {0, static_cast<DWORD>(packet.size() - c.sizeCut), packet.data()};
                         // OnCopyData is called directly to get its return value, and the record
                         // is checked straight after, so the job has to be added before the call
                         // returns.
                         EXPECT_EQ(c.result, w.OnCopyData(&data)) << c.name;
                         // An ASSERT inside a lambda leaves only the lambda: the remaining cases
                         // are skipped, but the closing step still follows. It also guards the
                         // reads of added[0] below.
                         ASSERT_EQ(window.added.size(), c.added ? 1u : 0u) << c.name;
                         if (c.added) {
                             EXPECT_EQ(window.added[0].first, c.option) << c.name;
                             EXPECT_EQ(window.added[0].second, c.job) << c.name;
                         }
                     }
                 },
                 "packets handled"},
                Close(),
            });
}

TEST_F(StatusJobs, CartridgeCheckLetsTheJobGoOnUnlessTheUserStops)
{
    // The cartridge lines are added to the ready printer. Both a passed check and one that could
    // not be run must let the job go on.
    struct Case {
        const char* name;
        const char* cartridges;
    } cases[] = {
        {"every cartridge passes", "logo = 0\nrc = 0x0F\n"},
        {"check not run", "logo = 0x00000001\nrc = none\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.SetPrinter(Printer(std::string(kReady) + c.cartridges));
        // The job waits at step 1 with reason 0x1. With only three steps it can reach its end
        // within the test, which the "job ended" step waits for.
        WriteJobScript(JobScript("  steps = 3\n  waitat = 1 0x1\n").c_str());
        // Counted before the window starts. The journal may already hold the entry from the first
        // case, so the test waits for the count to grow.
        const size_t before = CountEx(env.Journal());
        TestWindow window;
        env.Run(window, JOV_DLGTYPE_DETAIL,
                {
                    {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; }, nullptr, "shown"},
                    AddJob(),
                    {[&](CDetail&) { return !window.waits.empty(); }, nullptr, "check ran"},
                    {[&](CDetail&) { return CountEx(env.Journal()) > before; }, nullptr, "EX sent"},
                    {[](CDetail&) { return !ReadMeterJournal("EndProgress").empty(); }, nullptr, "job ended"},
                    Close(),
                },
                20000);
        // No dialog is clicked here: the window itself has to hand the reason back to the agent.
        EXPECT_TRUE(AgentCleared(0x1));
        const std::string journal = env.Journal();
        // The last occurrence is the one that belongs to the current case.
        const size_t at = journal.rfind(kExBytes);
        ASSERT_NE(at, std::string::npos);
        // Cuts out the text from the line break before the match up to the match, so the channel
        // number must stand on the same journal line and not just somewhere in the journal.
        const size_t lineStart = journal.rfind('\n', at);
        EXPECT_NE(journal.substr(lineStart, at - lineStart).find("10010003"), std::string::npos)
            << "on the remote channel";
    }
}

TEST_F(StatusJobs, InkSetStoppedByTheUserLeavesTheReasonAndDisablesTheSnapshot)
{
    // The reply names its inks itself instead of using the ready printer's set.
    env.SetPrinter(Printer("status = 4\nink = cyan 50\nink = magenta 50\nink = yellow 50\nink = lightcyan 50\n"
                           "ink = matteblack 50\n"));
    // So many steps keep the job from ending by itself during the test; the wait can then end only
    // through the dialog. The reason 0x8 is the one read back below.
    WriteJobScript(JobScript("  steps = 100000\n  waitat = 1 0x8\n  inkset = 5 3 4 5 6 1\n").c_str());
    TestWindow window;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; }, nullptr, "shown"},
                AddJob(),
                {[](CDetail& w) { return FindDialogWith(w, IDC_INKSET_MESSAGE) != nullptr; },
                 [](CDetail& w) {
                     // The step runs while the dialog is open, so the window has to report its
                     // wait loop as running.
                     EXPECT_TRUE(w.IsWaitDialogRunning());
                     Click(FindDialogWith(w, IDC_INKSET_MESSAGE), IDC_INKSET_STOP);
                 },
                 "ink-set dialog"},
                {[&](CDetail&) { return !window.waits.empty(); }, nullptr, "dialog ended"},
                Close(),
            },
            20000);
    // One wait in the script must give one wait loop; a second entry would mean the dialog was
    // opened again after Stop.
    ASSERT_EQ(window.waits.size(), 1u);
    // After Stop the reason is still set in the meter and the snapshot is off, both as seen at the
    // end of the loop.
    EXPECT_EQ(window.waits[0].hasReason, 1);
    EXPECT_EQ(window.waits[0].reason, 0x8u);
    EXPECT_EQ(window.waits[0].snapshotEnabled, 0);
    EXPECT_FALSE(AgentCleared(0x8)) << "the reason is not handed back as handled";
}

TEST_F(StatusJobs, WaitArrivingDuringADragOpensItsDialogAfterTheDrag)
{
    env.SetPrinter(Printer("status = 4\nink = cyan 50\nink = magenta 50\nink = yellow 50\nink = lightcyan 50\n"
                           "ink = matteblack 50\n"));
    WriteJobScript(JobScript("  steps = 100000\n  waitat = 1 0x8\n  inkset = 5 3 4 5 6 1\n").c_str());
    TestWindow window;
    // Tick counts of the end of the drag and of the first sight of the dialog, written in two
    // different steps and compared after the run.
    DWORD dragEnded = 0, opened = 0;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
                 [](CDetail& w) { SendMessageW(w.GetHandle(), WM_ENTERSIZEMOVE, 0, 0); }, "drag starts"},
                AddJob(),
                {[](CDetail& w) { return w.GetWaitTimer() != 0; }, nullptr, "wait kept for later"},
                {[&](CDetail& w) { return env.Elapsed() > 0 && w.GetWaitTimer() != 0; },
                 [](CDetail& w) {
                     // Messages keep flowing here, timer messages included, so the wait timer gets
                     // its chance to fire. That no dialog appears shows that the drag holds it
                     // back, not an idle message loop.
                     kit::PumpFor(800);
                     EXPECT_EQ(FindDialogWith(w, IDC_INKSET_MESSAGE), nullptr) << "nothing opens during the drag";
                     EXPECT_FALSE(w.IsWaitDialogRunning());
                 },
                 "still dragging"},
                {nullptr,
                 [&](CDetail& w) {
                     // Sent and not posted, so the window has left its drag state before the time
                     // is taken.
                     SendMessageW(w.GetHandle(), WM_EXITSIZEMOVE, 0, 0);
                     dragEnded = GetTickCount();
                 },
                 "drag ends"},
                {[&](CDetail& w) {
                     // This condition also notes the time. It is written only once the dialog has
                     // been found, so a failed look leaves it alone.
                     if (!FindDialogWith(w, IDC_INKSET_MESSAGE)) return false;
                     opened = GetTickCount();
                     return true;
                 },
                 [](CDetail& w) { Click(FindDialogWith(w, IDC_INKSET_MESSAGE), IDC_INKSET_STOP); }, "dialog opens"},
                {[&](CDetail&) { return !window.waits.empty(); }, nullptr, "dialog ended"},
                Close(),
            },
            20000);
    // Unsigned subtraction stays right when the tick count wraps: 0x100 - 0xFFFFFF00 gives 0x200,
    // or 512 ms. Had the dialog never opened, 0 minus the later tick would give a huge number and
    // fail.
    EXPECT_LT(opened - dragEnded, 3000u);
}

// The printer goes from paper out to ready and back while the job waits with reason 4. The notice
// mask 0xFFFFDFF0 set in the first step has the bit 0x4 clear, the one of this reason.
TEST_F(StatusJobs, AlertPostponesTheDoubleSidedDialogAndEndsIt)
{
    env.SetPrinter(Printer(kPaperOut));
    WriteJobScript(JobScript("  steps = 100000\n  waitat = 1 0x4\n").c_str());
    TestWindow window;
    bool statusHidden = false;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 5; },
                 [](CDetail& w) {
                     // Let the turn-paper wait through to the window.
                     w.GetProgressMeter().SetNoticeOption(2, static_cast<LONG_PTR>(static_cast<LONG>(0xFFFFDFF0)));
                 },
                 "paper out"},
                AddJob(),
                {[&](CDetail& w) {
                     // Both parts are needed: the call tells whether there is a reason, and the
                     // value whether it is this one.
                     DWORD reason = 0;
                     return w.GetProgressMeter().GetWaitReason(&reason) && reason == 4;
                 },
                 [&](CDetail& w) {
                     // The meter already has the reason, so during this pause only the printer's
                     // error keeps the dialog back. Without the pause the check would come too
                     // early to prove anything.
                     kit::PumpFor(1000);
                     EXPECT_EQ(FindDialogWith(w, IDC_DBSIDE_PICTURE), nullptr) << "postponed while the error lasts";
                     EXPECT_TRUE(window.waits.empty());
                     // Removing the error is the trigger for the dialog; nothing else changes in
                     // this step.
                     env.SetPrinter(Printer(kReady));
                 },
                 "job waits for the paper to be turned"},
                {[](CDetail& w) { return FindDialogWith(w, IDC_DBSIDE_PICTURE) != nullptr; },
                 [&](CDetail& w) {
                     // Noted while the dialog is open, since the status window is to be hidden
                     // only then; the check follows after the run.
                     statusHidden = !IsWindowVisible(w.GetHandle());
                     // The second alert has to close the dialog without a click, so the next step
                     // simply waits for the loop to end.
                     env.SetPrinter(Printer(kPaperOut));
                 },
                 "double-sided dialog once the printer is ready"},
                {[&](CDetail&) { return !window.waits.empty(); }, nullptr, "dialog ended by the alert"},
                Close(),
            },
            30000);
    EXPECT_TRUE(statusHidden);
    ASSERT_EQ(window.waits.size(), 1u);
    // A wait ended by an alert leaves the same state as one stopped by the user: the reason is
    // still set and the snapshot is off.
    EXPECT_EQ(window.waits[0].hasReason, 1);
    EXPECT_EQ(window.waits[0].reason, 0x4u);
    EXPECT_EQ(window.waits[0].snapshotEnabled, 0);
}

namespace {

// The process id keeps test programs that run at the same time from sharing a record. GetTempPathW
// returns a path with a backslash at its end, so none is added.
std::wstring TempName(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"test_statusjobs_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// Reads a whole file as UTF-16 text. A file that cannot be opened gives an empty string, which
// callers take as "nothing recorded yet". A byte order mark would stay as the first character.
std::wstring ReadWide(const std::wstring& path)
{
    std::string bytes = [&] {
        std::string text;
        // Sharing for writing is allowed because the simulated program may still have its record
        // open while a step polls it.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return text;
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
        CloseHandle(file);
        return text;
    }();
    // The division drops an odd last byte: 7 bytes give 3 characters. A half-written character
    // therefore cannot be read beyond the buffer.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// Starts of a simulated program recorded in "<record>.starts".
int Starts(const std::wstring& record)
{
    // Each start is counted by its line break, so a line still being written does not count, and
    // no file at all means 0 starts.
    const std::wstring text = ReadWide(record + L".starts");
    int n = 0;
    for (wchar_t c : text)
        if (c == L'\n') ++n;
    return n;
}

void RemoveRecord(const std::wstring& record)
{
    // Results are ignored, because most often some of these files do not exist.
    for (const wchar_t* tail : {L"", L".param", L".done", L".starts"}) DeleteFileW((record + tail).c_str());
}

// The default for a missing value is a number that none of the tests expects, so a missing value
// fails a comparison instead of passing as 0.
DWORD Dword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD missing = 0xDEADBEEF)
{
    DWORD data = missing, size = sizeof data;
    // A value of another type counts as missing too, since only REG_DWORD is let through.
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return missing;
    return data;
}

void SetDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value)
{
    // Creates the key as well if it is not there, which the tests use after deleting whole trees.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(root, key.c_str(), name, REG_DWORD, &value, sizeof value));
}

std::wstring String(HKEY root, const std::wstring& key, const wchar_t* name)
{
    wchar_t text[64] = L"";
    DWORD size = sizeof text;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"<none>";
    return text;
}

// The order of the arguments, black, cyan, magenta, yellow, is also the order of the PopupInk00 to
// PopupInk03 keys that the ink-monitor test reads.
std::string Inks(int black, int cyan, int magenta, int yellow)
{
    return "ink = black " + std::to_string(black) + "\nink = cyan " + std::to_string(cyan) + "\nink = magenta " +
           std::to_string(magenta) + "\nink = yellow " + std::to_string(yellow) + "\n";
}

// All eight cartridges of the model, at their positions; the light inks stay
// at their levels of kReady, so that none of them counts as a new cartridge.
std::string EightInks(int black, int cyan, int magenta, int yellow)
{
    return "ink = 0x0F 0x0C 85\nink = lightmagenta 75\nink = lightcyan 60\nink = 0x0A 0x08 55\n" +
           Inks(black, cyan, magenta, yellow);
}

// Waits for two more decoded statuses (the second surely read after a
// change of the printer).
StatusWindowTest::Step AfterStatuses(TestWindow& window, std::function<void(CDetail&)> then, const char* what)
{
    // Holds the count at the first check of the condition, not at the time the step is built; -1
    // means not noted yet. It is shared because copies of the step's function must all see the
    // same mark.
    auto mark = std::make_shared<int>(-1);
    return {[&window, mark](CDetail&) {
                if (*mark < 0) *mark = window.statuses.load();
                // If the count was 7 at the first check, the step goes on at 9. The first of the
                // two may come from a reply fetched before the printer was changed.
                return window.statuses.load() >= *mark + 2;
            },
            then, what};
}

// Adds a record file that the started programs write to. It is removed before and after each test,
// so a count of starts begins at 0.
class StatusPopups : public StatusJobs {
protected:
    void SetUp() override
    {
        StatusJobs::SetUp();
        record = TempName(L"record");
        RemoveRecord(record);
    }
    void TearDown() override { RemoveRecord(record); }
    std::wstring record;
};

} // namespace

TEST_F(StatusPopups, InkOrderStartsOncePerCrossingAndNotWhileHeldBack)
{
    // Set in this process, because a program started by the window inherits the environment. It
    // has to be there before the first start.
    SetEnvironmentVariableW(L"JOVSIM_ORDER_RECORD", record.c_str());
    const std::wstring entry = env.EntryKey();
    SetDword(HKEY_CURRENT_USER, entry, L"IoEnablePopup", 1);
    SetDword(HKEY_CURRENT_USER, entry, L"InkOrderDisable", 0);
    for (int i = 1; i <= 8; ++i) {
        // All eight positions get the same band of 20, and the last levels are removed, so that
        // nothing remembered from an earlier run decides about the first status.
        SetDword(HKEY_CURRENT_USER, entry, (L"InkOrderLevel_" + std::to_wstring(i)).c_str(), 20);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), (L"InkOrderLast_" + std::to_wstring(i)).c_str());
    }
    // What the ordering program's dialog does when the user asks to be
    // reminded later: the band moves down.
    auto remindLater = [&](DWORD band) {
        for (int i = 1; i <= 8; ++i) SetDword(HKEY_CURRENT_USER, entry, (L"InkOrderLevel_" + std::to_wstring(i)).c_str(), band);
    };
    std::vector<std::wstring> marks;
    auto markOf = [&] {
        const std::wstring text = ReadWide(record + L".param");
        const size_t at = text.find(L"/T \"");
        return at == std::wstring::npos ? std::wstring(L"<none>") : text.substr(at + 4, 6);
    };
    // The name comes from the same function the window's code offers for it, built from the
    // printer's entry key. Holding a mutex of that name lets the test pose as a running ordering
    // program.
    const std::wstring mutexName = CInkOrder().MakePopupMutexName(entry.c_str()).GetText();
    ASSERT_FALSE(mutexName.empty());
    HANDLE orderMutex = nullptr;
    TestWindow window;
    // Black runs through these levels: 15 is under the band of 20 and starts the program; at 15
    // with the band at 10 nothing happens; 7 starts it again; 80 sets the band back to 20; 15 is
    // then held back twice, by the flag and by the mutex, and starts the third time once both are
    // gone.
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                AfterStatuses(window,
                              [&](CDetail&) {
                                  EXPECT_EQ(Starts(record), 0) << "levels above the band";
                                  env.SetPrinter(Printer("status = 4\n" + EightInks(15, 65, 70, 90)));
                              },
                              "full inks"),
                {[&](CDetail&) { return Starts(record) == 1; },
                 [&](CDetail&) {
                     // The mark has to be read before the next start, which writes its own
                     // parameters to the same file.
                     marks.push_back(markOf());
                     // The band moves before the next statuses are counted, so the unchanged level
                     // of 15 is now above it.
                     remindLater(10);
                 },
                 "first crossing"},
                AfterStatuses(window,
                              [&](CDetail&) {
                                  EXPECT_EQ(Starts(record), 1) << "no second start in the same band";
                                  env.SetPrinter(Printer("status = 4\n" + EightInks(7, 65, 70, 90)));
                              },
                              "same level"),
                {[&](CDetail&) { return Starts(record) == 2; },
                 [&](CDetail&) {
                     marks.push_back(markOf());
                     // The band is moved before the new cartridge appears; the return to 20
                     // checked in the next step is therefore the window's doing.
                     remindLater(5);
                     env.SetPrinter(Printer("status = 4\n" + EightInks(80, 65, 70, 90)));
                 },
                 "second crossing"},
                AfterStatuses(window,
                              [&](CDetail&) {
                                  EXPECT_EQ(Dword(HKEY_CURRENT_USER, entry, L"InkOrderLevel_1"), 20u)
                                      << "a new cartridge starts the band over";
                                  // The flag comes before the lower level. In the other order a
                                  // status read in between could start the program.
                                  SetDword(HKEY_CURRENT_USER, entry, L"InkOrderDisable", 1);
                                  env.SetPrinter(Printer("status = 4\n" + EightInks(15, 65, 70, 90)));
                              },
                              "new cartridge"),
                AfterStatuses(window,
                              [&](CDetail&) {
                                  EXPECT_EQ(Starts(record), 2) << "held back while disabled";
                                  SetDword(HKEY_CURRENT_USER, entry, L"InkOrderDisable", 0);
                                  // The mutex takes over from the flag within one step, and the
                                  // level stays at 15, so from here on it is the mutex that is
                                  // being tested.
                                  orderMutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
                              },
                              "disabled"),
                AfterStatuses(window,
                              [&](CDetail&) {
                                  EXPECT_EQ(Starts(record), 2) << "held back while the ordering program runs";
                                  // Closing the only handle removes the mutex. The printer is not
                                  // changed again: the crossing that was held back must still be
                                  // noticed afterwards.
                                  CloseHandle(orderMutex);
                                  orderMutex = nullptr;
                              },
                              "ordering program running"),
                {[&](CDetail&) { return Starts(record) == 3; }, [&](CDetail&) { marks.push_back(markOf()); },
                 "crossing after the new cartridge"},
                Close(),
            },
            30000);
    // Only needed when the run ended before the step that closes the mutex.
    if (orderMutex) CloseHandle(orderMutex);
    // Each start names the band in force at that moment: 20 at first, 10 after the first reminder,
    // and 20 again after the new cartridge.
    EXPECT_EQ(marks, (std::vector<std::wstring>{L"AUTO20", L"AUTO10", L"AUTO20"}));
    const std::wstring line = ReadWide(record);
    EXPECT_NE(line.find(L"/FU "), std::wstring::npos);
    // Other tests in this process must not have their programs write to this record.
    SetEnvironmentVariableW(L"JOVSIM_ORDER_RECORD", nullptr);
}

// The driver's reset (HKLM IC_JP Initialize) reaches a user whose key was
// made long ago: each new value of it is taken over once and wipes the
// ink pop-up bookkeeping; the same value is not taken again.
TEST_F(StatusPopups, EachNewMachineResetOfTheInkPopupsIsTakenOverOnce)
{
    const std::wstring machine = std::wstring(L"software\\KAVRI\\") + JovSim::kDriverName + L" IC_JP";
    const std::wstring user = env.EntryKey() + L"\\IC_JP";
    // This subkey stands for the bookkeeping: it is made before each step, and its absence
    // afterwards shows that a wipe took place.
    const std::wstring kept = user + L"\\PopupInk07";
    RegDeleteTreeW(HKEY_CURRENT_USER, user.c_str());
    SetDword(HKEY_CURRENT_USER, user, L"Initialize", 0); // a key of an earlier run
    SetDword(HKEY_LOCAL_MACHINE, machine, L"Disable", 1); // no pop-ups: only the reset is looked at
    // Only asks whether the key can be opened; its values do not matter, since a wipe removes the
    // key itself.
    auto bookkeeping = [&]() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kept.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    };
    // What counts is a change from the value last taken over, not a higher one. The last row shows
    // it: after 1, 2 and 0, a second 1 wipes again. A change to 0 wipes nothing.
    const struct {
        DWORD machineReset;
        bool wiped;
    } steps[] = {{0, false}, {1, true}, {1, false}, {2, true}, {2, false}, {0, false}, {1, true}};
    TestWindow window;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {nullptr,
                 [&](CDetail& w) {
                     int n = 0;
                     for (const auto& step : steps) {
                         SCOPED_TRACE(testing::Message() << "step " << n++ << ", machine " << step.machineReset);
                         // Written anew for each row, because a wipe in the row before has removed
                         // the key.
                         SetDword(HKEY_CURRENT_USER, kept, L"Popup", 2);
                         SetDword(HKEY_LOCAL_MACHINE, machine, L"Initialize", step.machineReset);
                         // Called directly, so the outcome does not depend on when the next
                         // printer status arrives.
                         w.PopupInkMonitor();
                         EXPECT_EQ(!bookkeeping(), step.wiped);
                         // The user's own value reads 0 after every row, even for machine value 2,
                         // so it cannot be what remembers the last reset taken over.
                         EXPECT_EQ(Dword(HKEY_CURRENT_USER, user, L"Initialize"), 0u);
                         EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, machine, L"Initialize"), step.machineReset)
                             << "the machine key is read only";
                     }
                 },
                 "resets"},
                Close(),
            });
    SetDword(HKEY_LOCAL_MACHINE, machine, L"Disable", 0);
    // Both machine values are set back, since they outlive the process and would affect later
    // tests.
    SetDword(HKEY_LOCAL_MACHINE, machine, L"Initialize", 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, user.c_str());
}

TEST_F(StatusPopups, InkMonitorStartsOncePerEmptyOrLowInkAndNotWhileDisabled)
{
    SetEnvironmentVariableW(L"JOVSIM_INKMON_RECORD", record.c_str());
    const std::wstring machine = std::wstring(L"software\\KAVRI\\") + JovSim::kDriverName + L" IC_JP";
    const std::wstring user = env.EntryKey() + L"\\IC_JP";
    RegDeleteTreeW(HKEY_CURRENT_USER, user.c_str());
    // The ordering pop-up is off here; the ordering test sets the same value to 1.
    SetDword(HKEY_CURRENT_USER, env.EntryKey(), L"IoEnablePopup", 0);
    SetDword(HKEY_LOCAL_MACHINE, machine, L"Initialize", 1);
    SetDword(HKEY_LOCAL_MACHINE, machine, L"Disable", 0);
    SetDword(HKEY_CURRENT_USER, user + L"\\PopupInk07", L"Popup", 2); // left over, wiped by Initialize
    // Comes last, because the line before creates the user's key again. The user starts without
    // the value at all, unlike the reset test, where it is 0.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, user.c_str(), L"Initialize");
    // Runs the progress-status handler at once with source 0. TestWindow records a wait only for
    // source 2, so this leaves its records alone.
    auto refresh = [](CDetail& w) { SendMessageW(w.GetHandle(), WM_PROGRESSIF_STATUS, 0, 0); };
    auto ink = [&](int i) {
        wchar_t tail[32];
        // The format pads to two digits: 2 gives \PopupInk02.
        _snwprintf(tail, 32, L"\\PopupInk%.2d", i);
        return user + tail;
    };
    env.SetPrinter(Printer("status = 0\nerror = 5\n" + Inks(0, 65, 70, 90)));
    TestWindow window;
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                AfterStatuses(window, refresh, "black out"),
                {[&](CDetail&) { return Starts(record) == 1; },
                 [&](CDetail& w) {
                     HKEY stale = nullptr;
                     // The open has to fail, which shows that the reset wiped the key put there
                     // before the run.
                     EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (user + L"\\PopupInk07").c_str(), 0,
                                                            KEY_READ, &stale));
                     EXPECT_EQ(Dword(HKEY_CURRENT_USER, user, L"Initialize"), 0u);
                     EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, machine, L"Initialize"), 1u) << "the machine key is read only";
                     // Letters and levels follow the order of Inks, so index i names the same ink
                     // in both arrays and in the registry.
                     const wchar_t* letters[] = {L"BK", L"C", L"M", L"Y"};
                     const DWORD levels[] = {0, 65, 70, 90};
                     for (int i = 0; i < 4; ++i) {
                         EXPECT_EQ(String(HKEY_CURRENT_USER, ink(i), L"Color"), letters[i]) << i;
                         EXPECT_EQ(Dword(HKEY_CURRENT_USER, ink(i), L"InkRemain"), levels[i]) << i;
                     }
                     EXPECT_EQ(Dword(HKEY_CURRENT_USER, ink(0), L"Popup"), 2u);
                     EXPECT_NE(ReadWide(record).find(L"/FU "), std::wstring::npos);
                     EXPECT_EQ(ReadWide(record + L".param").compare(0, 5, L"/PPOP"), 0) << "its parameter file";
                     // The handler runs again with nothing changed, and the pause leaves time for
                     // a wrong second start to reach the record.
                     refresh(w);
                     kit::PumpFor(1500);
                     EXPECT_EQ(Starts(record), 1) << "once for the same empty ink";
                     // Changes two inks at once: black is full again, which must clear its mark,
                     // and cyan at 10 is the new reason for a start.
                     env.SetPrinter(Printer("status = 4\nwarnings = 0x11\n" + Inks(80, 10, 70, 90)));
                 },
                 "started for the empty ink"},
                AfterStatuses(window, refresh, "cyan low"),
                {[&](CDetail&) { return Starts(record) == 2; },
                 [&](CDetail& w) {
                     EXPECT_EQ(Dword(HKEY_CURRENT_USER, ink(0), L"Popup"), 0u) << "a fuller black starts over";
                     refresh(w);
                     kit::PumpFor(1500);
                     EXPECT_EQ(Starts(record), 2) << "once for the same low ink";
                     // The machine is switched off before black runs empty, so that no status can
                     // start the program in between.
                     SetDword(HKEY_LOCAL_MACHINE, machine, L"Disable", 1);
                     env.SetPrinter(Printer("status = 0\nerror = 5\n" + Inks(0, 10, 70, 90)));
                 },
                 "started for the low ink"},
                AfterStatuses(window, refresh, "black out while disabled"),
                {nullptr,
                 [&](CDetail&) {
                     kit::PumpFor(1500);
                     EXPECT_EQ(Starts(record), 2) << "nothing while disabled";
                     // The machine's setting has been carried over to the user's key, although no
                     // program was started.
                     EXPECT_EQ(Dword(HKEY_CURRENT_USER, user, L"Disable"), 1u);
                     // From here cyan is still at 10 and was announced before, the empty
                     // matteblack is not in the colour table, and magenta at 12 is new. One more
                     // start is therefore expected, from 2 to 3.
                     SetDword(HKEY_LOCAL_MACHINE, machine, L"Disable", 0);
                     // An ink the colour table does not know is left out; the
                     // others are still looked after.
                     env.SetPrinter(Printer("status = 0\nerror = 5\nwarnings = 0x12\nink = matteblack 0\n"
                                            "ink = cyan 10\nink = magenta 12\nink = yellow 90\n"));
                 },
                 "disabled"},
                AfterStatuses(window, refresh, "unknown ink"),
                {[&](CDetail&) { return Starts(record) == 3; },
                 [&](CDetail&) {
                     kit::PumpFor(1500);
                     EXPECT_EQ(Starts(record), 3) << "no start for the unknown empty ink";
                     EXPECT_EQ(Dword(HKEY_CURRENT_USER, ink(2), L"InkRemain"), 12u);
                     // The last printer reply has no black ink, so its entry is not touched. It
                     // still holds 80 and not 0, so the level seen while disabled was not written
                     // either.
                     EXPECT_EQ(Dword(HKEY_CURRENT_USER, ink(0), L"InkRemain"), 80u) << "left as it was";
                 },
                 "started for magenta"},
                Close(),
            },
            30000);
    // The whole machine key goes here, with the values the test set in it.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, machine.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, user.c_str());
    SetEnvironmentVariableW(L"JOVSIM_INKMON_RECORD", nullptr);
}

namespace {
std::vector<int> g_played;
BOOL RecordSound(const wchar_t* sound, HMODULE, DWORD)
{
    // The pointer carries a resource number, not a text, so it is converted and must not be read
    // through.
    g_played.push_back(static_cast<int>(reinterpret_cast<UINT_PTR>(sound)));
    return TRUE;
}
} // namespace

TEST_F(StatusJobs, PopupStartSoundsItsFirstStatus)
{
    env.SetNotify(12, 1, 1);
    env.SetPrinter(Printer(kPaperOut));
    {
        // A detailed window stores the printer's paper-out reply.
        TestWindow first;
        // Run in a block of its own, so the first window is gone before the second one is made.
        env.Run(first, JOV_DLGTYPE_DETAIL,
                {{[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 5; }, nullptr, "paper out stored"},
                 Close()});
    }
    SetDword(HKEY_CURRENT_USER, env.EntryKey(), L"ComStatus", 1);
    // A local object, so the hook has to be taken back before the test ends.
    StatusSoundServices services = {&RecordSound};
    SetStatusSoundServices(&services);
    // The list is global and keeps what an earlier use has put there.
    g_played.clear();
    std::vector<int> atStart;
    TestWindow window;
    env.Run(window, JOV_DLGTYPE_POPUP,
            {{[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
              [&](CDetail& w) {
                  // Copied at the first visible moment, so sounds that follow later are not taken
                  // for the first status.
                  atStart = g_played;
                  EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 5);
              },
              "shown"},
             Close()});
    SetStatusSoundServices(nullptr);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"ComStatus");
    // Has to come before atStart[0] is read.
    ASSERT_FALSE(atStart.empty()) << "the first status of a pop-up start sounds";
    EXPECT_EQ(atStart[0], 16001);
}

namespace {

// The printer reports paper near its end in a unit (0, 1 or 2).
std::string PaperNearEnd(int unit)
{
    // Only the unit varies; the three units lead to the real statuses 85, 86 and 87 in the test
    // below.
    return Printer("status = 4\nwarnings = 0x00\npaper = " + std::to_string(unit) + " 10\n" + kEightInks);
}

bool WaitsForPaper(CDetail& w)
{
    DWORD reason = 0;
    // True only when the meter has a reason and it is exactly this one, so another wait does not
    // count.
    return w.GetProgressMeter().GetWaitReason(&reason) && reason == QDM_WAIT_REMAINPAPER;
}

// Paper near its end is shown while the job waits for it.
StatusWindowTest::Step ShowsNearEnd(int real, const char* what)
{
    // The number is captured by value because the step runs after this function has returned. All
    // three conditions must hold in the same look: the wait, the unit's status and the pop-up
    // form.
    return {[real](CDetail& w) {
                return WaitsForPaper(w) && StatusWindowTest::RealStatusNo(w) == real &&
                       w.GetDialogView().GetDialogType() == JOV_DLGTYPE_POPUP;
            },
            nullptr, what};
}

} // namespace

// A job waits for the paper that is near its end: the window shows the
// near-end status of the paper's unit in the pop-up form (even with the
// class's pop-ups off), follows the unit, and lets the wait go once the
// printer reports something else.
TEST_F(StatusJobs, PaperNearEndWaitShowsTheStatusOfTheUnitInThePopupForm)
{
    env.SetNotify(13, 0);
    env.SetPrinter(PaperNearEnd(0));
    WriteJobScript(JobScript("  steps = 100000\n  waitat = 1 0x2000\n").c_str());
    TestWindow window;
    // The list starts with the shared steps and is extended in the loop below, before the window
    // runs.
    std::vector<StatusWindowTest::Step> steps = {
        {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
         [](CDetail& w) { w.GetStatusChannel()->SetIntervalSecond(1, 1); }, "shown"},
        AddJob(),
    };
    struct Case {
        int unit, real;
    } const cases[] = {{0, 85}, {1, 86}, {2, 87}};
    for (size_t i = 0; i < 3; ++i) {
        steps.push_back(ShowsNearEnd(cases[i].real, "near end of the unit"));
        // The index is captured by value: these steps run after the loop has ended. The table is
        // captured by reference, which is fine because it lives until the end of the test.
        steps.push_back({nullptr,
                         [&, i](CDetail& w) {
                             EXPECT_EQ(w.IsPaperRemain(), 1);
                             EXPECT_EQ(w.GetDialogView().GetMainButtonType(), 1601);
                             EXPECT_EQ(w.GetDialogView().GetSubButtonType(), 1616);
                             EXPECT_TRUE(IsWindowVisible(GetDlgItem(w.GetHandle(), IDC_SUB_BTN)));
                             // Each step prepares the next: after unit 0 comes unit 1, then unit
                             // 2, and after the last the ready printer, which must end the wait.
                             env.SetPrinter(i + 1 < 3 ? PaperNearEnd(cases[i + 1].unit) : Printer(kReady));
                         },
                         "next"});
    }
    steps.push_back({[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 1; },
                     [](CDetail& w) {
                         // The window's own flag and the meter's reason must both be gone once the
                         // status is the ready one.
                         EXPECT_EQ(w.IsPaperRemain(), 0);
                         EXPECT_FALSE(WaitsForPaper(w)) << "the wait is let go";
                     },
                     "ready"});
    // A step of its own, because the message to the agent may arrive later than the change in the
    // window.
    steps.push_back({[](CDetail&) { return AgentCleared(QDM_WAIT_REMAINPAPER); }, nullptr, "agent told"});
    steps.push_back(Close());
    env.Run(window, JOV_DLGTYPE_DETAIL, steps, 30000);
}

// The buttons of the near-end status in the pop-up form: Print lets the job
// go on; Stop cancels it for the waiting paper.
TEST_F(StatusJobs, PaperNearEndPrintGoesOnAndStopCancelsTheJob)
{
    // Print hands the reason back under id 203 and sends no delete command. Stop sends the delete
    // command under id 201, with 0x200000 under id 202.
    struct Case {
        const char* name;
        int button;
        bool cleared;
        bool deleted;
    } cases[] = {
        {"print", IDC_SUB_BTN, true, false},
        {"stop", IDOK, false, true},
    };
    env.SetNotify(13, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.SetPrinter(PaperNearEnd(0));
        WriteJobScript(JobScript("  steps = 100000\n  waitat = 1 0x2000\n").c_str());
        TestWindow window;
        env.Run(window, JOV_DLGTYPE_DETAIL,
                {
                    {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
                     [](CDetail& w) { w.GetStatusChannel()->SetIntervalSecond(1, 1); }, "shown"},
                    AddJob(),
                    ShowsNearEnd(85, "near end"),
                    {nullptr,
                     [&](CDetail& w) {
                         // BM_CLICK is sent, so the button's handler has finished when the next
                         // line checks its effect.
                         SendMessageW(GetDlgItem(w.GetHandle(), c.button), BM_CLICK, 0, 0);
                         EXPECT_EQ(w.IsPaperRemain(), 0);
                         if (c.cleared) EXPECT_FALSE(WaitsForPaper(w));
                     },
                     "pressed"},
                    {[&](CDetail&) {
                         // The two buttons leave different traces at the agent, so each case waits
                         // for its own.
                         if (c.cleared) return AgentCleared(QDM_WAIT_REMAINPAPER);
                         for (const std::string& v : SetJobInfoValues(202))
                             if (v == CAgentJournal::DwordHex(0x200000)) return true;
                         return false;
                     },
                     nullptr, "the agent was told"},
                    Close(),
                },
                30000);
        // Looked at only after the run, because for Print the point is that no delete command was
        // sent at any time.
        bool deleted = false;
        for (const std::string& v : SetJobInfoValues(201))
            if (v == CAgentJournal::DwordHex(QDM_COMMAND_DELETE)) deleted = true;
        EXPECT_EQ(deleted, c.deleted);
    }
}

namespace {

// The same search as in AgentCleared, but for a free choice of id. The job tests read commands
// under 201 and the value sent with a stop under 202.
bool AgentGot(unsigned long id, DWORD value)
{
    for (const std::string& v : SetJobInfoValues(id))
        if (v == CAgentJournal::DwordHex(value)) return true;
    return false;
}

DWORD ShownJobStatus(CDetail& w)
{
    // Zeroed, so that a job status which is not filled in reads as not paused.
    ProgressJobInfo job = {};
    w.GetProgressInfo().GetProgressData(&job, 1);
    return job.dwJobStatus;
}

} // namespace

// The progress form's job buttons: pause, resume once the job is paused,
// and stop, each sent to the agent for the shown job.
TEST_F(StatusJobs, JobButtonsPauseResumeAndStopTheShownJob)
{
    WriteJobScript(JobScript("  steps = 100000\n").c_str());
    TestWindow window;
    // Sends the click to a button of the status window and returns when it has been handled,
    // unlike Click, which posts to a dialog.
    auto click = [](CDetail& w, int id) { SendMessageW(GetDlgItem(w.GetHandle(), id), BM_CLICK, 0, 0); };
    // Visible alone is not enough, since a greyed button would take the click without any effect.
    auto usable = [](CDetail& w, int id) {
        HWND button = GetDlgItem(w.GetHandle(), id);
        return IsWindowVisible(button) && IsWindowEnabled(button);
    };
    env.Run(window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; }, nullptr, "shown"},
                AddJob(),
                {[&](CDetail& w) {
                     return w.GetDialogView().GetDialogType() == JOV_DLGTYPE_PROGRESS && usable(w, IDC_PRNPAUSE_BTN);
                 },
                 [&](CDetail& w) { click(w, IDC_PRNPAUSE_BTN); }, "printing"},
                {[](CDetail&) { return AgentGot(201, QDM_COMMAND_PAUSE); }, nullptr, "pause sent"},
                {[&](CDetail& w) { return (ShownJobStatus(w) & QDM_JOBSTATUS_PAUSED) && usable(w, IDC_PRNPAUSE_BTN); },
                 [&](CDetail& w) {
                     // Checked before the second click, so the resume command found in the next
                     // step must come from that click.
                     EXPECT_FALSE(AgentGot(201, QDM_COMMAND_RESUME));
                     // One button serves for both commands; which one it sends depends on the job
                     // being paused.
                     click(w, IDC_PRNPAUSE_BTN);
                 },
                 "paused"},
                {[](CDetail&) { return AgentGot(201, QDM_COMMAND_RESUME); }, nullptr, "resume sent"},
                {[&](CDetail& w) { return usable(w, IDC_PRNSTOP_BTN); },
                 [&](CDetail& w) {
                     click(w, IDC_PRNSTOP_BTN);
                     // The snapshot has to be off as soon as the click returns, before the agent
                     // has confirmed anything. The stop then shows at the agent as the delete
                     // command with 0x10000 under id 202, where the stop for waiting paper has
                     // 0x200000.
                     EXPECT_EQ(w.GetProgressInfo().IsEnable(), 0) << "the stopped job's snapshot";
                 },
                 "stop"},
                {[](CDetail&) { return AgentGot(201, QDM_COMMAND_DELETE) && AgentGot(202, 0x10000); }, nullptr,
                 "stop sent"},
                Close(),
            },
            30000);
}

namespace {

DWORD PopupPosition(const std::wstring& entry, const wchar_t* name)
{
    // The result of the call is not checked: a missing value leaves this number, which no real
    // window position equals.
    DWORD value = 0xDEADBEEF, size = sizeof value;
    RegGetValueW(HKEY_CURRENT_USER, entry.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

} // namespace

// The job-progress form with its tips lies whole inside the work area,
// moved no further than needed (its right and bottom edges on the work
// area's). A host's progress request for a print job with no window of the
// printer open: the window takes its place in the hidden progress form (the
// bottom-right corner, or the stored place) and then grows into the
// job-progress form, and the place it took is stored. The stored place of
// the second case passes the screen-size check although most of the window
// would be off the screen. In the third the window, shown in the corner,
// grows into the taller form of a printer error during the job: the
// window itself then moves back into the work area, its bottom edge on the
// work area's.
TEST_F(StatusJobs, JobProgressFormLiesWholeInsideTheWorkArea)
{
    RECT work = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The meter follows the job without the spooler, which under Wine lists
    // no job of another process (the host's job block names one).
    const wchar_t debugKey[] = L"Software\\Kavri\\JOV3\\Debug";
    const DWORD on = 1;
    // This setting holds for the whole machine, so it has to be removed again on each way out of
    // the test.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, debugKey, L"EnableProgress", REG_DWORD, &on, sizeof on));
    // The destructor removes the value also when an ASSERT leaves the test early.
    struct Restore {
        const wchar_t* key;
        ~Restore() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"EnableProgress"); }
    } restore = {debugKey};

    // The places are measured from the work area. If it ends at 1920 by 1040, the second case
    // stores 1840, 980, so only 80 by 60 pixels would show; the third stores 1919, 1039, its very
    // last pixel.
    struct Case {
        const char* name;
        bool stored;
        LONG x, y;
        bool grows; // a printer error follows the job-progress form
    } cases[] = {
        {"default corner", false, 0, 0, false},
        {"stored place partly off the screen", true, work.right - 80, work.bottom - 60, false},
        {"stored place in the corner, then a printer error", true, work.right - 1, work.bottom - 1, true},
    };
    // The tip button must be visible too: the tips are part of the form's height, and a rectangle
    // taken before they appear would be too small.
    const auto progressWithTips = [](CDetail& w) {
        return w.GetDialogView().GetDialogType() == JOV_DLGTYPE_PROGRESS && IsWindowVisible(w.GetHandle()) &&
               IsWindowVisible(GetDlgItem(w.GetHandle(), IDC_TIP_HELP_BTN));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring entry = env.EntryKey();
        // Removed for each case, since the window of the case before has stored its own place
        // here.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"PopupPOSX");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"PopupPOSY");
        if (c.stored) {
            // The cast keeps the bits of a negative coordinate; the comparison at the end converts
            // the same way.
            const DWORD x = static_cast<DWORD>(c.x), y = static_cast<DWORD>(c.y);
            RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"PopupPOSX", REG_DWORD, &x, sizeof x);
            RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"PopupPOSY", REG_DWORD, &y, sizeof y);
        }
        WriteJobScript(JobScript("  steps = 100000\n").c_str());
        TestWindow window;
        RECT shown = {}, help = {}, grown = {};
        DWORD storedX = 0, storedY = 0;
        std::vector<StatusWindowTest::Step> steps = {
            {progressWithTips,
             [&](CDetail& w) {
                 // The rectangles and the stored values are read in one step, so they describe the
                 // same place of the window.
                 GetWindowRect(w.GetHandle(), &shown);
                 GetWindowRect(GetDlgItem(w.GetHandle(), IDC_TIP_HELP_BTN), &help);
                 storedX = PopupPosition(entry, L"PopupPOSX");
                 storedY = PopupPosition(entry, L"PopupPOSY");
                 if (c.grows) {
                     // The status interval is set first, so the error reported next is picked up
                     // at that pace.
                     w.GetStatusChannel()->SetIntervalSecond(1, 1);
                     env.SetPrinter(Printer(kPaperOut));
                 }
             },
             "job-progress form with its tips"},
        };
        // Goes between the first step and the closing one, and only in the case that reports the
        // error.
        if (c.grows)
            steps.push_back({[](CDetail& w) {
                                 // The status number alone would not do: the error may be decoded
                                 // while the progress form is still shown.
                                 return StatusWindowTest::RealStatusNo(w) == 5 && IsWindowVisible(w.GetHandle()) &&
                                        w.GetDialogView().GetDialogType() != JOV_DLGTYPE_PROGRESS;
                             },
                             [&](CDetail& w) { GetWindowRect(w.GetHandle(), &grown); }, "the printer error's form"});
        steps.push_back(Close());
        // The window starts in the progress form and gets the job with its start, in the same kind
        // of block as in the packet test.
        env.Run(window, JOV_DLGTYPE_PROGRESS, steps, 30000, BuildCopyDataPacket({{11, L"1"}, {10, L"41"}}, {0}));
        if (c.grows) {
            // Shows first that the window really became taller; otherwise the checks of its edges
            // would prove nothing.
            EXPECT_GT(grown.bottom - grown.top, shown.bottom - shown.top) << "the window grew";
            EXPECT_GE(grown.top, work.top);
            EXPECT_EQ(grown.bottom, work.bottom) << "moved back into the work area, no further than needed";
            EXPECT_EQ(grown.right, work.right);
        }
        EXPECT_GE(shown.left, work.left);
        EXPECT_GE(shown.top, work.top);
        EXPECT_LE(shown.right, work.right);
        EXPECT_LE(shown.bottom, work.bottom) << "the tip row and its help button are on the screen";
        EXPECT_LE(help.bottom, work.bottom);
        // The equal edges say more than the limits above: the window may be moved back only until
        // it touches them.
        EXPECT_EQ(shown.right, work.right) << "moved no further than needed";
        EXPECT_EQ(shown.bottom, work.bottom) << "moved no further than needed";
        // The stored place must be the one after the move, not the place the window was first
        // given.
        EXPECT_EQ(storedX, static_cast<DWORD>(shown.left));
        EXPECT_EQ(storedY, static_cast<DWORD>(shown.top));
    }
}
