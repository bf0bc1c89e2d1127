// CDolkWaitDialog: the date rules of the check kinds on real registry
// values (the printer entry's last confirmed warning, the debug date), and
// the whole check for a job that waits for it: the real progress meter
// following a job of the simulated agent, the installed simulated printer,
// and the warning of the user's country answered by a click.
#include "CheckPrinters.h"
#include "SimFixture.h"
#include "SimPrinterSetup.h"
#include "WaitTestEnv.h"

#include "CartridgeIds.h"
#include "DolkWaitDialog.h"
#include "ModelModules.h"
#include "MonitorState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The process id in the key name keeps two runs at the same time apart, so the tree delete in one
// run's SetUp or TearDown cannot remove the other's values.
std::wstring TestRoot() { return L"Software\\JovTests\\dolkwait_" + std::to_wstring(GetCurrentProcessId()); }
std::wstring EntryKey() { return TestRoot() + L"\\P0000000000000003"; }
// The same path is used under two roots: SetToday writes it below HKEY_LOCAL_MACHINE, SetNation
// below HKEY_CURRENT_USER. Both lie outside TestRoot, so deleting the test tree does not remove
// them.
const wchar_t kDebugKey[] = L"Software\\Kavri\\JOV3\\Debug";

int NoRedirect(int, const wchar_t*) { return 0; }
void NoTerminate() {}
// Answers the lookup of a printer's registry entry with EntryKey() for any printer, so the code
// under test reads and writes the test's own key.
int TestEntry(const wchar_t*, const wchar_t*, const wchar_t*, int* network, wchar_t* keyPath, int size, int*)
{
    *network = 0;
    const std::wstring path = EntryKey();
    // The size counts the terminator too, so a path of 40 characters needs at least 41; with 40
    // the call returns 5 and leaves keyPath untouched.
    if (static_cast<int>(path.size()) >= size)
        return 5;
    wcscpy(keyPath, path.c_str());
    return 0;
}

// A null value deletes the named value but still creates the key. If the key cannot be opened, for
// example without rights to HKEY_LOCAL_MACHINE, nothing is written and the caller is not told; the
// test then shows it by its expectations.
void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const wchar_t* value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (value)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

std::wstring GetString(HKEY root, const std::wstring& path, const wchar_t* name)
{
    wchar_t text[64] = {};
    // One character is held back: 126 of the 128 bytes are offered, and the zeroed last element
    // still ends the text.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<none>";
    return text;
}

void SetToday(const wchar_t* date) { SetString(HKEY_LOCAL_MACHINE, kDebugKey, L"DebugSysTimeStr", date); }
void SetLastCheck(const wchar_t* date) { SetString(HKEY_CURRENT_USER, EntryKey(), L"DolkLastCheck", date); }
std::wstring LastCheck() { return GetString(HKEY_CURRENT_USER, EntryKey(), L"DolkLastCheck"); }
void SetNation(const wchar_t* geo) { SetString(HKEY_CURRENT_USER, kDebugKey, L"Debug_Nation", geo); }

// The installed simulated printer as the monitor state's current printer,
// its entry key one of this test program's own.
class DolkWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        BaseInfoServices services = {&NoRedirect, &NoTerminate, &TestEntry};
        SetBaseInfoServices(&services);
        RegDeleteTreeW(HKEY_CURRENT_USER, TestRoot().c_str());
        // Deleting a value that does not exist has no effect; the call is there because SetString
        // creates the entry key on the way.
        SetString(HKEY_CURRENT_USER, EntryKey(), L"Unused", nullptr);
        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        info.SetPrinterInformation(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                                   nullptr, nullptr, nullptr);
        // Shows that the lookup went through TestEntry. With another key, the dates set by
        // SetLastCheck would not be the ones the check reads.
        ASSERT_EQ(EntryKey(), std::wstring(info.GetCurrentUserKey().GetText()));
    }
    void TearDown() override
    {
        // The debug date and nation outlive the process in the registry, so they are removed here;
        // otherwise later tests would run with a fixed date or country.
        SetToday(nullptr);
        SetNation(nullptr);
        WritePrivateProfileStringW(L"DOLK", L"MKIWT", L"0", Profile().c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, TestRoot().c_str());
        SetBaseInfoServices(nullptr);
    }
    static std::wstring Profile() { return CSimFixture::ProfilePath(1); }
};

// Acts on the first visible warning (a dialog with the main text item).
std::function<void(HWND)> g_onWarning;
HWND g_warning = nullptr;
// RunCheckDialog does not reset this count, so a test sets it to 0 before each run.
int g_warningsSeen = 0;

