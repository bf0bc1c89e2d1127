// The status window's commands and window handling against the simulated
// printer: the main button's command by the status (journal of the
// simulated printer), OK that hides a window with jobs left and
// WM_USERDETAIL that brings it back, the close command's rule, the one-shot
// timers, the stored pop-up position, and where the support button leads.
#include "StatusWindowEnv.h"

#include "BaseInfo.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "ProcessWatch.h"
#include "SimFixture.h"
#include "StatusViewIds.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <string>

using namespace swin;

namespace {

class Commands : public StatusWindowSuite {
protected:
    void SetUp() override
    {
        StatusWindowSuite::SetUp();
        if (HasFatalFailure()) return;
        RegDeleteKeyValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"PopupPOSX");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"PopupPOSY");
    }
};

int CountLines(const std::string& text, const std::string& a, const std::string& b)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

DWORD EntryDword(const std::wstring& key, const wchar_t* name, DWORD missing)
{
    DWORD value = missing, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return missing;
    return value;
}

// A window that records the job messages its timers send.
class RecordingDetail : public CDetail {
public:
    void OnProgressIFStatus(WPARAM source, LPARAM jobId) override { status.push_back({source, jobId}); }
    void OnProgressIFWait(WPARAM wParam, LPARAM jobId) override { wait.push_back({wParam, jobId}); }
    std::vector<std::pair<WPARAM, LPARAM>> status, wait;
};

} // namespace

namespace {

// Where a command went: the simulated printer's ZXSend lines of its bytes on
// one channel handle.
int Sent(const std::string& journal, const char* bytes, int handle)
{
    return CountLines(journal, std::string("handle=") + std::to_string(handle) + " ", std::string("bytes=") + bytes);
}

const char kRs[] = "7273010001";
const char kPj[] = "706a010001";
const char kPe[] = "7065010001";

enum Channel { kNone, kCommand, kReset };

int HandleOf(CDetail& w, Channel channel)
{
    CZxCmdChnl* c = channel == kCommand ? w.GetCommandChannel() : w.GetResetChannel();
    return c ? c->GetChannelHandle() : -1;
}

std::wstring ButtonText(CDetail& w, int id) { return StatusWindowTest::Text(w, id); }

} // namespace

