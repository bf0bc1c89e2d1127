// CCheckGenuineCartridge::ProcMain on the installed simulated printer: the
// two-call size rule, the result record, the hidden run of both checks, the
// failures, and with windows the wait dialog and the warning of the user's
// country, answered by a click.
#include "EngineLibrary.h"
#include "KitTestEnv.h"
#include "SimFixture.h"
#include "SimPrinterSetup.h"

#include "CartridgeIds.h"
#include "CheckGenuineCartridge.h"
#include "CheckPrinters.h"
#include "NationTable.h"
#include "WexelWaitDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const char kChips[] = "chip = 0 LOG=\"KAVRI\"\nchip = 1 LOG=\"CLONE\"\nchip = 2 LOG=\"KAVRI-JOV3\"\n";

std::string SimPrinter(const char* state, const char* printerLines = "channel = 0x10000005 0x0007\n")
{
    std::string name = "JOV Sim Printer";
    return Printer(name.c_str(), state, printerLines);
}

struct Outcome {
    int result = 99;
    int out[2] = {-7, -7};
    GenuineCheckResult record;
    DWORD size = sizeof(GenuineCheckResult);
    Outcome() { memset(&record, 0xCC, sizeof(record)); }
};

Outcome Check(int showWindows)
{
    Outcome o;
    o.result = CCheckGenuineCartridge::ProcMain(JovSim::kPrinterName, o.out, &o.record, &o.size, showWindows);
    return o;
}

std::array<int32_t, 8> Errors(const GenuineCheckResult& r)
{
    std::array<int32_t, 8> e;
    for (int i = 0; i < 8; ++i)
        e[i] = r.entries[i].logoError;
    return e;
}

void SetDebugNation(const wchar_t* value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kavri\\JOV3\\Debug", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    if (value)
        RegSetValueExW(key, L"Debug_Nation", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"Debug_Nation");
    RegCloseKey(key);
}

// The profile's [DOLK] MKIWT for one test, restored afterwards.
struct ProfileSwitch {
    std::wstring profile = CSimFixture::ProfilePath(1);
    explicit ProfileSwitch(const wchar_t* value) { WritePrivateProfileStringW(L"DOLK", L"MKIWT", value, profile.c_str()); }
    ~ProfileSwitch() { WritePrivateProfileStringW(L"DOLK", L"MKIWT", L"0", profile.c_str()); }
};

// Acts on the first visible warning (a dialog with the main text item).
std::function<void(HWND)> g_onWarning;
HWND g_warning = nullptr;

BOOL CALLBACK FindWarning(HWND window, LPARAM)
{
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_DOLK_MAIN)) {
        g_warning = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    g_warning = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindWarning, 0);
    if (g_warning && g_onWarning) {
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

// The check with its windows shown; onWarning answers the warning it shows.
Outcome CheckAnswering(std::function<void(HWND)> onWarning)
{
    g_onWarning = std::move(onWarning);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTimer);
    Outcome o = Check(1);
    KillTimer(nullptr, timer);
    g_onWarning = nullptr;
    return o;
}

} // namespace

TEST(GenuineCheck, SizeRuleAndArguments)
{
    CSimPrinterSetup sim(SimPrinter("logo = 0\nrc = 0x0F\n").c_str());
    int out[2] = {-7, -7};
    DWORD size = 0;
    EXPECT_EQ(-62, CCheckGenuineCartridge::ProcMain(JovSim::kPrinterName, out, nullptr, &size, 0));
    EXPECT_EQ(sizeof(GenuineCheckResult), size);
    GenuineCheckResult record;
    size = sizeof(record) - 1;
    EXPECT_EQ(-62, CCheckGenuineCartridge::ProcMain(JovSim::kPrinterName, out, &record, &size, 0));
    EXPECT_EQ(sizeof(GenuineCheckResult), size);
    EXPECT_EQ(-51, CCheckGenuineCartridge::ProcMain(JovSim::kPrinterName, out, &record, nullptr, 0));
    EXPECT_EQ(-50, CCheckGenuineCartridge::ProcMain(L"", out, &record, &size, 0));
    EXPECT_EQ(-50, CCheckGenuineCartridge::ProcMain(nullptr, out, &record, &size, 0));
    EXPECT_EQ(-7, out[0]); // untouched by the failures
}

TEST(GenuineCheck, HiddenRuns)
{
    struct Case {
        const char* state;
        int out0;
        std::array<int32_t, 8> errors;
    } cases[] = {
        {"logo = 0\nrc = 0x0F\n", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"logo = 0x00000100\nrc = 0\n", 1, {0, 0, 1, 0, 0, 0, 0, 0}},
        {"logo = 0x00000110\nrc = 0x04\n", 1, {0, 0, 1, 0, 0, 0, 0, 0}},
        {kChips, 1, {0, 1, 0, 0, 0, 0, 0, 0}}, // no logo result: the chips are asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CSimPrinterSetup sim(SimPrinter(c.state).c_str());
        Outcome o = Check(0);
        ASSERT_EQ(0, o.result);
        EXPECT_EQ(c.out0, o.out[0]);
        EXPECT_EQ(1, o.out[1]);
        EXPECT_EQ(8u, o.record.count);
        EXPECT_EQ(o.record.entries, o.record.firstEntry);
        EXPECT_EQ(c.errors, Errors(o.record));
        // Slot 0 holds ink code 0x0F with colour 0x0C, slot 4 black (0x01, 0x00).
        EXPECT_EQ(0x0F, o.record.entries[0].m1);
        EXPECT_EQ(0x0C, o.record.entries[0].m2);
        EXPECT_EQ(0x01, o.record.entries[4].m1);
        EXPECT_EQ(0, o.record.entries[0].zero);
    }
}