BOOL CALLBACK FindWarning(HWND window, LPARAM)
{
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_DOLK_MAIN)) {
        g_warning = window;
        return FALSE;
    }
    return TRUE;
}

// Fires every 50 ms until a warning is visible, then answers it once. As the handler is cleared at
// that moment, the count rises by at most one per run.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    g_warning = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindWarning, 0);
    if (g_warning && g_onWarning) {
        ++g_warningsSeen;
        // The handler is taken out before it is called: if it lets messages through, another tick
        // finds g_onWarning empty and does not answer the same warning twice.
        auto act = g_onWarning;
        g_onWarning = nullptr;
        act(g_warning);
    }
}

std::wstring MainText(HWND d)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(d, IDC_DOLK_MAIN, text, 256);
    return text;
}

// The check's dialog for the simulated printer and the first model's
// profile, owned by `owner`; onWarning answers the warning it shows.
int RunCheckDialog(HWND owner, CProgressMeter* meter, std::function<void(HWND)> onWarning)
{
    g_onWarning = std::move(onWarning);
    // A timer without a window is delivered by the thread's message loop, which here is the modal
    // loop inside DoModal; that is how code gets to run while DoModal blocks.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTimer);
    CDolkWaitDialog dialog;
    dialog.SetOwnerWindow(owner);
    const int result = dialog.DoModal(JovSim::kPrinterName, CSimFixture::ProfilePath(1).c_str(), meter);
    KillTimer(nullptr, timer);
    g_onWarning = nullptr;
    return result;
}

} // namespace