// The main button by the status and the form: the type the view shows, its
// caption, the command it sends and on which channel, and whether the shown
// job is cancelled (the snapshot is disabled). The window's polls are
// stopped so that each row's status stays; the commands go to the simulated
// printer through the window's own command channels.
TEST_F(Commands, MainButtonSendsTheCommandOfTheStatus)
{
    struct Case {
        const char* name;
        int form;
        int statusNo;
        int printServer;
        int rowButton; // 0: the table row's own main button
        int type;
        const wchar_t* caption;
        Channel channel;
        const char* bytes;
        bool cancelsJob;
    } cases[] = {
        {"paper jam, detailed form", JOV_DLGTYPE_DETAIL, 6, 0, 0, 1606, L"Cancel", kReset, kRs, false},
        {"paper jam, pop-up form", JOV_DLGTYPE_POPUP, 6, 0, 0, 1606, L"Cancel", kReset, kRs, true},
        {"paper jam through a print server, pop-up form: stop", JOV_DLGTYPE_POPUP, 6, 1, 0, 1601, L"Stop", kNone,
         nullptr, true},
        {"ink out, pop-up form", JOV_DLGTYPE_POPUP, 2, 0, 0, 1612, L"Stop/Reset", kReset, kRs, true},
        {"ink out through a print server, pop-up form: the job only", JOV_DLGTYPE_POPUP, 2, 1, 0, 1612,
         L"Stop/Reset", kNone, nullptr, true},
        {"paper out, pop-up form: stop", JOV_DLGTYPE_POPUP, 5, 0, 0, 1601, L"Stop", kNone, nullptr, true},
        {"paper button, detailed form", JOV_DLGTYPE_DETAIL, 5, 0, 1605, 1605, L"Eject Paper", kCommand, kPj, false},
        {"paper button, pop-up form", JOV_DLGTYPE_POPUP, 5, 0, 1605, 1605, L"Eject Paper", kCommand, kPj, false},
        // Last: OK closes a window without jobs.
        {"ink out through a print server, detailed form: OK", JOV_DLGTYPE_DETAIL, 2, 1, 0, 1600, L"OK", kNone,
         nullptr, false},
    };
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            Shows(1, "ready"),
            {[](CDetail& w) {
                 return w.GetCommandChannel()->GetChannelHandle() > 0 && w.GetResetChannel()->GetChannelHandle() > 0;
             },
             [&](CDetail& w) {
                 StopPolling(w);
                 const size_t before = env.Journal().size();
                 std::map<std::string, int> expected; // "<bytes>@<handle>" -> count
                 for (const Case& c : cases) {
                     SCOPED_TRACE(c.name);
                     ShowStatus(w,
                                c.rowButton ? RowStatus(c.statusNo, c.rowButton, 0) : TableStatus(c.statusNo, c.printServer),
                                c.form);
                     ASSERT_EQ(w.GetDialogView().GetDialogType(), c.form);
                     EXPECT_EQ(w.GetDialogView().GetMainButtonType(), c.type);
                     EXPECT_EQ(ButtonText(w, IDOK), c.caption);
                     HWND button = GetDlgItem(w.GetHandle(), IDOK);
                     ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button));
                     // A job left: OK hides the window instead of closing it.
                     if (c.type == 1600) {
                         // The meter's worker keeps the job the spooler does not know.
                         w.GetProgressMeter().SetDebugFlag(1);
                         ASSERT_EQ(w.GetProgressMeter().AddPMJob(4321, 0), 1);
                     }
                     w.GetProgressInfo().SetEnable(1);
                     SendMessageW(button, BM_CLICK, 0, 0);
                     EXPECT_FALSE(w.IsClosing());
                     EXPECT_EQ(w.GetProgressInfo().IsEnable(), c.cancelsJob ? 0 : 1) << "the shown job's snapshot";
                     if (c.type == 1600) {
                         EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_HIDEPROGRESS)
                             << "OK with a job left hides the window";
                         w.GetDialogView().ChangeDialogType(JOV_DLGTYPE_DETAIL);
                     }
                     if (c.channel == kNone) {
                         Pump(200);
                         continue;
                     }
                     const int handle = HandleOf(w, c.channel);
                     const int count = ++expected[std::string(c.bytes) + "@" + std::to_string(handle)];
                     EXPECT_TRUE(PumpUntil([&] { return Sent(env.Journal().substr(before), c.bytes, handle) >= count; },
                                           15000))
                         << "command on channel handle " << handle;
                 }
                 Pump(1000);
                 const std::string journal = env.Journal().substr(before);
                 for (const char* bytes : {kRs, kPj, kPe})
                     for (Channel channel : {kCommand, kReset}) {
                         const int handle = HandleOf(w, channel);
                         const auto at = expected.find(std::string(bytes) + "@" + std::to_string(handle));
                         EXPECT_EQ(Sent(journal, bytes, handle), at == expected.end() ? 0 : at->second)
                             << bytes << " on handle " << handle << "\n" << journal;
                     }
                 w.GetProgressMeter().RemoveJob(4321);
                 w.GetProgressMeter().Destroy();
             },
             "rows"},
            Finish(),
        });
    EXPECT_EQ(result, IDABORT);
}

