// The ink-order dialog run as the ordering back end runs it, under the test
// display: its buttons' effects on the printer's registry values, the
// ordering page through the stand-ins, its texts, the sector graph, and the
// status it reads from the simulated printer when the request has no levels.
#include "InkOrderDialog.h"
#include "InkOrderDlgCall.h"

#include "KitTestEnv.h"
#include "MonitorState.h"
#include "OrderDialogEnv.h"
#include "SimFixture.h"

#include <string>
#include <vector>

namespace {

const wchar_t kEightLevels[] = L"1E0800FF64646464"; // 30, 8, 0, none, 100 x 4
const wchar_t kNotify[] = L"1206050801020304";
const wchar_t kCodes[] = L"1507061001030405";

const char kPrinterHead[] = "[printer]\n"
                            "name = JOV Sim Printer\n"
                            "port = FILE:\n"
                            "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
                            "channel = 0x10000005 0x0004\n"
                            "[state]\n"
                            "reads = forever\n"
                            "status = 4\n";

class InkOrderDialogTest : public OrderDialogEnv {};

TEST_F(InkOrderDialogTest, RemindMeLaterMovesTheBandDownAndStoresTheCheckBox)
{
    SetDriverString(L"BorderLine", L"40,20,10,0");
    InkOrderExpInfo request = Request(kOrderAuto20, kEightLevels, kNotify, kCodes);
    bool acted = false;
    int result = RunDialog(request, [](HWND dialog) {
        // The driver's EnablePopup (1) ticks the box while the printer has
        // no switch of its own.
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, kItemEnablePopup));
        for (int id : {kItemBuyNow, kItemRemindLater, kItemCancel})
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
        EXPECT_EQ(GetDlgItem(dialog, kItemCancel), GetFocus());
        EXPECT_EQ(L"Ink Is Running Low", ItemText(dialog, kItemTitle));
        Click(dialog, kItemEnablePopup);
        Click(dialog, kItemRemindLater);
    }, &acted);
    EXPECT_TRUE(acted);
    EXPECT_EQ(IDCANCEL, result);

    for (int n = 1; n <= 8; ++n) {
        DWORD level = 0;
        std::wstring name = L"InkOrderLevel_" + std::to_wstring(n);
        ASSERT_TRUE(EntryDword(name.c_str(), &level)) << n;
        EXPECT_EQ(20u, level) << n;
    }
    DWORD value = 7;
    ASSERT_TRUE(EntryDword(L"IoEnablePopup", &value));
    EXPECT_EQ(0u, value);
    EXPECT_FALSE(EntryDword(L"InkOrderDisable", &value));
    EXPECT_TRUE(openedUrls.empty());
}

TEST_F(InkOrderDialogTest, CancelSwitchesOrderingOffEvenWithTheBoxTicked)
{
    SetEntryDword(L"IoEnablePopup", 1);
    InkOrderExpInfo request = Request(kOrderAuto00, kEightLevels, kNotify, kCodes);
    int result = RunDialog(request, [](HWND dialog) {
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, kItemEnablePopup));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kItemRemindLater)));
        // No title text of its own: the fallback string.
        EXPECT_EQ(L"An ink cartridge is empty.", ItemText(dialog, kItemTitle));
        // Enter and Esc do nothing.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindow(dialog));
        Click(dialog, kItemCancel);
    });
    EXPECT_EQ(IDCANCEL, result);
    DWORD value = 0;
    ASSERT_TRUE(EntryDword(L"InkOrderDisable", &value));
    EXPECT_EQ(1u, value);
    ASSERT_TRUE(EntryDword(L"IoEnablePopup", &value));
    EXPECT_EQ(1u, value);
    EXPECT_FALSE(EntryDword(L"InkOrderLevel_1", &value));
}

