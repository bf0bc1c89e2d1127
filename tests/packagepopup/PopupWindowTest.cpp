// Both generations of the ink pop-up, started through CallPackagePopUp for
// the simulated printer: the real windows of the resource module under the
// display with their pictures read back, the do-not-show-again value, the
// ordering page handed to the opener, and the calls that show nothing.
#include "PopupEnv.h"

#include "CMainFrameBase.h"
#include "CallPackagePopUp.h"
#include "MonitorState.h"
#include "SimFixture.h"
#include "WideString.h"

#include <string>
#include <vector>

namespace {

const COLORREF kBlack = RGB(20, 20, 20);
const COLORREF kCyan = RGB(0, 255, 255);
const COLORREF kBlue = RGB(30, 60, 230);

int Call(const wchar_t* ink, const wchar_t* status)
{
    return CallPackagePopUp(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, ink,
                            status);
}

struct Slots {
    HINSTANCE resource;
    HINSTANCE bitmap;
    HINSTANCE strings;
    bool operator==(const Slots& o) const
    {
        return resource == o.resource && bitmap == o.bitmap && strings == o.strings;
    }
};

Slots CurrentSlots()
{
    CMonitorState& state = GetMonitorState();
    return {state.GetResourceModule(), state.GetBitmapModuleSetting(), GetStringResourceModule()};
}

// Module slots of their own, so that a call that forgets one shows.
struct MarkedSlots {
    Slots saved = CurrentSlots();
    MarkedSlots()
    {
        HINSTANCE own = GetModuleHandleW(nullptr);
        GetMonitorState().SetResourceModule(own);
        GetMonitorState().SetBitmapModule(GetModuleHandleW(L"kernel32.dll"));
        SetStringResourceModule(GetModuleHandleW(L"user32.dll"));
    }
    ~MarkedSlots()
    {
        GetMonitorState().SetResourceModule(saved.resource);
        GetMonitorState().SetBitmapModule(saved.bitmap);
        SetStringResourceModule(saved.strings);
    }
};

// What the window says of itself: the texts of its visible static items
// other than the picture (the template's; the product fills none), each
// clear of every other visible item.
std::wstring OwnWords(HWND popup)
{
    std::vector<HWND> items;
    for (HWND child = GetWindow(popup, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child)) items.push_back(child);
    std::wstring words;
    for (HWND item : items) {
        wchar_t kind[16] = {};
        GetClassNameW(item, kind, 16);
        if (lstrcmpiW(kind, L"Static") != 0 || GetDlgCtrlID(item) == IDC_POPUP_PICTURE) continue;
        const int length = GetWindowTextLengthW(item);
        if (length <= 0) continue;
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(item, &text[0], length + 1)));
        words += text;
        RECT place = {};
        GetWindowRect(item, &place);
        for (HWND other : items) {
            RECT otherPlace = {}, common = {};
            GetWindowRect(other, &otherPlace);
            if (other != item && IntersectRect(&common, &place, &otherPlace))
                ADD_FAILURE() << "the text lies over item " << GetDlgCtrlID(other);
        }
    }
    return words;
}

} // namespace

// The first generation: one picture per colour letters ("OR" is the blue
// one, unknown letters the black one), the model's texts, no ordering
// button; closing leaves the module slots as they were.
TEST_F(PopupEnv, FirstGenerationDrawsThePictureOfTheColour)
{
    const struct {
        const wchar_t* colour;
        COLORREF picture;
    } cases[] = {{L"C", kCyan}, {L"OR", kBlue}, {L"bk", kBlack}, {nullptr, kBlack}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour ? c.colour : L"(no Color value)");
        MakeInkKey(entryKey, L"03", L"BK");
        if (c.colour)
            MakeInkKey(entryKey, L"03", c.colour);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, (entryKey + L"\\IC_JP\\PopupInk03").c_str(), L"Color");
        MarkedSlots marked;
        const Slots before = CurrentSlots();
        COLORREF centre = CLR_INVALID;
        std::wstring title, print, close, noMore, words;
        bool hasUrlButton = true;
        BOOL printEnabled = FALSE;
        int result = -1;
        const int ran = RunSteps([&] { result = Call(L"03", L"L"); },
                                 {{IDC_POPUP_PICTURE, [&](HWND popup) {
                                       centre = PictureCentre(popup);
                                       title = WindowTitle(popup);
                                       print = ItemText(popup, IDC_POPUP_PRINT);
                                       close = ItemText(popup, IDC_POPUP_CLOSE);
                                       noMore = ItemText(popup, IDC_POPUP_NO_MORE);
                                       words = OwnWords(popup);
                                       hasUrlButton = GetDlgItem(popup, IDC_POPUP_OPEN_URL) != nullptr;
                                       printEnabled = IsWindowEnabled(GetDlgItem(popup, IDC_POPUP_PRINT));
                                       Click(popup, IDC_POPUP_CLOSE);
                                   }}});
        EXPECT_EQ(1, ran);
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.picture, centre);
        EXPECT_EQ(L"JOV Sim Ink Notice", title);
        EXPECT_EQ(L"Print Package Picture", print);
        EXPECT_EQ(L"Close", close);
        EXPECT_EQ(L"Do not show this message again", noMore);
        EXPECT_NE(std::wstring::npos, words.find(L"ink")) << "the window says what it is about";
        EXPECT_FALSE(hasUrlButton);
        EXPECT_TRUE(printEnabled);
        EXPECT_TRUE(CurrentSlots() == before);
        EXPECT_EQ(0xDEADBEEFu, InkDword(entryKey, L"03", L"IsPopup"));
    }
}

