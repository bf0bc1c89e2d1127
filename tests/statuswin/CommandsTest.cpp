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
#include "SimFixture.h"
#include "StatusViewIds.h"

#include <gtest/gtest.h>

using namespace swin;

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"PopupPOSX");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"PopupPOSY");
    }
    StatusWindowTest env;
};

StatusWindowTest::Step Shows(int real, const char* what)
{
    return {[real](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == real; }, nullptr, what};
}

StatusWindowTest::Step Finish()
{
    return {nullptr,
            [](CDetail& w) {
                w.EndProc();
                w.EndDialogLoop(IDABORT);
            },
            "finish"};
}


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

TEST_F(Commands, MainButtonSendsTheCommandOfTheStatus)
{
    struct Case {
        const char* state;
        int real;
        int button;
        const char* bytes; // expected command on the printer, null for none
    } cases[] = {
        {"status = 0\nerror = 4\n", 6, 1606, "bytes=7273010001"}, // paper jam: cancel resets the printer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        env.SetPrinter(Printer(c.state));
        CDetail window;
        const size_t before = env.Journal().size();
        int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                             {
                                 Shows(c.real, "error shown"),
                                 {nullptr,
                                  [&](CDetail& w) {
                                      EXPECT_EQ(w.GetDialogView().GetMainButtonType(), c.button);
                                      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.GetHandle(), IDOK)));
                                      SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0);
                                      EXPECT_FALSE(w.IsClosing()) << "only the OK type closes";
                                      Pump(2500);
                                  },
                                  "press"},
                                 Finish(),
                             });
        EXPECT_EQ(result, IDABORT);
        const std::string journal = env.Journal().substr(before);
        if (c.bytes)
            EXPECT_EQ(CountLines(journal, "ZXSend", c.bytes), 1) << journal;
        else
            EXPECT_EQ(CountLines(journal, "ZXSend", "bytes="), 0) << journal;
    }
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