TEST_F(InkOrderDialogTest, BuyNowOpensTheOrderingPageAndTheDialogStays)
{
    InkOrderExpInfo request = Request(kOrderMenu, L"", kNotify, kCodes);
    int result = RunDialog(request, [](HWND dialog) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kItemRemindLater)));
        Click(dialog, kItemBuyNow);
        EXPECT_TRUE(IsWindow(dialog));
        ASSERT_EQ(1u, openedUrls.size());
        EXPECT_EQ(std::wstring(JovSim::kInkOrderUrl), openedUrls[0]);
        EXPECT_EQ(1, questions);
        // Closing the window is the cancel action.
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    DWORD value = 0;
    ASSERT_TRUE(EntryDword(L"InkOrderDisable", &value));
    EXPECT_EQ(1u, value);
}

TEST_F(InkOrderDialogTest, ButtonsAreEnabledByOrderType)
{
    struct Case {
        int orderType;
        bool buy, remind, cancel;
    } cases[] = {
        {kOrderMenu, true, false, true},   {kOrderAuto20, true, true, true}, {kOrderAuto05, true, true, true},
        {kOrderAuto00, true, false, true}, {9, false, false, false},
    };
    for (const Case& c : cases) {
        InkOrderExpInfo request = Request(c.orderType, kEightLevels, kNotify, kCodes);
        bool acted = false;
        RunDialog(request, [&c](HWND dialog) {
            EXPECT_EQ(c.buy, IsWindowEnabled(GetDlgItem(dialog, kItemBuyNow)) != 0) << c.orderType;
            EXPECT_EQ(c.remind, IsWindowEnabled(GetDlgItem(dialog, kItemRemindLater)) != 0) << c.orderType;
            EXPECT_EQ(c.cancel, IsWindowEnabled(GetDlgItem(dialog, kItemCancel)) != 0) << c.orderType;
            SendMessageW(dialog, WM_CLOSE, 0, 0);
        }, &acted);
        EXPECT_TRUE(acted) << c.orderType;
    }
}

TEST_F(InkOrderDialogTest, ShowsTheSectorGraphAndTheInkTexts)
{
    SetDriverString(L"Custom_BtnCancel", L"Not Now");
    SetDriverString(L"016", L"Deep Cyan");
    SetDriverString(L"116", L"DC/2");
    InkOrderExpInfo request = Request(kOrderAuto10, kEightLevels, kNotify, kCodes);
    RunDialog(request, [](HWND dialog) {
        HWND graph = FindWindowExW(dialog, nullptr, L"JOVRemainInkViewClass", nullptr);
        ASSERT_NE(nullptr, graph);
        EXPECT_TRUE(IsWindowVisible(graph));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kItemGraphPlace)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kItemPanel)));
        kit::CClientShot shot = kit::Redraw(graph);
        ASSERT_GT(shot.Width(), 20);
        // The dial above the centre, the hub at the centre.
        const int cx = shot.Width() / 2;
        const int cy = shot.Height() - shot.Height() / 8;
        EXPECT_EQ(0x999999u, shot.At(cx + shot.Width() / 8, cy - shot.Height() / 3));
        EXPECT_EQ(RGB(0, 0, 0), shot.At(cx, cy));
        EXPECT_EQ(RGB(255, 255, 255), shot.At(cx, shot.Height() - 2));

        EXPECT_EQ(L"Empty", ItemText(dialog, kItemGraphLabelLow));
        EXPECT_EQ(L"Full", ItemText(dialog, kItemGraphLabelHigh));
        EXPECT_EQ(L"Light Light Black", ItemText(dialog, kItemSingleName2));
        EXPECT_EQ(L"Black", ItemText(dialog, kItemFirstName + 4));
        // Details with "/" on two lines.
        EXPECT_EQ(L"J16\r\nJ26", ItemText(dialog, kItemFirstDetail + 4));
        EXPECT_EQ(L"Deep Cyan", ItemText(dialog, kItemFirstName + 5));
        EXPECT_EQ(L"DC\r\n2", ItemText(dialog, kItemFirstDetail + 5));
        EXPECT_EQ(L"Not Now", ItemText(dialog, kItemCancel));
        std::wstring message = ItemText(dialog, kItemMainMessage);
        EXPECT_NE(std::wstring::npos, message.find(L"\r\nLight Magenta J15 Light Magenta\r\nLight Cyan J14 Light Cyan\r\n"))
            << std::string(message.begin(), message.end());
        EXPECT_EQ(std::wstring::npos, message.find(L"Black"));
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
}