TEST(DolkWaitDates, DayOfYearAndDateTexts)
{
    // Days before each month in a year without a leap day, index 0 being filler. For 5 March the
    // expected value is 59 + 5 = 64.
    const int before[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(before[month] + 5, DayOfYear(month, 5)) << month;
    // A month outside 1 to 12 adds no days, so just the day remains.
    EXPECT_EQ(5, DayOfYear(0, 5));
    EXPECT_EQ(5, DayOfYear(13, 5));

    // A single number fills year, month and day alike, a missing third number leaves the day 0,
    // and text without numbers gives three zeros.
    struct Case {
        const wchar_t* text;
        int year, month, day;
    } cases[] = {
        {L"2027,0002,0010", 2027, 2, 10}, {L"2026,12,31", 2026, 12, 31}, {L"15", 15, 15, 15},
        {L"2027,3", 2027, 3, 0},          {L"x,y,z", 0, 0, 0},           {L"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SYSTEMTIME t;
        // The fill pattern exposes any checked field that ParseDate leaves unwritten; wHour must
        // come back as 0 although no text names an hour.
        memset(&t, 0xCC, sizeof(t));
        CDolkWaitDialog::ParseDate(c.text, &t);
        EXPECT_EQ(c.year, t.wYear) << c.text;
        EXPECT_EQ(c.month, t.wMonth) << c.text;
        EXPECT_EQ(c.day, t.wDay) << c.text;
        EXPECT_EQ(0, t.wHour) << c.text;
    }
}

TEST(DolkWaitDates, NationSettings)
{
    // A checkKind of -2 is no expected result; it marks the row whose check kind is not compared.
    struct Case {
        int geo, dialogKind, checkKind, help;
    } cases[] = {{-1, -1, -1, 0}, {244, 1, 0, 0}, {45, 3, -2, 1}, {1, 0, 0, 0}};
    for (const Case& c : cases) {
        // 9 occurs in no row, so an output that was never written fails the comparison.
        int check = 9, help = 9;
        const int kind = CDolkWaitDialog::GetNationSettings(c.geo, &check, &help);
        EXPECT_EQ(c.dialogKind, kind) << c.geo;
        if (c.checkKind != -2)
            EXPECT_EQ(c.checkKind, check) << c.geo;
        EXPECT_EQ(c.help, help) << c.geo;
    }
    EXPECT_EQ(1, CDolkWaitDialog::GetNationSettings(244, nullptr, nullptr));
}

TEST_F(DolkWait, TodayFromTheDebugValueOrTheClock)
{
    SYSTEMTIME t = {};
    SetToday(L"2027,0002,0010");
    CDolkWaitDialog::GetToday(&t);
    EXPECT_EQ(2027, t.wYear);
    EXPECT_EQ(2, t.wMonth);
    EXPECT_EQ(10, t.wDay);

    // An empty value must act like a missing one and give the clock's date. The day is not
    // compared, so midnight between the two reads matters only at the end of a month.
    SetToday(L"");
    SYSTEMTIME clock = {};
    GetSystemTime(&clock);
    CDolkWaitDialog::GetToday(&t);
    EXPECT_EQ(clock.wYear, t.wYear);
    EXPECT_EQ(clock.wMonth, t.wMonth);
}

TEST_F(DolkWait, CheckKindDateRules)
{
    struct Case {
        // Kind 1 runs from seven days after the stored date: 3 January to 9 January is 6 days, no
        // run; to 10 January is 7, run. Across a year end, 30 December is day 364, so 5 January
        // gives 365 - 364 + 5 = 6, no run. Kind 2 runs on any day but the stored one, kind 3 even
        // on the same day.
        int kind;
        const wchar_t* stored; // null: no confirmed warning yet
        const wchar_t* today;
        // The date rows pass -1. For kind 0 this value decides instead of a date: 0 runs the
        // check, -1 and 0x100 do not.
        int rc;
        int run;
    } cases[] = {
        {1, nullptr, L"2027,1,9", -1, 1},
        {1, L"2027,0001,0003", L"2027,1,9", -1, 0},
        {1, L"2027,0001,0003", L"2027,1,10", -1, 1},
        {1, L"2027,0001,0028", L"2027,2,3", -1, 0},
        {1, L"2027,0001,0028", L"2027,2,4", -1, 1},
        {1, L"2026,0012,0030", L"2027,1,5", -1, 0},
        {1, L"2026,0012,0030", L"2027,1,6", -1, 1},
        {1, L"2026,0001,0003", L"2027,1,5", -1, 1},
        {1, L"2028,0002,0028", L"2028,3,6", -1, 0}, // the leap day is not counted
        {1, L"2030,0001,0010", L"2027,1,12", -1, 1}, // a stored date after today
        {1, L"", L"2027,1,9", -1, 1},                // an empty value counts as none
        {2, nullptr, L"2027,1,9", -1, 1},
        {2, L"2027,0001,0009", L"2027,1,9", -1, 0},
        {2, L"2027,0001,0008", L"2027,1,9", -1, 1},
        {2, L"2026,0012,0031", L"2027,1,1", -1, 1},
        {3, L"2027,0001,0009", L"2027,1,9", -1, 1},
        {0, nullptr, L"2027,1,9", -1, 0},
        {0, nullptr, L"2027,1,9", 0, 1},
        {0, nullptr, L"2027,1,9", 0x100, 0},
        {7, nullptr, L"2027,1,9", 0x104, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.kind) + L" " + (c.stored ? c.stored : L"-") + L" " + c.today);
        // A null here deletes the previous row's value, so no row depends on the one before it.
        SetLastCheck(c.stored);
        SetToday(c.today);
        EXPECT_EQ(c.run, CDolkWaitDialog::ShouldRunCheck(c.kind, c.rc));
    }
}

TEST_F(DolkWait, NoMeterOrNoPrinterEndsAtOnce)
{
    CDolkWaitDialog dialog;
    EXPECT_EQ(-1, dialog.GetDialogKind());
    EXPECT_EQ(-1, dialog.GetCheckKind());
    EXPECT_EQ(0, dialog.GetHelpFlag());
    EXPECT_EQ(16, dialog.DoModal(JovSim::kPrinterName, Profile().c_str(), nullptr));
    EXPECT_EQ(nullptr, dialog.GetHandle());
    CProgressMeter idle;
    EXPECT_EQ(16, dialog.DoModal(L"", Profile().c_str(), &idle));
    // A meter that reports no wait: the dialog runs and ends without a check.
    CSimPrinterSetup sim(Printer("JOV Sim Printer", "logo = 0x00000001\nrc = 0\n").c_str());
    EXPECT_EQ(16, dialog.DoModal(JovSim::kPrinterName, Profile().c_str(), &idle));
    // The simulated printer would report a failed cartridge, yet it is not even asked for its
    // status, because the idle meter has no waiting job.
    EXPECT_EQ(0, sim.Count("ZXGetStatus"));
}

// The whole check for a job that waits for it, with the installed model's
// resource modules.
TEST_F(DolkWait, CheckForAWaitingJob)
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    CModelModules modules;
    ASSERT_TRUE(modules.LoadResource(info.GetResourceName()));
    ASSERT_TRUE(modules.LoadBitmap(info.GetBmpResName()));

    const wchar_t* kVariant1 = L"The following ink cartridges may not be genuine KAVRI cartridges:";
    const wchar_t* kVariant2 = L"These ink cartridges could not be recognised as genuine:";
    // Result 1 means the job goes on (all passed, or OK), 2 is Cancel, and 16 is an end without a
    // warning. OK stores today's date in padded form; Cancel keeps the old one.
    struct Case {
        const char* name;
        const wchar_t* mkiwt;
        // 244 is the country NationSettings expects to have check kind 0 and dialog kind 1, so the
        // rc code decides about the check and the second text appears.
        const wchar_t* nation;
        const char* state;
        const wchar_t* stored;
        int press;              // 0: no warning expected
        const wchar_t* warning; // the variant's main text
        int result;
        const wchar_t* storedAfter;
    } cases[] = {
        {"all pass", L"0", nullptr, "logo = 0\nrc = 0x0F\n", nullptr, 0, nullptr, 1, L"<none>"},
        {"fail, OK", L"0", nullptr, "logo = 0x00000001\nrc = 0\n", nullptr, IDC_DOLK_OK, kVariant1, 1,
         L"2027,0002,0010"},
        {"fail, Cancel", L"0", nullptr, "logo = 0x00000001\nrc = 0\n", L"2027,0002,0001", IDCANCEL, kVariant1, 2,
         L"2027,0002,0001"},
        {"no RC code", L"0", nullptr, "logo = 0x00000001\nrc = none\n", nullptr, 0, nullptr, 16, L"<none>"},
        {"country without a date rule, no RC code", L"1", L"244", "logo = 0x00000001\nrc = none\n", nullptr, 0,
         nullptr, 16, L"<none>"},
        {"country without a date rule, cartridges named", L"1", L"244", "logo = 0x00000001\nrc = 0x01\n", nullptr,
         IDC_DOLK_OK, kVariant2, 1, L"2027,0002,0010"},
    };

    waitdlg::CStatusStandIn status(20, 20, false);
    waitdlg::CWaitingJob job(status);
    // One job serves all the cases, so each warning has to hand the notices back to the status
    // window before the next case starts.
    ASSERT_TRUE(job.Start(waitdlg::WaitScript(0x1)));
    SetToday(L"2027,0002,0010");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringW(L"DOLK", L"MKIWT", c.mkiwt, Profile().c_str());
        SetNation(c.nation);
        SetLastCheck(c.stored);
        CSimPrinterSetup sim(Printer("JOV Sim Printer", c.state).c_str());
        std::wstring seen;
        const int press = c.press;
        g_warningsSeen = 0;
        // The click is posted, not sent, so the timer callback returns first and the warning's own
        // loop handles it. In cases with press 0 a call would be counted and fail the test.
        const int result = RunCheckDialog(status.Handle(), job.Meter(), [&seen, press](HWND d) {
            seen = MainText(d);
            PostMessageW(d, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
        });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.press ? 1 : 0, g_warningsSeen);
        if (c.warning)
            EXPECT_EQ(c.warning, seen);
        EXPECT_EQ(c.storedAfter, LastCheck());
        EXPECT_EQ(status.Handle(), job.NoticeWindow()); // the warning gave the notices back
    }
}

