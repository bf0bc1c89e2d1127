// Labels, progress bar, owner-drawn button and ellipsis text bound to the
// items of a real dialog, checked by what they draw.
#include "ColorLabel.h"
#include "EllipsisText.h"
#include "FontLabel.h"
#include "IconButton.h"
#include "KitTestEnv.h"
#include "ProgressBar.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The fixture only installs the resource module. Each test that needs a dialog builds its own,
// because callbacks have to be set before Create and one test needs a new dialog for every case.
// Controls are declared after their host and so are destroyed first, while the items still exist.
class CControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, kit::ResModule());
        kit::UseResModule();
    }
};

LOGFONTW FontOf(HWND window)
{
    // WM_GETFONT answers null for a window that uses the system font. GetObjectW then fills
    // nothing and the caller gets an all-zero LOGFONTW with an empty face name.
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return font;
}

// Gives the vertical resolution needed to turn point sizes into the pixel heights that fonts are
// created with.
int PixelsPerInchY()
{
    HDC screen = GetDC(nullptr);
    int value = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return value;
}

TEST_F(CControls, LabelsMakeTheirOwnFontOnceOrTakeTheOneGiven)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    CFontLabel bold, unbound;
    CColorLabel colour;
    // Both labels are bound in the callback, so their handles are usable once Create has returned.
    // The lambda holds references, which is why the labels are declared before it.
    host.onBind = [&](HWND hDlg) {
        bold.BindItem(hDlg, IDC_KIT_LABEL);
        colour.BindItem(hDlg, IDC_KIT_LABEL2);
    };
    ASSERT_TRUE(host.Create());

    EXPECT_EQ(0, unbound.ApplyFont(nullptr));
    EXPECT_EQ(nullptr, unbound.GetOwnFont());

    bold.SetBold(1);
    EXPECT_EQ(1, bold.ApplyFont(nullptr));
    HFONT made = bold.GetOwnFont();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, reinterpret_cast<HFONT>(SendMessageW(bold.GetHandle(), WM_GETFONT, 0, 0)));
    LOGFONTW f = FontOf(bold.GetHandle());
    EXPECT_STREQ(L"MS Sans Serif", f.lfFaceName);
    // No size was set, so 10 points is the default. The height is negative because it means
    // character height without internal leading: at 96 pixels per inch, 10 * 96 / 72 rounds to 13,
    // giving -13.
    EXPECT_EQ(-MulDiv(10, PixelsPerInchY(), 72), f.lfHeight);
    // SetBold gives weight 900, not FW_BOLD (700), which is what SetWeight passes for the other
    // label.
    EXPECT_EQ(900, f.lfWeight);
    // A second call reports success but has to keep the handle, or each call would create another
    // GDI font.
    EXPECT_EQ(1, bold.ApplyFont(nullptr));
    EXPECT_EQ(made, bold.GetOwnFont()); // made once

    colour.SetPointSize(14);
    colour.SetWeight(FW_BOLD);
    colour.SetUnderline(1);
    EXPECT_EQ(1, colour.ApplyFont(nullptr));
    f = FontOf(colour.GetHandle());
    EXPECT_STREQ(L"MS Sans Serif", f.lfFaceName);
    EXPECT_EQ(-MulDiv(14, PixelsPerInchY(), 72), f.lfHeight);
    EXPECT_EQ(FW_BOLD, f.lfWeight);
    EXPECT_TRUE(f.lfUnderline);

    HFONT given = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // A font passed in is used as it is, in place of the one the label made earlier from its own
    // settings.
    EXPECT_EQ(1, colour.ApplyFont(given));
    EXPECT_EQ(given, reinterpret_cast<HFONT>(SendMessageW(colour.GetHandle(), WM_GETFONT, 0, 0)));
}