TEST(GenuineCheck, Failures)
{
    struct Case {
        std::string description;
        int result;
    } cases[] = {
        {SimPrinter("logo = 0\nrc = 0x100\n"), -64},
        {SimPrinter(kChips, "channel = 0x10000005 0x0007\nsend-result = -7\n"), -65},
        {"[printer]\nname = JOV Sim Printer\ndeviceid = MFG:KAVRI;CMD:BDC;MDL:JOVSIM100;\n"
         "channel = 0x10000005 0x0007\nstatus-result = 0\n[state]\n", -63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        CSimPrinterSetup sim(c.description.c_str());
        Outcome o = Check(0);
        EXPECT_EQ(c.result, o.result);
        EXPECT_EQ(-7, o.out[0]);
        EXPECT_EQ(0xCCCCCCCCu, o.record.count);
    }
}

TEST(GenuineCheck, NationTable)
{
    struct Case {
        int geo;
        int kind;
        int help;
    } cases[] = {{45, 3, 1}, {154, 3, 1}, {244, 1, 0}, {23, 1, 1}, {11, 2, 0}, {3, 0, 1}, {1, 0, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        int help = 9;
        EXPECT_EQ(c.kind, CWexelWaitDlg::GetNationDialogKind(c.geo, &help)) << c.geo;
        EXPECT_EQ(c.help, help) << c.geo;
    }
    SetDebugNation(L"244");
    EXPECT_EQ(244, GetNationGeoID());
    SetDebugNation(nullptr);
}

// With windows a failed cartridge brings up the warning; its answer is out[1].
TEST(GenuineCheck, WarningOfTheUsersCountry)
{
    struct Case {
        const wchar_t* mkiwt;
        const wchar_t* nation;
        const wchar_t* mainText; // identifies the variant
        int press;
        int answer;
    } cases[] = {
        {L"0", L"244", L"The following ink cartridges may not be genuine KAVRI cartridges:", IDCANCEL, 2},
        {L"1", L"244", L"These ink cartridges could not be recognised as genuine:", IDC_DOLK_OK, 1},
        {L"1", L"45", L"These ink cartridges are not genuine KAVRI cartridges:", IDCANCEL, 2},
        {L"1", L"1", L"The following ink cartridges may not be genuine KAVRI cartridges:", IDC_DOLK_OK, 1},
    };
    CSimPrinterSetup sim(SimPrinter("logo = 0x00000001\nrc = 0\n").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.mkiwt) + L"/" + c.nation);
        ProfileSwitch mkiwt(c.mkiwt);
        SetDebugNation(c.nation);
        std::wstring seen;
        const int press = c.press;
        Outcome o = CheckAnswering([&seen, press](HWND d) {
            seen = MainText(d);
            PostMessageW(d, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
        });
        ASSERT_EQ(0, o.result);
        EXPECT_EQ(1, o.out[0]);
        EXPECT_EQ(c.answer, o.out[1]);
        EXPECT_EQ(c.mainText, seen);
    }
    SetDebugNation(nullptr);
}

// A printer that reports black at position 0, where the family's rows know
// the light light black ink, and a profile whose cartridge entries name
// that ink: the check hands the printer's ink codes to the warning, which
// names the failed cartridge by the entry.
TEST(GenuineCheck, WarningNamesAnInkNoRowKnowsByTheProfile)
{
    const std::string printer = BlackFirstPrinter();
    CSimPrinterSetup sim(printer.c_str());
    const ProfileCartridgeEntry entry(L"1,0,255,0,TESTBK", L"0,0,Z50 Black First");
    std::wstring first;
    Outcome o = CheckAnswering([&](HWND d) {
        wchar_t text[128] = {};
        GetDlgItemTextW(d, IDC_DOLK_INK1, text, 128);
        first = text;
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_DOLK_OK, BN_CLICKED), 0);
    });
    ASSERT_EQ(0, o.result);
    EXPECT_EQ(1, o.out[0]);
    EXPECT_EQ(L"Z50 Black First", first);
}

// PrGetPrinterStatus2 of the real engine library runs the same hidden check
// on its worker and adds the maintenance tanks of the reply it read.
TEST(GenuineCheck, StatusQueryFlagThroughTheEngineLibrary)
{
    typedef int (*GetStatus2Proc)(const wchar_t*, char**, char*);
    typedef void (*ReleaseProc)(HGLOBAL);
    CEngineLibrary engine(CSimFixture::BinFile(L"jovmon.dll"));
    ASSERT_NE(nullptr, engine.Module());
    auto getStatus2 = engine.Proc<GetStatus2Proc>("PrGetPrinterStatus2");
    auto release = engine.Proc<ReleaseProc>("PrReleasePrinterStatus");
    ASSERT_NE(nullptr, getStatus2);
    ASSERT_NE(nullptr, release);

    struct Case {
        const char* state;
        char flag;
    } cases[] = {
        {"logo = 0\nrc = 0x0F\n", 2},
        {"logo = 0x00000100\nrc = 0\n", 1},                       // a cartridge fails
        {"logo = 0\nrc = 0x0F\nmainte-genuine = 0x10\n", 1},       // the second tank fails
        {"logo = 0\nrc = 0x0F\nmainte-genuine = 0\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CSimPrinterSetup sim(SimPrinter(c.state).c_str());
        char* reply = nullptr;
        char genuine = 7;
        int result = getStatus2(JovSim::kPrinterName, &reply, &genuine);
        EXPECT_GT(result, 0);
        EXPECT_EQ(c.flag, genuine);
        if (reply)
            release(reinterpret_cast<HGLOBAL>(reply));
    }
}