// The sub button by its type: the paper and ink-return commands go on the
// command channel and their replies are taken; print only acts on a job
// that waits for paper (none here); a row without a sub button hides it.
TEST_F(Commands, SubButtonSendsTheCommandOfItsType)
{
    struct Case {
        const char* name;
        int form;
        int statusNo;
        int rowSub; // -1: the table row's own
        int type;
        const wchar_t* caption;
        const char* bytes;
    } cases[] = {
        {"paper button", JOV_DLGTYPE_DETAIL, 5, 1605, 1605, L"Eject Paper", kPj},
        {"ink return", JOV_DLGTYPE_DETAIL, 5, 1608, 1608, L"Ink Return", kPe},
        {"ink return, pop-up form", JOV_DLGTYPE_POPUP, 5, 1608, 1608, L"Ink Return", kPe},
        {"print without a paper wait", JOV_DLGTYPE_POPUP, 85, -1, 1616, L"Print", nullptr},
        {"print is not offered in the detailed form", JOV_DLGTYPE_DETAIL, 85, -1, 0, nullptr, nullptr},
    };
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) { return w.GetCommandChannel()->GetChannelHandle() > 0; },
             [&](CDetail& w) {
                 StopPolling(w);
                 const size_t before = env.Journal().size();
                 const int handle = w.GetCommandChannel()->GetChannelHandle();
                 std::map<std::string, int> expected;
                 for (const Case& c : cases) {
                     SCOPED_TRACE(c.name);
                     ShowStatus(w, c.rowSub >= 0 ? RowStatus(c.statusNo, 1601, c.rowSub) : TableStatus(c.statusNo),
                                c.form);
                     EXPECT_EQ(w.GetDialogView().GetSubButtonType(), c.type);
                     HWND button = GetDlgItem(w.GetHandle(), IDC_SUB_BTN);
                     if (!c.caption) {
                         EXPECT_FALSE(IsWindowVisible(button));
                         continue;
                     }
                     ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button));
                     EXPECT_EQ(ButtonText(w, IDC_SUB_BTN), c.caption);
                     SendMessageW(button, BM_CLICK, 0, 0);
                     if (!c.bytes) {
                         Pump(200);
                         continue;
                     }
                     const int count = ++expected[c.bytes];
                     EXPECT_TRUE(PumpUntil([&] { return Sent(env.Journal().substr(before), c.bytes, handle) >= count; },
                                           15000));
                     // The reply is taken from the channel and the buttons
                     // stay usable.
                     EXPECT_TRUE(PumpUntil([&] { return w.GetCommandChannel()->GetReplyCount() == 0; }, 15000));
                     EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.GetHandle(), IDOK)));
                     EXPECT_TRUE(IsWindowEnabled(button));
                 }
                 Pump(1000);
                 const std::string journal = env.Journal().substr(before);
                 EXPECT_EQ(Sent(journal, kPj, handle), 1) << journal;
                 EXPECT_EQ(Sent(journal, kPe, handle), 2) << journal;
                 EXPECT_EQ(CountLines(journal, "ZXSend", std::string("bytes=") + kRs), 0) << journal;
             },
             "rows"},
            Finish(),
        });
    EXPECT_EQ(result, IDABORT);
}

// A reply is taken only from the channel whose handle the message names:
// the window's message for another handle leaves it queued.
TEST_F(Commands, ReplyIsTakenOnlyFromTheChannelOfItsHandle)
{
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) { return w.GetCommandChannel()->GetChannelHandle() > 0; },
             [&](CDetail& w) {
                 StopPolling(w);
                 ShowStatus(w, RowStatus(5, 1601, 1608), JOV_DLGTYPE_DETAIL);
                 CZxCmdChnl* channel = w.GetCommandChannel();
                 SendMessageW(GetDlgItem(w.GetHandle(), IDC_SUB_BTN), BM_CLICK, 0, 0);
                 // The worker queues the reply and posts its message; the
                 // message waits while this thread does not run messages.
                 WaitUntil([&] { return channel->GetReplyCount() != 0; }, 15000, 20);
                 ASSERT_EQ(channel->GetReplyCount(), 1);
                 const int handle = channel->GetChannelHandle();
                 for (int other : {0, handle + 1000, w.GetResetChannel()->GetChannelHandle()})
                     SendMessageW(w.GetHandle(), WM_ZXCMD_REPLY, static_cast<WPARAM>(other), 10);
                 EXPECT_EQ(channel->GetReplyCount(), 1) << "replies of other handles are not this channel's";
                 EXPECT_TRUE(PumpUntil([&] { return channel->GetReplyCount() == 0; }, 15000));
             },
             "reply"},
            Finish(),
        });
    EXPECT_EQ(result, IDABORT);
}

TEST_F(Commands, CloseIsRefusedWhileTheCloseItemIsGrayed)
{
    env.SetPrinter(Printer("status = 0\nerror = 4\n"));
    CDetail window;
    int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                         {
                             Shows(6, "paper jam"),
                             {nullptr,
                              [&](CDetail& w) {
                                  SendMessageW(w.GetHandle(), WM_CLOSE, 0, 0);
                                  EXPECT_FALSE(w.IsClosing()) << "the cancel button is up: no close";
                                  env.SetPrinter(Printer(kReady));
                              },
                              "close refused"},
                             Shows(1, "ready"),
                             {nullptr, [](CDetail& w) { SendMessageW(w.GetHandle(), WM_CLOSE, 0, 0); }, "close"},
                         });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Commands, OkWithJobsLeftHidesAndUserDetailBringsTheDetailedFormBack)
{
    CDetail window;
    int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                         {
                             Shows(1, "ready"),
                             {nullptr,
                              [](CDetail& w) {
                                  // The meter's worker keeps the job the spooler does not know.
                                  w.GetProgressMeter().SetDebugFlag(1);
                                  w.GetProgressMeter().AddPMJob(4321, 0);
                                  SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0);
                                  EXPECT_FALSE(w.IsClosing());
                                  EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_HIDEPROGRESS);
                                  EXPECT_FALSE(IsWindowVisible(w.GetHandle()));
                                  EXPECT_TRUE(w.IsAutomaticMode());
                                  // A show request of the hidden form stays hidden.
                                  ShowWindow(w.GetHandle(), SW_SHOWNA);
                                  EXPECT_FALSE(IsWindowVisible(w.GetHandle()));
                                  SendMessageW(w.GetHandle(), WM_USERDETAIL, 0, 0);
                                  EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_DETAIL);
                                  EXPECT_TRUE(IsWindowVisible(w.GetHandle()));
                                  EXPECT_FALSE(w.IsAutomaticMode());
                                  EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 1000);
                                  w.GetProgressMeter().RemoveJob(4321);
                                  w.GetProgressMeter().Destroy();
                              },
                              "ok"},
                             Shows(1, "next poll"),
                             {nullptr, [](CDetail& w) { SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0); }, "ok"},
                         });
    EXPECT_EQ(result, IDOK);
}

