// The non-genuine warnings as real modal dialogs: what they show for the
// failed slots, their look from the resource strings (icon position,
// background, the icon's module), Help and How to buy, and how they follow
// a print job through the progress meter.
#include "KitTestEnv.h"
#include "SimFixture.h"

#include "DolkFY06WrDlg.h"
#include "DolkFY06WrDlg2.h"
#include "DolkFY06WrDlg4.h"
#include "DolkWarningRunner.h"
#include "MonitorState.h"
#include "ProgressMeter.h"
#include "CartridgeIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const int32_t kSlots1And5[8] = {0, 1, 0, 0, 0, 1, 0, 0};

// Runs the dialog; `whileShown` is called once the dialog is up (from a
// thread timer of the modal loop) and must end it.
std::function<void(HWND)> g_whileShown;
HWND g_seen = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM)
{
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(window)) {
        g_seen = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    g_seen = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, 0);
    if (!g_seen)
        return;
    KillTimer(nullptr, id);
    auto act = g_whileShown;
    g_whileShown = nullptr;
    if (act)
        act(g_seen);
}

int RunWarning(CDolkFY06WrDlgBase& dialog, const int32_t* flags, int helpFlag, std::function<void(HWND)> whileShown,
        CProgressMeter* meter = nullptr)
{
    g_whileShown = std::move(whileShown);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTimer);
    const int result = dialog.DoModalWithFlags(flags, meter, helpFlag);
    KillTimer(nullptr, timer);
    g_whileShown = nullptr;
    return result;
}

void Press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

std::wstring Text(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The item's rectangle in the dialog's client coordinates.
RECT ItemRect(HWND dialog, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class WarningDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        CMonitorState& state = GetMonitorState();
        state.GetBaseInfo().SetPrinterName(JovSim::kPrinterName);
        GetCommonKey() = std::wstring(L"software\\KAVRI\\JOV3\\Driver\\").append(JovSim::kDriverName).c_str();
    }
    void TearDown() override { CDolkFY06WrDlgBase::SetHelpOpener(nullptr); }

    // The test program's own warning look.
    static void UseOwnLook()
    {
        HINSTANCE self = GetModuleHandleW(nullptr);
        GetMonitorState().SetResourceModule(self);
        GetMonitorState().SetBitmapModule(nullptr);
        SetStringResourceModule(self);
    }
    // The simulated model's resource and bitmap modules.
    static void UseModelModules()
    {
        kit::UseResModule();
        static HINSTANCE bitmaps = LoadLibraryW(CSimFixture::BinFile(L"jovbmp.dll").c_str());
        GetMonitorState().SetBitmapModule(bitmaps);
    }
};

} // namespace