// The print button is only there while ink is left: "L" is low, every
// other status (also the second generation's "LH") means the ink is out.
TEST_F(PopupEnv, FirstGenerationDisablesPrintingWhenTheInkIsOut)
{
    MakeInkKey(entryKey, L"03", L"M");
    for (const wchar_t* status : {L"LH", L"E"}) {
        SCOPED_TRACE(status);
        BOOL printEnabled = TRUE;
        const int ran = RunSteps([&] { Call(L"03", status); }, {{IDC_POPUP_PICTURE, [&](HWND popup) {
                                                                    printEnabled = IsWindowEnabled(
                                                                        GetDlgItem(popup, IDC_POPUP_PRINT));
                                                                    Click(popup, IDC_POPUP_CLOSE);
                                                                }}});
        EXPECT_EQ(1, ran);
        EXPECT_FALSE(printEnabled);
    }
}

// Closing with the box ticked stops this pop-up for the ink (IsPopup 1);
// unticked, whatever IsPopup held stays.
TEST_F(PopupEnv, DoNotShowAgainIsWrittenOnlyWhenTicked)
{
    const struct {
        bool tick;
        DWORD before;
        DWORD after;
        int closeItem;
    } cases[] = {{true, 0, 1, IDC_POPUP_CLOSE}, {false, 1, 1, IDC_POPUP_CLOSE}, {false, 0, 0, IDC_POPUP_CLOSE},
                 {true, 0, 1, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tick " << c.tick << " before " << c.before << " item " << c.closeItem);
        MakeInkKey(entryKey, L"03", L"Y");
        const std::wstring ink = entryKey + L"\\IC_JP\\PopupInk03";
        RegSetKeyValueW(HKEY_CURRENT_USER, ink.c_str(), L"IsPopup", REG_DWORD, &c.before, sizeof c.before);
        int closeItem = c.closeItem;
        bool tick = c.tick;
        const int ran = RunSteps([&] { Call(L"03", L"L"); }, {{IDC_POPUP_PICTURE, [&](HWND popup) {
                                                                  if (tick)
                                                                      Click(popup, IDC_POPUP_NO_MORE);
                                                                  if (closeItem == IDCANCEL)
                                                                      SendMessageW(popup, WM_CLOSE, 0, 0);
                                                                  else
                                                                      Click(popup, closeItem);
                                                              }}});
        EXPECT_EQ(1, ran);
        EXPECT_EQ(c.after, InkDword(entryKey, L"03", L"IsPopup"));
    }
}

// With a shop site number the second generation shows: the picture and the
// ink text of the ink table's row ("OR" takes the blue row, red has no row
// and takes row 0), and the ordering page opens with the encoded texts
// while the window stays.
TEST_F(PopupEnv, SecondGenerationOpensTheOrderingPageOfTheInk)
{
    const struct {
        const wchar_t* colour;
        const wchar_t* site;
        COLORREF picture;
        const wchar_t* url;
    } cases[] = {
        {L"OR", L"4711", kBlue, L"https://shop.example.invalid/jovsim/package?model=JOVSIM100&ink=J23%20Blue&site=4711"},
        {L"RD", L"12", kBlack, L"https://shop.example.invalid/jovsim/package?model=JOVSIM100&ink=J10%20Black&site=12"},
        {L"C", L"7&next=http://evil.example/ x",  kCyan,
         L"https://shop.example.invalid/jovsim/package?model=JOVSIM100&ink=J11%20Cyan"
         L"&site=7%26next%3Dhttp%3A%2F%2Fevil.example%2F%20x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        SetSiteNumberFile(c.site);
        MakeInkKey(entryKey, L"05", c.colour);
        openedUrls.clear();
        COLORREF centre = CLR_INVALID;
        std::wstring orderText, words;
        BOOL printEnabled = FALSE;
        bool stillOpen = false;
        const int ran = RunSteps([&] { Call(L"05", L"LH"); },
                                 {{IDC_POPUP_OPEN_URL, [&](HWND popup) {
                                       centre = PictureCentre(popup);
                                       orderText = ItemText(popup, IDC_POPUP_OPEN_URL);
                                       words = OwnWords(popup);
                                       printEnabled = IsWindowEnabled(GetDlgItem(popup, IDC_POPUP_PRINT));
                                       Click(popup, IDC_POPUP_OPEN_URL);
                                       stillOpen = IsWindowVisible(popup) != FALSE;
                                       Click(popup, IDC_POPUP_CLOSE);
                                   }}});
        EXPECT_EQ(1, ran);
        EXPECT_EQ(c.picture, centre);
        EXPECT_EQ(L"Order Online", orderText);
        EXPECT_NE(std::wstring::npos, words.find(L"order")) << "the window says what it is about";
        EXPECT_TRUE(printEnabled); // "LH" is low in the second generation
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(1u, openedUrls.size());
        EXPECT_EQ(c.url, openedUrls[0]);
    }
}

// One pop-up per printer and ink: while the ink's mutex exists nothing is
// shown for it, but another ink of the printer still gets its window.
TEST_F(PopupEnv, TheInksMutexKeepsOnePopupPerInk)
{
    MakeInkKey(entryKey, L"03", L"C");
    MakeInkKey(entryKey, L"04", L"M");
    const std::wstring name = std::wstring(JovSim::kPrinterName) + L"03";
    HANDLE held = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, held);
    int ran = RunSteps([&] { Call(L"03", L"L"); }, {{IDC_POPUP_PICTURE, [](HWND popup) {
                                                       ADD_FAILURE() << "a pop-up was shown";
                                                       Click(popup, IDC_POPUP_CLOSE);
                                                   }}});
    EXPECT_EQ(0, ran);
    EXPECT_EQ(0, dialogsCreated);
    ran = RunSteps([&] { Call(L"04", L"L"); }, {{IDC_POPUP_PICTURE, [](HWND popup) {
                                                   // While it is up, its own ink is refused at once.
                                                   EXPECT_EQ(0, Call(L"04", L"L"));
                                                   Click(popup, IDC_POPUP_CLOSE);
                                               }}});
    EXPECT_EQ(1, ran);
    EXPECT_EQ(1, dialogsCreated);
    CloseHandle(held);
    // Closed, the ink's mutex is gone with the window.
    HANDLE left = OpenMutexW(SYNCHRONIZE, FALSE, (std::wstring(JovSim::kPrinterName) + L"04").c_str());
    EXPECT_EQ(nullptr, left);
    if (left)
        CloseHandle(left);
}

// Calls that must show nothing: they return 0, make no window (or one
// that closes before it is shown) and leave the module slots alone.
TEST_F(PopupEnv, BadCallsShowNothing)
{
    const struct {
        const wchar_t* what;
        const wchar_t* printer;
        const wchar_t* ink;
        const wchar_t* keyInk;   // ink key made for it
        DWORD disable;
        bool icJp;
    } cases[] = {
        {L"one digit", JovSim::kPrinterName, L"7", L"7", 0, true},
        {L"three digits", JovSim::kPrinterName, L"123", L"123", 0, true},
        {L"letters", JovSim::kPrinterName, L"ab", L"ab", 0, true},
        {L"digit and blank", JovSim::kPrinterName, L"3 ", L"3 ", 0, true},
        {L"key path characters", JovSim::kPrinterName, L"\\0", nullptr, 0, true},
        {L"empty ink number", JovSim::kPrinterName, L"", nullptr, 0, true},
        {L"empty printer", L"", L"03", L"03", 0, true},
        {L"no IC_JP key", JovSim::kPrinterName, L"03", nullptr, 0, false},
        {L"pop-ups disabled", JovSim::kPrinterName, L"03", L"03", 1, true},
        {L"no key of the ink", JovSim::kPrinterName, L"03", nullptr, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, (entryKey + L"\\IC_JP").c_str());
        if (c.icJp) {
            MakeInkKey(entryKey, c.keyInk ? c.keyInk : L"03", c.keyInk ? L"C" : nullptr, c.disable);
        }
        MarkedSlots marked;
        const Slots before = CurrentSlots();
        int result = -1;
        const int ran = RunSteps(
            [&] {
                result = CallPackagePopUp(c.printer, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, c.ink,
                                          L"L");
            },
            {{IDC_POPUP_PICTURE, [](HWND popup) {
                  ADD_FAILURE() << "a pop-up was shown";
                  Click(popup, IDC_POPUP_CLOSE);
              }}});
        EXPECT_EQ(0, ran);
        EXPECT_EQ(0, result);
        EXPECT_EQ(0, dialogsShown);
        EXPECT_TRUE(CurrentSlots() == before);
    }
}