TEST_F(Commands, JobTimersFireOnceWithTheirMessages)
{
    RecordingDetail window;
    int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                         {
                             {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
                              [](CDetail& w) {
                                  SetTimer(w.GetHandle(), kDetailWaitTimer, 100, nullptr);
                                  SetTimer(w.GetHandle(), kDetailProgressTimer, 100, nullptr);
                                  Pump(700);
                              },
                              "timers"},
                             Finish(),
                         });
    EXPECT_EQ(result, IDABORT);
    ASSERT_EQ(window.wait.size(), 1u) << "timer 10 posts one wait message and ends";
    EXPECT_EQ(window.wait[0].first, 0u);
    ASSERT_EQ(window.status.size(), 1u) << "timer 9 sends one progress message and ends";
    EXPECT_EQ(window.status[0].first, 1u);
}

TEST_F(Commands, PopupPositionOffTheScreenIsReplacedAndWrittenBack)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, env.EntryKey().c_str(), 0, KEY_SET_VALUE, &key));
    const DWORD x = 5000, y = 100;
    RegSetValueExW(key, L"PopupPOSX", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), sizeof x);
    RegSetValueExW(key, L"PopupPOSY", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&y), sizeof y);
    RegCloseKey(key);
    env.SetPrinter(Printer(kPaperOut));
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_POPUP,
        {
            Shows(5, "paper out"),
            {nullptr,
             [&](CDetail& w) {
                 RECT r = {};
                 GetWindowRect(w.GetHandle(), &r);
                 const int width = r.right - r.left;
                 EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXFULLSCREEN) - width) / 2) << "centred in the detailed form";
                 EXPECT_EQ(r.top, 100) << "the valid Y is kept";
                 EXPECT_EQ(EntryDword(env.EntryKey(), L"PopupPOSX", 0), static_cast<DWORD>(r.left));
                 EXPECT_EQ(EntryDword(env.EntryKey(), L"PopupPOSY", 0), 100u);
                 // Moving the window stores the new place.
                 SetWindowPos(w.GetHandle(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                 EXPECT_EQ(EntryDword(env.EntryKey(), L"PopupPOSX", 0), 40u);
                 EXPECT_EQ(EntryDword(env.EntryKey(), L"PopupPOSY", 0), 50u);
             },
             "placed"},
            Finish(),
        });
    EXPECT_EQ(result, IDABORT);
}

// A printer without a monitoring key: the pop-up takes its default place
// and no position is read or written (an empty key path would name the
// root of HKEY_CURRENT_USER).
TEST_F(Commands, WithoutAMonitoringKeyNoPopupPositionIsReadOrWritten)
{
    struct NoEntry {
        static int Find(const wchar_t*, const wchar_t*, const wchar_t*, int*, wchar_t*, int, int*) { return 1; }
    };
    BaseInfoServices services = GetBaseInfoServices();
    services.GetOrCreateTargetPrnKey = &NoEntry::Find;
    SetBaseInfoServices(&services);
    struct Restore {
        ~Restore() { SetBaseInfoServices(nullptr); }
    } restore;
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    base.SetPrinterInformation(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               CSimFixture::ProfilePath(1).c_str(), CSimFixture::BinFile(L"jovres.dll").c_str(),
                               nullptr);
    ASSERT_TRUE(base.GetCurrentUserKey().IsEmpty());
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, env.EntryKey().c_str()));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, nullptr, L"PopupPOSX");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, nullptr, L"PopupPOSY");
    const DWORD rootX = 5000;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, nullptr, L"PopupPOSX", REG_DWORD, &rootX, sizeof rootX));

    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_POPUP,
        {
            {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
             [&](CDetail& w) {
                 EXPECT_TRUE(w.GetPrinterKey().IsEmpty());
                 RECT r = {};
                 GetWindowRect(w.GetHandle(), &r);
                 const int width = r.right - r.left, height = r.bottom - r.top;
                 EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXFULLSCREEN) - width) / 2) << "the default place";
                 EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION) - height) / 2);
                 SetWindowPos(w.GetHandle(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             },
             "placed"},
            Finish(),
        });
    EXPECT_EQ(result, IDABORT);
    EXPECT_EQ(EntryDword(L"", L"PopupPOSX", 0), rootX) << "the root's value is neither taken nor replaced";
    EXPECT_EQ(EntryDword(L"", L"PopupPOSY", 0xDEAD), 0xDEADu) << "nothing written into the root";
    RegDeleteKeyValueW(HKEY_CURRENT_USER, nullptr, L"PopupPOSX");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, nullptr, L"PopupPOSY");
}