TEST_F(CControls, ColourLabelIsDrawnInTheColoursItsOwnerAnswers)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    CColorLabel label;
    host.onBind = [&](HWND hDlg) { label.BindItem(hDlg, IDC_KIT_LABEL); };
    // A static control asks its parent for colours before it paints: wParam is its device context,
    // lParam its window, and the returned brush fills the area. The background colour has to be
    // set too, because the cells behind the letters are filled with it. Returning 0 leaves other
    // messages to the default handling.
    host.onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == label.GetHandle()) {
            SetTextColor(reinterpret_cast<HDC>(wParam), label.GetForeColor());
            SetBkColor(reinterpret_cast<HDC>(wParam), label.GetBackColor());
            return reinterpret_cast<INT_PTR>(label.GetBackBrush());
        }
        return 0;
    };
    // The system colours are the defaults, and they are available before the label has a window.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), label.GetBackBrush());
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), label.GetForeColor());
    ASSERT_TRUE(host.Create());

    label.SetBackColor(0, 200, 0);
    HBRUSH first = label.GetBackBrush();
    label.SetBackColor(255, 255, 0);
    // GetObjectType answers 0 for a handle that no longer names a GDI object, so the old brush
    // must not be used after a colour change.
    EXPECT_EQ(0u, GetObjectType(first)); // the replaced brush is gone
    label.SetForeColor(0, 0, 255);
    label.SetPointSize(14);
    label.ApplyFont(nullptr);
    label.SetText(L"WWWW");

    kit::CClientShot shot = kit::Redraw(label.GetHandle());
    ASSERT_GT(shot.Width(), 0);
    // The last corner lies clear of the text, so it shows the brush alone.
    EXPECT_EQ(RGB(255, 255, 0), shot.At(shot.Width() - 1, shot.Height() - 1));
    int blue = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            COLORREF c = shot.At(x, y);
            // Smoothed letter edges mix blue with the yellow behind them. The limits count only
            // clearly blue pixels, and a few of those prove the text colour was used.
            if (GetBValue(c) > 150 && GetRValue(c) < 100 && GetGValue(c) < 100) ++blue;
        }
    EXPECT_GT(blue, 10);
}

const COLORREF kBar = RGB(200, 0, 0);
const COLORREF kBack = RGB(0, 0, 120);