TEST_F(WarningDialog, TheLookOfTheStrings)
{
    UseOwnLook();
    CDolkFY06WrDlg dialog;
    const int result = RunWarning(dialog, kSlots1And5, 0, [](HWND d) {
        EXPECT_EQ(L"Test Cartridge Warning", [&] {
            wchar_t t[64] = {};
            GetWindowTextW(d, t, 64);
            return std::wstring(t);
        }());
        EXPECT_EQ(L"Main text of the first warning", Text(d, IDC_DOLK_MAIN));
        EXPECT_EQ(L"Third text", Text(d, IDC_DOLK_TEXT3));
        EXPECT_FALSE(Visible(d, IDC_DOLK_EXTRA));
        EXPECT_FALSE(Visible(d, IDC_DOLK_HELP)); // no help asked for

        const kit::CClientShot shot = kit::Redraw(d);
        // The yellow icon of the module itself at (48, 20), 32 x 32.
        EXPECT_EQ(RGB(255, 255, 0), shot.At(48 + 16, 20 + 16));
        EXPECT_EQ(RGB(0, 0, 255), shot.At(48 + 40, 20 + 16)); // right of it: the blue background
        const RECT empty = ItemRect(d, IDC_DOLK_INK1 + 4);    // an empty ink label is blue too
        EXPECT_EQ(RGB(0, 0, 255), shot.At((empty.left + empty.right) / 2, (empty.top + empty.bottom) / 2));
        Press(d, IDC_DOLK_OK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(GetModuleHandleW(nullptr), dialog.GetIconModule());
    EXPECT_EQ(static_cast<UINT>(IDI_DOLK_WARNING), dialog.GetIconId());
}

TEST_F(WarningDialog, FailedSlotsFirstAndTheBitmapModulesIcon)
{
    UseModelModules();
    CDolkFY06WrDlg2 dialog;
    const int result = RunWarning(dialog, kSlots1And5, 0, [](HWND d) {
        // The failed slots' cartridge texts come first, the rest stay empty.
        EXPECT_NE(std::wstring::npos, Text(d, IDC_DOLK_INK1).find(L"Light Magenta"));
        EXPECT_NE(std::wstring::npos, Text(d, IDC_DOLK_INK1 + 1).find(L"Cyan"));
        for (int i = 2; i < 8; ++i) {
            EXPECT_EQ(L"", Text(d, IDC_DOLK_INK1 + i)) << i;
            EXPECT_TRUE(Visible(d, IDC_DOLK_INK1 + i));
        }
        const kit::CClientShot shot = kit::Redraw(d);
        EXPECT_EQ(RGB(255, 255, 0), shot.At(20 + 16, 10 + 16));
        EXPECT_EQ(GetSysColor(COLOR_BTNFACE), shot.At(20 + 40, 10 + 16));
        SendMessageW(d, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(GetMonitorState().GetBitmapModule(), dialog.GetIconModule());
    EXPECT_EQ(static_cast<UINT>(IDI_DOLK_WARNING_BMP), dialog.GetIconId());
    EXPECT_EQ(20, dialog.GetIconPosition().x);
    EXPECT_EQ(10, dialog.GetIconPosition().y);
}

TEST_F(WarningDialog, HelpShownOnlyForAnExistingFileAndOpenedByItsSuffix)
{
    UseOwnLook();
    static int openedKind = -1;
    static std::wstring openedPath;
    CDolkFY06WrDlgBase::SetHelpOpener([](int kind, const wchar_t* path) {
        openedKind = kind;
        openedPath = path;
    });
    const std::wstring help = std::wstring(JovSim::kInstallFolder) + L"\\JovGenuineTest.CHM";
    DeleteFileW(help.c_str());
    {
        CDolkFY06WrDlg dialog;
        RunWarning(dialog, kSlots1And5, 1, [](HWND d) {
            EXPECT_FALSE(Visible(d, IDC_DOLK_HELP));
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(help, dialog.GetHelpFilePath().GetText());
    }
    HANDLE file = CreateFileW(help.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    CDolkFY06WrDlg dialog;
    const int result = RunWarning(dialog, kSlots1And5, 1, [](HWND d) {
        EXPECT_TRUE(Visible(d, IDC_DOLK_HELP));
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_DOLK_HELP, BN_CLICKED), 0);
        Press(d, IDCANCEL);
    });
    DeleteFileW(help.c_str());
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(1, openedKind); // ".CHM" in capitals is HTML Help
    EXPECT_EQ(help, openedPath);
}

TEST_F(WarningDialog, HowToBuyOnlyWithATarget)
{
    for (bool model : {false, true}) {
        SCOPED_TRACE(model);
        if (model)
            UseModelModules();
        else
            UseOwnLook();
        CDolkFY06WrDlg4 dialog;
        RunWarning(dialog, kSlots1And5, 0, [model](HWND d) {
            EXPECT_EQ(model, Visible(d, IDC_DOLK_HOWTOBUY));
            EXPECT_TRUE(Visible(d, IDC_DOLK_TEXT4));
            Press(d, IDC_DOLK_OK);
        });
    }
}

TEST_F(WarningDialog, FollowsThePrintJob)
{
    UseOwnLook();
    // A meter without a waiting job: the warning ends at once and gives the
    // meter its notice window back.
    CProgressMeter meter;
    HWND notice = CreateWindowExW(0, L"STATIC", L"notice", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, notice);
    meter.SetNoticeOption(1, reinterpret_cast<LONG_PTR>(notice));
    {
        CDolkFY06WrDlg dialog;
        EXPECT_EQ(16, dialog.DoModalWithFlags(kSlots1And5, &meter, 0));
    }
    LONG_PTR restored = 0;
    meter.GetNoticeOption(1, &restored);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(notice), restored);

    // A wait notice while it is shown goes on to the notify window.
    CDolkFY06WrDlg dialog;
    dialog.SetNotifyWindow(notice);
    const int result = RunWarning(dialog, kSlots1And5, 0, [](HWND d) { PostMessageW(d, WM_PROGRESSIF_WAIT, 3, 77); });
    EXPECT_EQ(16, result);
    MSG msg = {};
    ASSERT_TRUE(PeekMessageW(&msg, notice, WM_PROGRESSIF_WAIT, WM_PROGRESSIF_WAIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
    EXPECT_EQ(77, msg.lParam);
    DestroyWindow(notice);
}

TEST_F(WarningDialog, MissingTemplate)
{
    UseOwnLook();
    const DolkWarningVariant missing = {L"Missing", 139, 33000, 3, 33013, 33014, 10, 10, false};
    CDolkFY06WrDlgBase dialog(missing);
    EXPECT_EQ(-1, dialog.DoModalWithFlags(kSlots1And5, nullptr, 0));
}

namespace {

// The warning of the user's country through the runner that picks it (the
// nation table's dialog kind; 2: the third variant, template 134).
int RunKind(int kind, std::function<void(HWND)> whileShown, const int32_t* flags = kSlots1And5,
            const WORD* inkCodes = nullptr)
{
    g_whileShown = std::move(whileShown);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTimer);
    const int result = RunDolkWarning(kind, nullptr, flags, nullptr, 0, inkCodes);
    KillTimer(nullptr, timer);
    g_whileShown = nullptr;
    return result;
}

} // namespace

TEST_F(WarningDialog, ThirdVariantShowsItsFourTexts)
{
    UseModelModules();
    const int result = RunKind(2, [](HWND d) {
        EXPECT_EQ(L"These ink cartridges are not genuine KAVRI cartridges:", Text(d, IDC_DOLK_MAIN));
        EXPECT_NE(std::wstring::npos, Text(d, IDC_DOLK_INK1).find(L"Light Magenta"));
        EXPECT_NE(std::wstring::npos, Text(d, IDC_DOLK_INK1 + 1).find(L"Cyan"));
        EXPECT_EQ(L"Non-genuine ink may harm the print head.", Text(d, IDC_DOLK_TEXT1));
        EXPECT_EQ(L"The remaining ink levels may be shown wrongly.", Text(d, IDC_DOLK_TEXT3));
        EXPECT_TRUE(Visible(d, IDC_DOLK_TEXT4));
        EXPECT_EQ(L"Click OK to go on, or Cancel to stop.", Text(d, IDC_DOLK_TEXT4));
        EXPECT_EQ(nullptr, GetDlgItem(d, IDC_DOLK_HOWTOBUY));
        Press(d, IDC_DOLK_OK);
    });
    EXPECT_EQ(IDOK, result);
}

TEST_F(WarningDialog, CountryWithoutItsTemplateGetsTheFirstVariant)
{
    HMODULE module = LoadLibraryW(CSimFixture::TestLibFile(L"jovres_nowarn3.dll").c_str());
    ASSERT_NE(nullptr, module);
    GetMonitorState().SetResourceModule(module);
    GetMonitorState().SetBitmapModule(nullptr);
    SetStringResourceModule(module);
    const int result = RunKind(2, [](HWND d) {
        EXPECT_EQ(L"Main text of the first warning", Text(d, IDC_DOLK_MAIN));
        EXPECT_EQ(nullptr, GetDlgItem(d, IDC_DOLK_TEXT4)) << "the first variant has three texts";
        SendMessageW(d, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    UseModelModules();
    FreeLibrary(module);
}

TEST_F(WarningDialog, NamesTheCartridgesOfTheInksThePrinterHolds)
{
    UseModelModules();
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    const int32_t slots0And2[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    const WORD fourInks[8] = {1, 3, 4, 5, 0, 0, 0, 0};
    const WORD eightInks[8] = {15, 7, 6, 10, 1, 3, 4, 5};
    auto names = [&](const int32_t* flags, const WORD* codes) {
        std::wstring first, second;
        RunKind(-1, [&](HWND d) {
            first = Text(d, IDC_DOLK_INK1);
            second = Text(d, IDC_DOLK_INK1 + 1);
            Press(d, IDC_DOLK_OK);
        }, flags, codes);
        return first + L"|" + second;
    };
    // The four-ink model holds black and magenta at positions 0 and 2, where
    // the family's rows know light inks: its profile's entries name them.
    base.SetPrinterName(JovSim::kPrinterNameOther);
    base.SetProfileName(CSimFixture::ProfilePath(2).c_str());
    EXPECT_EQ(L"J30 Black|J32 Magenta", names(slots0And2, fourInks));
    // The first family's inks are the rows': the texts are those named
    // without the printer's ink codes.
    base.SetPrinterName(JovSim::kPrinterName);
    base.SetProfileName(CSimFixture::ProfilePath(1).c_str());
    const std::wstring byRows = names(kSlots1And5, nullptr);
    EXPECT_NE(std::wstring::npos, byRows.find(L"Light Magenta")) << std::string(byRows.begin(), byRows.end());
    EXPECT_EQ(byRows, names(kSlots1And5, eightInks));
    base.SetProfileName(L"");
}