// WM_ENDSESSION: a cancelled log-off (wParam FALSE) leaves the window as
// it was; a session that ends closes it and ends its loop.
TEST_F(Commands, EndSessionClosesTheWindowOnlyWhenTheSessionEnds)
{
    CDetail window;
    DWORD sent = 0;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            Shows(1, "ready"),
            {nullptr,
             [](CDetail& w) {
                 SendMessageW(w.GetHandle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                 SendMessageW(w.GetHandle(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
             },
             "log-off cancelled"},
            {nullptr,
             [&](CDetail& w) {
                 EXPECT_TRUE(IsWindowVisible(w.GetHandle()));
                 EXPECT_FALSE(w.IsClosing());
                 EXPECT_NE(w.GetStatusChannel(), nullptr) << "the status thread still runs";
                 env.SetPrinter(Printer(kPaperOut));
             },
             "still running"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 5; },
             [&](CDetail& w) {
                 sent = env.Elapsed();
                 SendMessageW(w.GetHandle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
             },
             "follows the printer; session ends"},
        },
        10000);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_LT(env.Elapsed() - sent, 2000u) << "the loop ended with the session";
    EXPECT_EQ(window.GetStatusChannel(), nullptr);
}

TEST_F(Commands, SupportLeadsToAnExistingProgramFirstThenToTheWebPage)
{
    const std::wstring driver = JovSim::kDriverName;
    const std::wstring program = L"software\\KAVRI\\" + driver + L" Remedor";
    const std::wstring url = L"software\\KAVRI\\" + driver + L" TS_URL";
    const std::wstring existing = CSimFixture::ProfilePath(1);
    auto set = [](const std::wstring& key, const wchar_t* value, const std::wstring& text) {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &h, nullptr));
        RegSetValueExW(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
    };
    struct Case {
        std::wstring programKey, programFile, urlKey, urlText;
        int kind;
        std::wstring target;
    } cases[] = {
        {program + L"\\E", existing, url + L"\\E", L"http://support.example/", 1, existing},
        // A program that is not there does not count; a later subkey's URL does.
        {program + L"\\E", L"C:\\nowhere\\support.exe", url + L"\\B", L"http://support.example/b", 2,
         L"http://support.example/b"},
        {program + L"\\A", existing, L"", L"", 1, existing},
        {L"", L"", L"", L"", 0, L""},
    };
    for (const Case& c : cases) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, program.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, url.c_str());
        if (!c.programKey.empty()) set(c.programKey, L"KeyFile", c.programFile);
        if (!c.urlKey.empty()) set(c.urlKey, L"TSupportURL", c.urlText);
        CDetail window;
        int kind = -1;
        CWideString target = window.OpenSupport(&kind);
        EXPECT_EQ(kind, c.kind) << c.target.c_str();
        EXPECT_STREQ(target.GetText(), c.target.c_str());
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, program.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, url.c_str());
}

namespace {

// A token of this user without the administrators' rights (the group only
// denies) and without privileges: what a standard user's program holds.
HANDLE StandardUserToken()
{
    HANDLE own = nullptr, restricted = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own)) return nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins);
    SID_AND_ATTRIBUTES deny = {admins, 0};
    if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 1, &deny, 0, nullptr, 0, nullptr, &restricted))
        restricted = nullptr;
    HANDLE impersonation = nullptr;
    if (restricted) DuplicateToken(restricted, SecurityImpersonation, &impersonation);
    if (restricted) CloseHandle(restricted);
    FreeSid(admins);
    CloseHandle(own);
    return impersonation;
}