// What the user reads under the meters of either model: each ink's
// colour in the first row and its cartridge in the second, and each name
// apart from its neighbours. A gap between two names that is no wider than
// a word space reads as one more word of the same name ("J12 Magenta J13
// Yellow"), so between the drawn pixels of two neighbours lie at least two
// spaces of background.
TEST_F(InkOrderDialogTest, EachInkShowsItsColourOverItsCartridgeApartFromItsNeighbours)
{
    struct Case {
        const char* model;
        InkOrderExpInfo request;
        std::vector<const wchar_t*> colours;
        std::vector<const wchar_t*> cartridges;
        const wchar_t* listed; // the low ink in the message
    };
    InkOrderExpInfo fourInks = Request(kOrderAuto20, L"3C0F3C3C", L"01020304", L"01030405");
    fourInks.printerName = JovSim::kPrinterNameOther;
    fourInks.driverName = JovSim::kDriverName2;
    fourInks.modelId = JovSim::kModelId2;
    const Case cases[] = {
        {"eight inks",
         Request(kOrderAuto10, kEightLevels, kNotify, kCodes),
         {L"Light Light Black", L"Light Magenta", L"Light Cyan", L"Light Black", L"Black", L"Cyan", L"Magenta",
          L"Yellow"},
         {L"J19 Light Light Black", L"J15 Light Magenta", L"J14 Light Cyan", L"J17 Light Black", L"J16\r\nJ26",
          L"J11 Cyan", L"J12 Magenta", L"J13 Yellow"},
         L":\r\nLight Magenta J15 Light Magenta\r\n"},
        {"four inks (profile's cartridge entries)",
         fourInks,
         {L"Black", L"Cyan", L"Magenta", L"Yellow"},
         {L"J30 Black", L"J31 Cyan", L"J32 Magenta", L"J33 Yellow"},
         L":\r\nCyan J31 Cyan\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        bool acted = false;
        RunDialog(c.request, [&c](HWND dialog) {
            for (size_t k = 0; k < 8; ++k) {
                EXPECT_EQ(k < c.colours.size() ? c.colours[k] : L"", ItemText(dialog, kItemFirstName + int(k))) << k;
                EXPECT_EQ(k < c.cartridges.size() ? c.cartridges[k] : L"", ItemText(dialog, kItemFirstDetail + int(k)))
                    << k;
            }
            const std::wstring message = ItemText(dialog, kItemMainMessage);
            EXPECT_NE(std::wstring::npos, message.find(c.listed)) << std::string(message.begin(), message.end());

            // The paints still pending, done now: the items as the user sees them.
            RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            for (int row : {kItemFirstName, kItemFirstDetail}) {
                for (size_t k = 0; k + 1 < c.colours.size(); ++k) {
                    HWND item = GetDlgItem(dialog, row + int(k));
                    HWND next = GetDlgItem(dialog, row + int(k) + 1);
                    const kit::DrawnColumns drawn = kit::DrawnColumnsOf(item, RGB(255, 255, 255));
                    const kit::DrawnColumns nextDrawn = kit::DrawnColumnsOf(next, RGB(255, 255, 255));
                    EXPECT_LE(drawn.left, drawn.right) << "item " << row + int(k) << " shows nothing";
                    EXPECT_LE(nextDrawn.left, nextDrawn.right) << "item " << row + int(k) + 1 << " shows nothing";
                    if (drawn.left > drawn.right || nextDrawn.left > nextDrawn.right)
                        continue;
                    EXPECT_GE(nextDrawn.left - drawn.right - 1, 2 * kit::SpaceWidth(item))
                        << "\"" << ItemText(dialog, row + int(k)).c_str() << "\" runs into \""
                        << ItemText(dialog, row + int(k) + 1).c_str() << "\"";
                }
            }
            SendMessageW(dialog, WM_CLOSE, 0, 0);
        }, &acted);
        EXPECT_TRUE(acted);
    }
}

// How high and wide an item's text is drawn with the item's own font, word
// broken at the item's width as a static text breaks it.
SIZE DrawnTextSize(HWND item)
{
    RECT client = {};
    GetClientRect(item, &client);
    const std::wstring text = ItemText(GetParent(item), GetDlgCtrlID(item));
    HDC dc = GetDC(item);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, client.right, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(item, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// What the user reads under the graph and the meters: the cartridge names
// and details of the simulated model ("Light Light Black", "J15 Light
// Magenta" on lines of their own) and the bold labels, each whole inside
// its item, and no item over its neighbour.
TEST_F(InkOrderDialogTest, TheInkTextsAndTheGraphLabelsFitTheirItems)
{
    InkOrderExpInfo request = Request(kOrderAuto10, kEightLevels, kNotify, kCodes);
    bool acted = false;
    RunDialog(request, [](HWND dialog) {
        std::vector<int> ids = {kItemGraphLabelLow, kItemGraphLabelHigh};
        for (int k = 0; k < 8; ++k) {
            ids.push_back(kItemFirstName + k);
            ids.push_back(kItemFirstDetail + k);
        }
        RECT dialogClient = {};
        GetClientRect(dialog, &dialogClient);
        for (int id : ids) {
            SCOPED_TRACE(testing::Message() << "item " << id);
            HWND item = GetDlgItem(dialog, id);
            ASSERT_NE(nullptr, item);
            ASSERT_FALSE(ItemText(dialog, id).empty());
            RECT client = {};
            GetClientRect(item, &client);
            const SIZE drawn = DrawnTextSize(item);
            EXPECT_LE(drawn.cx, client.right) << "the widest word is cut off";
            EXPECT_LE(drawn.cy, client.bottom) << "the last line is cut off";
            RECT place = {};
            GetWindowRect(item, &place);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_LE(place.right, dialogClient.right);
            for (int other : ids) {
                if (other == id) continue;
                RECT otherPlace = {}, common = {};
                GetWindowRect(GetDlgItem(dialog, other), &otherPlace);
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&otherPlace), 2);
                EXPECT_FALSE(IntersectRect(&common, &place, &otherPlace)) << "over item " << other;
            }
        }
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    }, &acted);
    EXPECT_TRUE(acted);
}

TEST_F(InkOrderDialogTest, TheModelsShutOffSwitchShowsTheLevelPanel)
{
    // The model profile switches the shut-off display on.
    const std::wstring profile = CSimFixture::ProfilePath(1);
    ASSERT_TRUE(WritePrivateProfileStringW(JovSim::kModelId, L"ShutOffDefON", L"1", profile.c_str()));
    InkOrderExpInfo request = Request(kOrderMenu, kEightLevels, kNotify, kCodes);
    RunDialog(request, [](HWND dialog) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kItemPanel)));
        EXPECT_EQ(nullptr, FindWindowExW(dialog, nullptr, L"JOVRemainInkViewClass", nullptr));
        for (int id : {kItemGraphPlace, kItemGraphLabelLow, kItemGraphLabelHigh})
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
        EXPECT_EQ(L"Remaining ink", ItemText(dialog, kItemPanelHeadline));
        EXPECT_EQ(L"Light Light Black", ItemText(dialog, kItemSingleName2));
        // The message of the shut-off family: the buy text and the list.
        std::wstring message = ItemText(dialog, kItemMainMessage);
        EXPECT_EQ(0u, message.find(L"Click Where to Buy to order these cartridges:\r\n"))
            << std::string(message.begin(), message.end());
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    WritePrivateProfileStringW(JovSim::kModelId, L"ShutOffDefON", L"0", profile.c_str());
}