// Each case paints a bar of known size and probes pixels on both sides of the expected edge, so an
// edge that is off by one pixel fails.
TEST_F(CControls, ProgressBarFillsInProportionFromItsStartingSide)
{
    struct Point {
        int x, y;
        bool bar;
    };
    struct Case {
        const char* name;
        int orientation, minimum, maximum, value, width, height;
        std::vector<Point> points;
    };
    // Odd lengths give a true middle pixel. At half of 201 pixels the bar covers 0 to 100 and the
    // background starts at 101; from right to left it covers 200 down to 100 and 99 is background.
    // Values outside the range act like its ends, and an empty range draws no bar instead of
    // dividing by zero. In the wide case 1000000000 * 201 does not fit into 32 bits, so the
    // scaling must not be done in plain int.
    const Case cases[] = {
        {"left to right, half", 0, 0, 100, 50, 201, 10, {{0, 5, true}, {100, 5, true}, {101, 5, false}, {200, 5, false}}},
        {"left to right, zero", 0, 0, 100, 0, 201, 10, {{0, 5, false}, {100, 5, false}}},
        {"below the minimum", 0, 0, 100, -20, 201, 10, {{0, 5, false}}},
        {"above the maximum", 0, 0, 100, 150, 201, 10, {{0, 5, true}, {200, 5, true}}},
        {"minimum equals maximum", 0, 10, 10, 10, 201, 10, {{0, 5, false}, {200, 5, false}}},
        {"negative range", 0, -50, 50, 0, 201, 10, {{100, 5, true}, {101, 5, false}}},
        {"top to bottom", 1, 0, 100, 50, 10, 101, {{5, 0, true}, {5, 50, true}, {5, 51, false}, {5, 100, false}}},
        {"right to left", 2, 0, 100, 50, 201, 10, {{200, 5, true}, {100, 5, true}, {99, 5, false}, {0, 5, false}}},
        {"bottom to top", 3, 0, 100, 50, 10, 101, {{5, 100, true}, {5, 50, true}, {5, 49, false}, {5, 0, false}}},
        {"full range, wide values", 0, 0, 2000000000, 1000000000, 201, 10, {{100, 5, true}, {101, 5, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::CHostDialog host(IDD_KIT_CONTROLS);
        // The orientation is given at construction, so every case needs a bar of its own.
        CProgressBar bar(c.orientation);
        ASSERT_TRUE(host.Create());
        HWND item = host.Item(IDC_KIT_BAR);
        kit::SizeItem(item, c.width, c.height);
        bar.Attach(item);
        bar.SetBarColor(kBar, FALSE);
        bar.SetBackColor(kBack, FALSE);
        bar.SetRange(c.minimum, c.maximum, FALSE);
        bar.SetPos(c.value, TRUE);
        kit::CClientShot shot = kit::Redraw(item);
        // The probe points assume this client width; a border on the item would shift them all, so
        // the case stops here.
        ASSERT_EQ(c.width, shot.Width());
        for (const Point& p : c.points)
            EXPECT_EQ(p.bar ? kBar : kBack, shot.At(p.x, p.y)) << "at " << p.x << "," << p.y;
    }
}

TEST_F(CControls, ProgressBarFollowsItsItemsSize)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    CProgressBar bar(CProgressBar::LeftToRight);
    ASSERT_TRUE(host.Create());
    HWND item = host.Item(IDC_KIT_BAR);
    kit::SizeItem(item, 101, 10);
    bar.Attach(item);
    bar.Attach(nullptr); // a second attach keeps one subclassing
    bar.SetBarColor(kBar, FALSE);
    bar.SetBackColor(kBack, FALSE);
    bar.SetPos(50, TRUE);
    kit::CClientShot before = kit::Redraw(item);
    // With no range set, 50 acts as half. At width 101 the bar ends near pixel 50, so 60 is
    // background; at width 201 it ends at 100, so the same pixel turns to bar only if the new size
    // was noticed.
    EXPECT_EQ(kBack, before.At(60, 5));

    kit::SizeItem(item, 201, 10);
    kit::PumpPending();
    EXPECT_EQ(201, bar.GetClientRectangle().right);
    kit::CClientShot after = kit::Redraw(item);
    EXPECT_EQ(kBar, after.At(60, 5));
    EXPECT_EQ(kBar, after.At(100, 5));
    EXPECT_EQ(kBack, after.At(101, 5));
}

TEST_F(CControls, ControlsThatDieBeforeTheirItemLeaveAWorkingItem)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    ASSERT_TRUE(host.Create());
    HWND barItem = host.Item(IDC_KIT_BAR);
    HWND buttonItem = host.Item(IDC_KIT_BUTTON);
    {
        CProgressBar bar(0);
        bar.Attach(barItem);
        CIconButton button;
        button.Attach(buttonItem);
    }
    // Messages now reach the items' own procedures only.
    kit::SizeItem(barItem, 150, 12);
    kit::Redraw(barItem);
    SetFocus(buttonItem);
    kit::PumpPending();
    EXPECT_TRUE(IsWindow(barItem));
}

// The button painted into a bitmap of its own with a state and an action.

struct ButtonPicture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    // Rows are stored from the top down, one after the other. There is no range check, so callers
    // must stay inside width and height.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Calls DrawItem directly on a memory bitmap, with no window and no owner involved. Fields of the
// DRAWITEMSTRUCT that are not set here stay zero, among them the item's window handle. The pixels
// are copied out before the bitmap is deleted.
ButtonPicture PaintButton(CIconButton& button, UINT state, UINT action, int width = 160, int height = 30)
{
    ButtonPicture picture;
    picture.width = width;
    picture.height = height;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, which lets pixel i be copied straight to row i
    // / width.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    RECT all = {0, 0, width, height};
    // Any part the button leaves unpainted stays black and is not mistaken for its face.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.itemAction = action;
    item.itemState = state;
    item.hDC = dc;
    item.rcItem = all;
    button.DrawItem(&item);
    // GDI may still hold drawing calls back in a batch; they have to be finished before the bits
    // are read directly.
    GdiFlush();
    const auto* px = static_cast<const DWORD*>(bits);
    // The bitmap keeps red in the high colour byte, a COLORREF in the low one. The face RGB(0,
    // 150, 200) is stored as 0x000096C8 and becomes 0x00C89600.
    for (int i = 0; i < width * height; ++i)
        picture.pixels.push_back(RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    return picture;
}

// The box around the pixels in the middle of the face that are not the face.
RECT InkBox(const ButtonPicture& p, COLORREF face)
{
    // The box starts inside out. If no pixel differs from the face, right stays -1 and left stays
    // at the width, and callers test right < left for "nothing drawn". The edges are inclusive.
    RECT box = {p.width, p.height, -1, -1};
    // The margin of 6 pixels leaves out the frame and the focus rectangle, which starts 4 pixels
    // inside.
    for (int y = 6; y < p.height - 6; ++y)
        for (int x = 6; x < p.width - 6; ++x)
            if (p.At(x, y) != face) {
                // The template argument is needed because RECT members are LONG and x is int, two
                // types std::min cannot deduce as one.
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x);
                box.bottom = std::max<LONG>(box.bottom, y);
            }
    return box;
}

TEST_F(CControls, IconButtonDrawsARaisedPressedOrFocusedFrame)
{
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    // Under a colour scheme where these are equal the probes could not tell the frame lines apart,
    // so the test stops.
    ASSERT_NE(highlight, shadow);
    ASSERT_NE(shadow, dark);
    const COLORREF face = RGB(0, 150, 200);

    CIconButton button; // DrawItem needs no window
    button.SetBackColor(face);
    button.SetBackColor(RGB(1, 2, 3)); // only the first colour counts

    struct Probe {
        int x, y;
        COLORREF colour;
    };
    const int w = 80, h = 30;
    struct Case {
        const char* name;
        UINT state;
        std::vector<Probe> probes;
    };
    // Focus adds a dark ring outside and moves the raised frame one pixel in: highlight goes from
    // (0, 0) to (1, 1), and the right shadow from w - 2 = 78 to w - 3 = 77. Pressed has no
    // highlight at all; its inner ring is shadow on the probed sides.
    const Case cases[] = {
        {"raised", 0, {{0, 0, highlight}, {w - 1, 5, dark}, {5, h - 1, dark}, {w - 2, 5, shadow}, {5, h - 2, shadow}, {1, 1, face}, {4, 4, face}}},
        {"pressed", ODS_SELECTED, {{0, 0, dark}, {w - 1, 5, dark}, {1, 1, shadow}, {w - 2, 5, shadow}, {2, 2, face}}},
        {"focused", ODS_FOCUS, {{0, 0, dark}, {w - 2, 5, dark}, {1, 1, highlight}, {w - 3, 5, shadow}, {2, 2, face}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonPicture p = PaintButton(button, c.state, ODA_DRAWENTIRE, w, h);
        for (const Probe& probe : c.probes)
            EXPECT_EQ(probe.colour, p.At(probe.x, probe.y)) << "at " << probe.x << "," << probe.y;
    }
    // The focus rectangle sits 4 pixels inside: its dots change the face.
    auto dotsOnRow4 = [&](const ButtonPicture& p) {
        int dots = 0;
        for (int x = 4; x < w - 4; ++x) dots += p.At(x, 4) != face;
        return dots;
    };
    // The state decides, not the action: both actions draw the dots when ODS_FOCUS is set, and
    // neither does without it. The limit is low because a dotted line changes only some of the 72
    // pixels counted.
    EXPECT_GT(dotsOnRow4(PaintButton(button, ODS_FOCUS, ODA_DRAWENTIRE, w, h)), 10);
    EXPECT_GT(dotsOnRow4(PaintButton(button, ODS_FOCUS, ODA_FOCUS, w, h)), 10);
    EXPECT_EQ(0, dotsOnRow4(PaintButton(button, 0, ODA_FOCUS, w, h)));
    EXPECT_EQ(0, dotsOnRow4(PaintButton(button, 0, ODA_DRAWENTIRE, w, h)));
}

TEST_F(CControls, IconButtonCentresItsTextAndMovesItWhilePressed)
{
    CIconButton button;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    RECT none = InkBox(PaintButton(button, 0, ODA_DRAWENTIRE), face);
    EXPECT_LT(none.right, none.left); // no text, nothing drawn on the face

    button.SetTextId(IDS_KIT_BUTTON);
    EXPECT_STREQ(L"Order Ink", button.GetButtonText().GetText());
    // A null text is ignored and the text loaded from the resources stays.
    button.SetText(nullptr);
    EXPECT_STREQ(L"Order Ink", button.GetButtonText().GetText());

    RECT up = InkBox(PaintButton(button, 0, ODA_DRAWENTIRE), face);
    RECT down = InkBox(PaintButton(button, ODS_SELECTED, ODA_DRAWENTIRE), face);
    ASSERT_GE(up.right, up.left);
    // The ink need not fill the measured width of the text evenly, so its centre may lie up to 3
    // pixels from 80.
    EXPECT_NEAR(160 / 2, (up.left + up.right) / 2, 3);
    EXPECT_EQ(up.left + 2, down.left);
    EXPECT_EQ(up.top + 2, down.top);
    // A focus change alone draws no text.
    RECT focusOnly = InkBox(PaintButton(button, 0, ODA_FOCUS), face);
    EXPECT_LT(focusOnly.right, focusOnly.left);
}

TEST_F(CControls, IconButtonOnADialogIsPaintedByItsOwnerAndRepaintsOnFocus)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    CIconButton button;
    host.onBind = [&](HWND hDlg) { button.Attach(GetDlgItem(hDlg, IDC_KIT_BUTTON)); };
    host.onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        // The parent of an owner-drawn button gets WM_DRAWITEM with the control's id in wParam.
        // Passing it on to DrawItem is what paints the button; TRUE says it was handled.
        if (message == WM_DRAWITEM && wParam == IDC_KIT_BUTTON) {
            button.DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return 0;
    };
    const COLORREF face = RGB(0, 150, 200);
    button.SetBackColor(face);
    button.SetWeight(FW_BOLD);
    EXPECT_EQ(0, button.ApplyFont(nullptr)); // not bound yet
    ASSERT_TRUE(host.Create());
    EXPECT_EQ(1, button.ApplyFont(nullptr));
    EXPECT_EQ(FW_BOLD, FontOf(button.GetHandle()).lfWeight);
    button.SetText(L"Go");

    // The focus goes to another button first, so the picture shows the plain raised frame with the
    // face already at (1, 1).
    SetFocus(host.Item(IDOK));
    kit::CClientShot plain = kit::Redraw(button.GetHandle());
    EXPECT_EQ(face, plain.At(plain.Width() / 2, 2));
    EXPECT_EQ(face, plain.At(1, 1));

    SetFocus(button.GetHandle());
    kit::PumpPending();
    // The shot is taken without a forced redraw, so the button itself has to ask for its repaint
    // when the focus comes, and again when it leaves.
    kit::CClientShot focused(button.GetHandle());
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), focused.At(1, 1));
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), focused.At(0, 0));

    SetFocus(host.Item(IDOK));
    kit::PumpPending();
    EXPECT_EQ(face, kit::CClientShot(button.GetHandle()).At(1, 1));
}