bool IsAdministrator()
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins);
    BOOL member = FALSE;
    CheckTokenMembership(nullptr, admins, &member);
    FreeSid(admins);
    return member != FALSE;
}

} // namespace

// Offline cancel against Wine's spooler, which lists no jobs (EnumJobsW
// answers none): the button is offered only with queued jobs, and the
// passes end when the spooler lists none of the meter's jobs (leaving them
// to the meter) instead of spinning, with a standard user's rights too (the
// window's thread impersonating a restricted token). The deleting passes
// run against a played queue in the next test.
TEST_F(Commands, OfflineCancelEndsWhenTheSpoolerListsNoneOfTheJobs)
{
    struct Case {
        const char* name;
        bool standardUser;
    } cases[] = {{"own rights", false}, {"standard user", true}};
    CDetail window;
    int result = RunReady(window, "offline cancel", [&](CDetail& w) {
        StopPolling(w);
        ShowStatus(w, TableStatus(72), JOV_DLGTYPE_DETAIL);
        EXPECT_EQ(w.GetDialogView().GetSubButtonType(), 0) << "no queued job: no offline cancel";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CProgressMeter& meter = w.GetProgressMeter();
            // The row as the table gives it with a queued job.
            ShowStatus(w, RowStatus(72, 1600, 1614), JOV_DLGTYPE_DETAIL);
            ASSERT_EQ(w.GetDialogView().GetSubButtonType(), 1614);
            EXPECT_EQ(ButtonText(w, IDC_SUB_BTN), L"Cancel Offline");
            HANDLE token = c.standardUser ? StandardUserToken() : nullptr;
            if (c.standardUser) {
                ASSERT_NE(token, nullptr);
                ASSERT_TRUE(SetThreadToken(nullptr, token));
                EXPECT_FALSE(IsAdministrator()) << "the token denies the administrators' rights";
            }
            meter.SetDebugFlag(1); // the meter's worker keeps jobs the spooler does not know
            meter.AddPMJob(987654, 0);
            meter.AddPMJob(987655, 0);
            const int jobs = meter.GetJobCount();
            const DWORD start = GetTickCount();
            SendMessageW(GetDlgItem(w.GetHandle(), IDC_SUB_BTN), BM_CLICK, 0, 0);
            const DWORD took = GetTickCount() - start;
            const int left = meter.GetJobCount();
            if (token) {
                SetThreadToken(nullptr, nullptr);
                CloseHandle(token);
            }
            EXPECT_LT(took, 2000u) << "the passes end";
            EXPECT_EQ(left, jobs) << "jobs the spooler does not list stay with the meter";
            EXPECT_FALSE(w.IsClosing());
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.GetHandle(), IDC_SUB_BTN)));
            meter.RemoveJob(987654);
            meter.RemoveJob(987655);
        }
        w.GetProgressMeter().Destroy();
    });
    EXPECT_EQ(result, IDABORT);
}