// A printer that reports black at position 0, where the family's rows know
// the light light black ink, and a profile whose cartridge entries name
// that ink: the check hands the printer's ink codes to the warning, which
// names the failed cartridge by the entry.
TEST_F(DolkWait, WarningNamesAnInkNoRowKnowsByTheProfile)
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    CModelModules modules;
    ASSERT_TRUE(modules.LoadResource(info.GetResourceName()));
    ASSERT_TRUE(modules.LoadBitmap(info.GetBmpResName()));
    waitdlg::CStatusStandIn status(20, 20, false);
    waitdlg::CWaitingJob job(status);
    ASSERT_TRUE(job.Start(waitdlg::WaitScript(0x1)));
    SetToday(L"2027,0002,0010");
    const std::string printer = BlackFirstPrinter();
    CSimPrinterSetup sim(printer.c_str());
    // The entry must exist while the dialog runs, since the warning takes the name from it. The
    // expected label is the part after the second comma, "Z50 Black First".
    const ProfileCartridgeEntry entry(L"1,0,255,0,TESTBK", L"0,0,Z50 Black First");
    std::wstring first;
    g_warningsSeen = 0;
    const int result = RunCheckDialog(status.Handle(), job.Meter(), [&first](HWND d) {
        wchar_t text[128] = {};
        // Read inside the handler because the label is gone once the warning closes.
        GetDlgItemTextW(d, IDC_DOLK_INK1, text, 128);
        first = text;
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_DOLK_OK, BN_CLICKED), 0);
    });
    EXPECT_EQ(1, result);
    EXPECT_EQ(1, g_warningsSeen);
    EXPECT_EQ(L"Z50 Black First", first);
}