int TextWidth(HWND item, const std::wstring& text)
{
    HDC dc = GetDC(item);
    // A device context from GetDC starts with the system font, so the item's own font is selected
    // before measuring and the old one put back before release.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(item, dc);
    return size.cx;
}

std::wstring TextOf(HWND item)
{
    wchar_t buffer[256] = {};
    GetWindowTextW(item, buffer, 256);
    return buffer;
}

TEST_F(CControls, EllipsisTextKeepsTheLongestPrefixThatFits)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    CEllipsisText text;
    host.onBind = [&](HWND hDlg) { text.BindItem(hDlg, IDC_KIT_ELLIPSIS); };
    ASSERT_TRUE(host.Create());
    HWND item = text.GetHandle();
    const std::wstring full = L"Printer queue of JOV Sim Printer Two";
    const int fullWidth = TextWidth(item, full);
    // A full text this wide leaves the half-width case more than 30 pixels to work with.
    ASSERT_GT(fullWidth, 60);

    struct Case {
        const char* name;
        int width;
        bool whole;
    };
    // The text has to be narrower than the item: at fullWidth + 1 it stays whole, at exactly
    // fullWidth it is already cut. With 2 pixels not even the dots fit, yet they are still shown,
    // with an empty prefix.
    const Case cases[] = {
        {"one pixel more than the text", fullWidth + 1, true},
        {"exactly the text's width", fullWidth, false},
        {"half", fullWidth / 2, false},
        {"too narrow for any prefix", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item gets its width before the text is set, because SetTextFit cuts the text to the
        // width found at that moment.
        kit::SizeItem(item, c.width, 16);
        text.SetTextFit(full.c_str());
        std::wstring shown = TextOf(item);
        if (c.whole) {
            EXPECT_EQ(full, shown);
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        ASSERT_EQ(L"...", shown.substr(shown.size() - 3));
        std::wstring prefix = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(full.substr(0, prefix.size()), prefix);
        if (!prefix.empty()) { EXPECT_LT(TextWidth(item, shown), c.width); }
        std::wstring longer = full.substr(0, prefix.size() + 1) + L"...";
        // One more character has to reach the item's width; this proves the prefix is the longest
        // possible and not just one that fits.
        EXPECT_GE(TextWidth(item, longer), c.width);
    }
    kit::SizeItem(item, 40, 16);
    // An empty text stays empty and gets no dots, even though it is shorter than any item.
    text.SetTextFit(L"");
    EXPECT_EQ(L"", TextOf(item));

    // A pair of surrogates is dropped as one character.
    const std::wstring pair = L"AB\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00";
    // The width is exactly that of "AB", one pair and the dots, which by the strict rule does not
    // fit. The cut therefore falls inside the first pair, where dropping a single wchar_t would
    // leave half a character.
    kit::SizeItem(item, TextWidth(item, L"AB\xD83D\xDE00..."), 16);
    text.SetTextFit(pair.c_str());
    std::wstring shown = TextOf(item);
    for (size_t i = 0; i < shown.size(); ++i)
        if (IS_HIGH_SURROGATE(shown[i])) { EXPECT_TRUE(i + 1 < shown.size() && IS_LOW_SURROGATE(shown[i + 1])); }
}

} // namespace