namespace {

// A spooler queue played for the offline cancel: the jobs listed for each
// printer (in spooler order), and every list and job control the window
// asked for, by the name of the printer whose handle it gave.
struct PlayedQueue {
    std::map<std::wstring, std::vector<DWORD>> jobs;
    std::vector<std::wstring> listed;
    struct Control {
        std::wstring printer;
        DWORD job, level, command;
        bool info;
    };
    std::vector<Control> controls;
    bool administerDenied = false; // a standard user's rights on the printer
    std::vector<DWORD> opened;     // the access each open asked for
};
PlayedQueue g_queue;

std::wstring PrinterNameOf(HANDLE printer)
{
    DWORD needed = 0;
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (!needed || !GetPrinterW(printer, 1, info.data(), needed, &needed)) return L"?";
    const wchar_t* name = reinterpret_cast<const PRINTER_INFO_1W*>(info.data())->pName;
    return name ? name : L"";
}

BOOL WINAPI PlayedEnumJobs(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size,
                           LPDWORD needed, LPDWORD returned)
{
    const std::wstring name = PrinterNameOf(printer);
    const std::vector<DWORD>& jobs = g_queue.jobs[name];
    if (level != 2 || firstJob != 0 || count < jobs.size()) return FALSE;
    *needed = static_cast<DWORD>(jobs.size() * sizeof(JOB_INFO_2W));
    *returned = 0;
    if (size < *needed || (!buffer && *needed)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    g_queue.listed.push_back(name);
    JOB_INFO_2W* out = reinterpret_cast<JOB_INFO_2W*>(buffer);
    for (size_t i = 0; i < jobs.size(); ++i) {
        out[i] = JOB_INFO_2W();
        out[i].JobId = jobs[i];
    }
    *returned = static_cast<DWORD>(jobs.size());
    return TRUE;
}

BOOL WINAPI PlayedOpenPrinter(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults)
{
    const DWORD access = defaults ? defaults->DesiredAccess : 0;
    g_queue.opened.push_back(access);
    if (g_queue.administerDenied && (access & PRINTER_ACCESS_ADMINISTER)) {
        *printer = nullptr;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return OpenPrinterW(name, printer, defaults);
}

BOOL WINAPI PlayedSetJob(HANDLE printer, DWORD job, DWORD level, LPBYTE info, DWORD command)
{
    const std::wstring name = PrinterNameOf(printer);
    g_queue.controls.push_back({name, job, level, command, info != nullptr});
    std::vector<DWORD>& jobs = g_queue.jobs[name];
    if (command == JOB_CONTROL_DELETE) jobs.erase(std::remove(jobs.begin(), jobs.end(), job), jobs.end());
    return TRUE;
}

} // namespace

// The offline cancel's deleting passes against a played queue: each pass
// deletes the first listed job (spooler order) that the meter follows and
// takes it off the meter; jobs the meter does not follow, and the jobs of
// another printer, are left alone; a followed job that the spooler does not
// list stays with the meter and the passes end. A standard user, refused
// the right to administer the printer, deletes through a plain open.
TEST_F(Commands, OfflineCancelDeletesTheListedJobsThatTheMeterFollows)
{
    const std::wstring printer = L"JOV Sim Printer", other = L"JOV Sim Other";
    struct Case {
        const char* name;
        std::vector<DWORD> spooled; // the window's printer, in spooler order
        std::vector<DWORD> meter;   // the meter's jobs, in its order
        std::vector<DWORD> deleted; // in this order
        std::vector<DWORD> left;    // with the meter afterwards
        bool standardUser;
    } cases[] = {
        {"each followed job, in spooler order", {11, 12, 13}, {13, 11}, {11, 13}, {}, false},
        {"spooler order before the meter's", {22, 21}, {21, 22}, {22, 21}, {}, false},
        {"a followed job that is not listed stays", {31}, {32, 31}, {31}, {32}, false},
        {"none of the listed jobs is followed", {41, 42}, {43}, {}, {43}, false},
        {"a standard user", {51, 52}, {52, 53}, {52}, {53}, true},
    };
    CDetail::SetJobProcs(&PlayedEnumJobs, &PlayedSetJob, &PlayedOpenPrinter);
    CDetail window;
    int result = RunReady(window, "offline cancel", [&](CDetail& w) {
        StopPolling(w);
        CProgressMeter& meter = w.GetProgressMeter();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            g_queue = PlayedQueue();
            g_queue.administerDenied = c.standardUser;
            g_queue.jobs[printer] = c.spooled;
            g_queue.jobs[other] = {11, 13, 21, 22, 31, 32, 43}; // the same ids on another printer
            meter.SetDebugFlag(1); // the meter's worker keeps jobs the spooler does not know
            for (DWORD job : c.meter) meter.AddPMJob(job, 0);
            std::vector<DWORD> held;
            for (int i = 0; i < meter.GetJobCount(); ++i) held.push_back(meter.GetJobIdAt(i));
            ASSERT_EQ(held, c.meter);
            ShowStatus(w, RowStatus(72, 1600, 1614), JOV_DLGTYPE_DETAIL);
            ASSERT_EQ(w.GetDialogView().GetSubButtonType(), 1614);
            SendMessageW(GetDlgItem(w.GetHandle(), IDC_SUB_BTN), BM_CLICK, 0, 0);

            std::vector<DWORD> deleted;
            for (const PlayedQueue::Control& control : g_queue.controls) {
                EXPECT_EQ(control.printer, printer);
                EXPECT_EQ(control.command, static_cast<DWORD>(JOB_CONTROL_DELETE));
                EXPECT_EQ(control.level, 0u);
                EXPECT_FALSE(control.info);
                deleted.push_back(control.job);
            }
            EXPECT_EQ(deleted, c.deleted);
            for (const std::wstring& listed : g_queue.listed) EXPECT_EQ(listed, printer);
            // One list per pass: one for each deleted job, and the last one that deletes nothing.
            const size_t passes = c.deleted.size() + (c.left.empty() ? 0 : 1);
            EXPECT_EQ(g_queue.listed.size(), passes);
            // Each pass opens the printer to administer it; a standard user's
            // refused open is followed by a plain one.
            const DWORD administer = PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER;
            std::vector<DWORD> opens;
            for (size_t i = 0; i < passes; ++i) {
                opens.push_back(administer);
                if (c.standardUser) opens.push_back(PRINTER_ACCESS_USE);
            }
            EXPECT_EQ(g_queue.opened, opens);
            std::vector<DWORD> left;
            for (int i = 0; i < meter.GetJobCount(); ++i) left.push_back(meter.GetJobIdAt(i));
            EXPECT_EQ(left, c.left);
            EXPECT_EQ(g_queue.jobs[other].size(), 7u);
            EXPECT_FALSE(w.IsClosing());
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.GetHandle(), IDC_SUB_BTN)));
            for (DWORD job : left) meter.RemoveJob(job);
        }
        meter.Destroy();
    });
    CDetail::SetJobProcs(nullptr, nullptr);
    EXPECT_EQ(result, IDABORT);
}