TEST_F(InkOrderDialogTest, ReadsThePrinterWhenTheRequestHasNoLevels)
{
    UsePrinterDescription(std::string(kPrinterHead) +
                          "ink = 0x0F 0x0C 60\nink = lightmagenta 70\nink = lightcyan 75\nink = 0x0A 0x08 80\n"
                          "ink = black 85\nink = cyan 0\nink = magenta 95\nink = yellow 100\n");
    InkOrderExpInfo request = Request(kOrderAuto00, L"", L"", L"");
    RunDialog(request, [](HWND dialog) {
        std::wstring message = ItemText(dialog, kItemMainMessage);
        EXPECT_EQ(L"Ink is expended:\r\nCyan J11 Cyan\r\nClick Where to Buy to order ink for JOV Sim Printer.", message);
        EXPECT_EQ(L"Cyan", ItemText(dialog, kItemFirstName + 5));
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });

    // Another model answers: no levels are known, so every ink counts as
    // empty in the message.
    request.modelId = L"JOVSIM999";
    RunDialog(request, [](HWND dialog) {
        std::wstring message = ItemText(dialog, kItemMainMessage);
        for (const wchar_t* name : {L"Light Light Black", L"Black", L"Cyan", L"Magenta", L"Yellow"})
            EXPECT_NE(std::wstring::npos, message.find(name)) << std::string(message.begin(), message.end());
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
}

TEST_F(InkOrderDialogTest, TheLibraryIsLoadedOnlyByFullPath)
{
    InkOrderExpInfo request = Request(kOrderMenu, L"", kNotify, kCodes);
    CInkOrderDlgCall call;
    EXPECT_EQ(2, call.DoModal(nullptr, &request));
    EXPECT_EQ(2, call.DoModal(L"jovres.dll", &request));
    EXPECT_EQ(2, call.DoModal((CSimFixture::BinFolder() + L"\\missing_res.dll").c_str(), &request));
    EXPECT_EQ(2, ExpInkOrderDoModal(nullptr, &request));
    EXPECT_EQ(2, ExpInkOrderDoModal(kit::ResModule(), nullptr));

    // With its full path the dialog comes up from the library.
    const std::wstring path = CSimFixture::BinFile(L"jovres.dll");
    const HINSTANCE stringModule = GetStringResourceModule();
    bool acted = false;
    int result = RunWith([&] { return call.DoModal(path.c_str(), &request); },
                         [](HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); }, &acted);
    EXPECT_TRUE(acted);
    EXPECT_EQ(IDCANCEL, result);
    // The string module does not keep naming the dialog's library.
    EXPECT_EQ(stringModule, GetStringResourceModule());
}

// The model's bitmap library (the printer's BmpResName) is the monitor
// state's bitmap module while the dialog runs, and is freed after it.
TEST_F(InkOrderDialogTest, TheModelsBitmapLibraryServesTheDialogOnly)
{
    InkOrderExpInfo request = Request(kOrderMenu, kEightLevels, kNotify, kCodes);
    CMonitorState& state = GetMonitorState();
    const HINSTANCE bitmapBefore = state.GetBitmapModuleSetting();
    std::wstring bitmapPath;
    HINSTANCE during = nullptr, loaded = nullptr;
    int result = RunDialog(request, [&](HWND dialog) {
        bitmapPath = state.GetBaseInfo().GetBmpResName().GetText();
        during = state.GetBitmapModule();
        loaded = GetModuleHandleW(bitmapPath.c_str());
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    ASSERT_FALSE(bitmapPath.empty());
    EXPECT_NE(nullptr, loaded);
    EXPECT_EQ(loaded, during);
    EXPECT_NE(kit::ResModule(), during);
    EXPECT_EQ(bitmapBefore, state.GetBitmapModuleSetting());
    EXPECT_EQ(nullptr, GetModuleHandleW(bitmapPath.c_str())) << "the bitmap library stayed loaded";
}

} // namespace