namespace {

// The printer behind a print server that takes SNMP-wrapped commands on
// channel 0x4 and passes the unwrapped reset too, answering it with reply.
std::string PrintServer(const char* reply, bool printServer)
{
    return std::string("[printer]\nname = JOV Sim Printer\nport = FILE:\n") +
           (printServer ? "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC,D4;MDL:JOVSIM100;CLS:PRINTER;\n"
                          "channel = 0x10000005 0x0007\nchannel = 0x4 0x8007\nchannel = 0x10010003 0x0003\n"
                          "print-server = snmp\nsnmp-raw = answer\n"
                        : "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
                          "channel = 0x10000005 0x0007\nchannel = 0x10010003 0x0003\n") +
           "command = \"rs\" 01 00 01 => \"" + reply + "\"\n[state]\nreads = forever\n" + kReady;
}

} // namespace

// The reset's reply: a print server that is not ready ("rj:NA;", "rj:BUSY;")
// is asked again, three more times at most; a ready one, or a printer that
// is no print server, is not.
TEST_F(Commands, ResetIsAskedAgainWhileThePrintServerIsNotReady)
{
    struct Case {
        const char* name;
        bool printServer;
        std::vector<const char*> replies; // one window, the reply changed between presses
        std::vector<int> sent;            // resets sent for each press
    } cases[] = {
        {"print server", true, {"rj:NA;", "rj:BUSY;", "rj:OK;"}, {4, 4, 1}},
        {"no print server", false, {"rj:NA;"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.SetPrinter(PrintServer(c.replies[0], c.printServer));
        // The engine keeps a printer's device identifier for the life of the
        // process, and the earlier windows of this program read the plain
        // printer's: the simulated printer is another one from here on.
        CZxApiBase::Instance().ForgetDeviceIds();
        CDetail window;
        int result = env.Run(
            window, JOV_DLGTYPE_DETAIL,
            {
                {[&](CDetail& w) {
                     CZxCmdChnl* reset = w.GetResetChannel();
                     return reset->GetChannelHandle() > 0 && (!c.printServer || reset->GetPrintServerType() == 1);
                 },
                 [&](CDetail& w) {
                     StopPolling(w);
                     CZxCmdChnl* reset = w.GetResetChannel();
                     EXPECT_EQ(reset->GetSelectedChannel(), c.printServer ? 4u : 0x10000005u);
                     const int handle = reset->GetChannelHandle();
                     for (size_t i = 0; i < c.replies.size(); ++i) {
                         SCOPED_TRACE(c.replies[i]);
                         env.SetPrinter(PrintServer(c.replies[i], c.printServer));
                         Pump(100);
                         const size_t before = env.Journal().size();
                         ShowStatus(w, TableStatus(6), JOV_DLGTYPE_DETAIL);
                         ASSERT_EQ(w.GetDialogView().GetMainButtonType(), 1606);
                         SendMessageW(GetDlgItem(w.GetHandle(), IDOK), BM_CLICK, 0, 0);
                         EXPECT_TRUE(PumpUntil([&] { return Sent(env.Journal().substr(before), kRs, handle) >= c.sent[i]; },
                                               5000));
                         Pump(1200);
                         EXPECT_EQ(Sent(env.Journal().substr(before), kRs, handle), c.sent[i]) << env.Journal().substr(before);
                     }
                 },
                 "resets"},
                Finish(),
            },
            30000);
        EXPECT_EQ(result, IDABORT);
    }
}
