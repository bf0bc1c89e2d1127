// The ink meter as a real window of the control library: the WM_USER
// protocol with InkMeterData records, the drawn tanks and bars, the warning
// bitmaps and label, the click notification and bad input.
#include "GaugeClasses.h"
#include "GaugeTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gaugetest;

namespace {

const COLORREF kWhite = 0xFFFFFF;
const COLORREF kRed24 = RGB(255, 0, 0), kRed16 = RGB(224, 0, 0), kRed8 = RGB(160, 0, 0);
const COLORREF kBlue24 = RGB(0, 0, 255);

const int kTankWidth = 60, kTankHeight = 120;
const int kFaceX = 24;  // inside the front face of a full-width tank of that size

HWND Meter(const CParent& parent, int width = kTankWidth, int height = kTankHeight)
{
    HWND meter = parent.Child(kInkMeterClassName, 10, 10, width, height);
    EXPECT_NE(meter, nullptr);
    return meter;
}

// A single-colour tank (kinds 9 and 10) of the code at the level.
void ShowSingle(HWND meter, int code, int level, HMODULE bitmaps = nullptr)
{
    InkMeterData d = Record();
    d.code = code;
    SetHeadModule(d, bitmaps);
    SendKind(meter, 9, &d);
    d = Record();
    d.level[code - 1] = level;
    SendKind(meter, 10, &d);
}

// A copy of this program's file (which holds the warning bitmaps) loaded as
// a host may load a bitmap library: as a data file or an image resource.
// (The loader hands out the loaded module for a file that is loaded
// already, hence the copy.) Such handles have low bits set; kept for the
// test and removed after it.
struct LoadedCopy {
    HMODULE module = nullptr;
    std::wstring path;
    ~LoadedCopy()
    {
        if (module) FreeLibrary(module);
        if (!path.empty()) DeleteFileW(path.c_str());
    }
};

HMODULE OwnFileLoadedAs(LoadedCopy& holder, DWORD flag)
{
    wchar_t path[MAX_PATH] = L"", folder[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    GetTempPathW(MAX_PATH, folder);
    const std::wstring copy = std::wstring(folder) + L"jov_gauge_bitmaps_" + std::to_wstring(GetCurrentProcessId()) +
                              L"_" + std::to_wstring(flag) + L".dll";
    EXPECT_TRUE(CopyFileW(path, copy.c_str(), FALSE));
    holder.path = copy;
    HMODULE module = holder.module = LoadLibraryExW(copy.c_str(), nullptr, flag);
    EXPECT_NE(module, nullptr) << flag;
    EXPECT_NE(reinterpret_cast<ULONG_PTR>(module) & 3, 0u) << "a data-file handle";
    return module;
}

int InkRows(HWND meter, COLORREF ink, int x = kFaceX)
{
    return CPicture(meter).CountInColumn(x, ink);
}

// Anti-aliased text: mid greys that no other part of a meter uses.
int GreyTextPixels(const CPicture& p)
{
    int n = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            COLORREF c = p.At(x, y);
            n += GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c) && GetRValue(c) >= 20 &&
                 GetRValue(c) <= 150;
        }
    return n;
}

// Dark pixels (text) in the band at the top of a full-width tank's face.
int TextPixels(const CPicture& p)
{
    int n = 0;
    for (int y = 15; y < 30; ++y)
        for (int x = 7; x < 45; ++x) {
            COLORREF c = p.At(x, y);
            n += std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 160;
        }
    return n;
}

bool SameTextBand(const CPicture& a, const CPicture& b)
{
    for (int y = 15; y < 30; ++y)
        for (int x = 7; x < 45; ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

TEST(InkMeterTank, InkHeightFollowsTheClampedLevel)
{
    CParent parent;
    HWND meter = Meter(parent);
    ShowSingle(meter, 3, 100);
    const int full = InkRows(meter, 0xFF00FF);
    ASSERT_GT(full, 80) << "a full tank fills most of the 120-pixel meter";

    struct Case { int level; int percentShown; } cases[] = {
        {0, 0}, {25, 25}, {50, 50}, {75, 75}, {100, 100}, {120, 100}, {-20, 0}, {1000000, 100},
    };
    for (const Case& c : cases) {
        ShowSingle(meter, 3, c.level);
        int rows = InkRows(meter, 0xFF00FF);
        EXPECT_NEAR(rows, full * c.percentShown / 100, 2) << "level " << c.level;
    }
    // Above the ink the face is white; the space left and right of the tank
    // shows what lies under a transparent meter.
    ShowSingle(meter, 3, 50);
    CPicture p(meter);
    int topInk = p.FirstRow(kFaceX, 0xFF00FF);
    EXPECT_EQ(p.At(kFaceX, topInk - 5), kWhite);
    EXPECT_EQ(p.At(0, kTankHeight / 2), kUnder);
}

TEST(InkMeterTank, FillColourOfEachColourCode)
{
    struct Case { int code; COLORREF fill; } cases[] = {
        {1, 0x000000},  {2, 0xFFFF00},  {3, 0xFF00FF}, {4, 0x00FFFF},  {5, 0xFFFF80},
        {6, 0xFF80FF},  {7, 0x008080},  {8, 0x808080}, {9, 0x5000FF},  {10, 0xFF0050},
        {12, 0xC4C4C4}, {13, 0x0096FF}, {14, 0x00FF3C}, {15, 0x000000}, {40, 0x000000},
    };
    CParent parent;
    HWND meter = Meter(parent);
    for (const Case& c : cases) {
        ShowSingle(meter, c.code, 100);
        CPicture p(meter);
        EXPECT_EQ(p.At(kFaceX, kTankHeight * 3 / 4), c.fill) << "code " << c.code;
        EXPECT_EQ(p.At(kFaceX, kTankHeight / 3), c.fill) << "code " << c.code;
    }
    // Code 11: a grey gradient, lighter towards the bottom.
    ShowSingle(meter, 11, 100);
    CPicture p(meter);
    COLORREF low = p.At(kFaceX, kTankHeight - 8), high = p.At(kFaceX, kTankHeight / 4);
    EXPECT_EQ(GetRValue(low), GetBValue(low));
    EXPECT_EQ(GetRValue(high), GetGValue(high));
    EXPECT_GT(GetRValue(low), GetRValue(high) + 30);
    EXPECT_GE(GetRValue(high), 180);
}

TEST(InkMeterTank, BlackTankTakesTheMiddleHalf)
{
    CParent parent;
    HWND meter = Meter(parent, 80, kTankHeight);
    InkMeterData d = Record();
    SendKind(meter, 0, &d);
    d.level[0] = 100;
    SendKind(meter, 1, &d);
    CPicture p(meter);
    EXPECT_GT(p.CountInColumn(36, 0x000000), 80) << "black ink in the middle";
    for (int x : {2, 15, 70, 77})
        EXPECT_EQ(p.CountInColumn(x, kUnder), kTankHeight) << "column " << x << " lies outside the tank";
}

// Colour runs of at least three pixels along a row, without the frame colours.
std::vector<COLORREF> Bands(const CPicture& p, int y)
{
    const COLORREF skip[] = {kUnder, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW)};
    std::vector<COLORREF> runs;
    for (int x = 0; x < p.Width();) {
        int end = x;
        while (end < p.Width() && p.At(end, y) == p.At(x, y))
            ++end;
        COLORREF c = p.At(x, y);
        bool skipped = false;
        for (COLORREF s : skip)
            skipped |= c == s;
        if (end - x >= 3 && !skipped)
            runs.push_back(c);
        x = end;
    }
    return runs;
}

TEST(InkMeterTank, MultiColourBandsShowTheLowestLevel)
{
    struct Case {
        const char* label;
        int layout;
        std::vector<int> levels;  // level[2..]
        std::vector<COLORREF> colours;
        int lowest;
    } cases[] = {
        {"two bands of layout 2", 2, {30, 90, 90, 80}, {0xFFFF00, 0xFFFF80}, 30},
        {"four bands of layout 5", 5, {90, 60, 40, 80}, {0xFFFF00, 0x00FFFF, 0x000000, 0xFF00FF}, 40},
        {"three bands of layout 4", 4, {70, 90, 45}, {0xFFFF00, 0xFF00FF, 0x00FFFF}, 45},
        {"six bands of layout 7", 7, {90, 90, 90, 90, 90, 35}, {0xFFFF00, 0xFFFF80, 0xFF00FF, 0xFF80FF, 0x008080, 0x00FFFF}, 35},
        {"layout 8", 8, {50, 60, 70, 80}, {0x000000, 0xFF00FF, 0xFFFF00, 0x00FFFF}, 50},
    };
    CParent parent;
    HWND meter = Meter(parent, 120, kTankHeight);
    for (const Case& c : cases) {
        InkMeterData d = Record();
        d.code = c.layout;
        SendKind(meter, 5, &d);
        d = Record();
        for (size_t i = 0; i < c.levels.size(); ++i)
            d.level[i + 1] = c.levels[i];
        SendKind(meter, 6, &d);
        CPicture p(meter);
        p.Keep(c.label);
        EXPECT_EQ(Bands(p, kTankHeight - 6), c.colours) << c.label;
        // The level line is common to all bands: measure the ink of the first
        // band upwards from the bottom.
        const int x = 14, bottom = kTankHeight - 6;
        auto inkHeight = [&](const CPicture& picture) {
            int y = bottom;
            while (y > 0 && picture.At(x, y - 1) == c.colours[0])
                --y;
            return bottom - y + 1;
        };
        const int height = inkHeight(p);
        const int inkTop = bottom - height + 1;
        std::vector<COLORREF> above = Bands(p, inkTop - 3);
        EXPECT_FALSE(above.empty()) << c.label;
        for (COLORREF band : above)
            EXPECT_EQ(band, kWhite) << c.label << ": white above the level";
        // Compare with a full tank's ink height.
        d = Record();
        for (size_t i = 0; i < c.levels.size(); ++i)
            d.level[i + 1] = 100;
        SendKind(meter, 6, &d);
        EXPECT_NEAR(height, inkHeight(CPicture(meter)) * c.lowest / 100, 2) << c.label;
    }
}

TEST(InkMeterTank, ReducedTankHeightAndBottomAlign)
{
    CParent parent;
    HWND meter = Meter(parent);
    ShowSingle(meter, 3, 100);
    const int full = InkRows(meter, 0xFF00FF);
    for (int bottomAlign : {1, 0}) {
        InkMeterData d = Record();
        d.code = 3;
        d.slotIndex = 3;
        d.heightPercent = 50;
        d.option = bottomAlign;
        d.command = -1;
        SendKind(meter, 13, &d);
        d = Record();
        d.level[2] = 120;
        SendKind(meter, 14, &d);
        CPicture p(meter);
        int rows = p.CountInColumn(kFaceX, 0xFF00FF);
        EXPECT_NEAR(rows, full / 2, 3) << "half as high and full, bottom-align " << bottomAlign;
        if (bottomAlign) {
            EXPECT_GT(p.FirstRow(kFaceX, 0xFF00FF), kTankHeight / 2 - 5);
            EXPECT_EQ(p.At(kFaceX, 5), kUnder) << "nothing in the upper part";
        } else {
            EXPECT_LT(p.LastRow(kFaceX, 0xFF00FF), kTankHeight / 2 + 5);
            EXPECT_EQ(p.At(kFaceX, kTankHeight - 5), kUnder) << "nothing in the lower part";
        }
    }
}

TEST(InkMeterBar, FillAndFrameByKind)
{
    CParent parent;
    HWND meter = Meter(parent, 30, 100);
    const int x = 15;
    auto show = [&](int kind, int level) {
        InkMeterData d = Record();
        d.code = 4;
        d.slotIndex = 4;
        d.command = -1;
        SendKind(meter, 28, &d);
        d = Record();
        d.slotIndex = 4;
        d.level[3] = level;
        SendKind(meter, kind, &d);
        return CPicture(meter);
    };
    struct Case { int kind; int level; int minRows; int maxRows; } cases[] = {
        {29, 50, 48, 52}, {29, 100, 99, 100}, {29, 150, 99, 100}, {29, 0, 1, 1}, {28, 0, 0, 0}, {29, 30, 28, 32},
    };
    for (const Case& c : cases) {
        int rows = show(c.kind, c.level).CountInColumn(x, 0x00FFFF);
        EXPECT_GE(rows, c.minRows) << "kind " << c.kind << " level " << c.level;
        EXPECT_LE(rows, c.maxRows) << "kind " << c.kind << " level " << c.level;
    }
    // Above the fill the shaded frame shows, never the fill colour or the
    // key colour (bars of even and odd width).
    for (int width : {30, 31}) {
        SetWindowPos(meter, nullptr, 0, 0, width, 100, SWP_NOMOVE | SWP_NOZORDER);
        CPicture half = show(29, 50);
        for (int column = 3; column < width - 4; ++column) {
            EXPECT_NE(half.At(column, 20), 0x00FFFFu) << "width " << width << " column " << column;
            EXPECT_NE(half.At(column, 20), kUnder) << "width " << width << " column " << column;
        }
        EXPECT_EQ(half.At(x, 90), 0x00FFFFu);
    }

    // Kind 32: a white checkerboard over the bar.
    InkMeterData d = Record();
    d.level[3] = 100;
    SendKind(meter, 32, &d);
    CPicture checker(meter);
    EXPECT_NE(checker.At(x, 50), checker.At(x + 1, 50));
    EXPECT_TRUE(checker.At(x, 50) == kWhite || checker.At(x + 1, 50) == kWhite);

    // Kind 33: grey below the level, face colour above.
    d = Record();
    d.level[3] = 40;
    SendKind(meter, 33, &d);
    CPicture grey(meter);
    EXPECT_EQ(grey.At(x, 90), 0xA5A5A5);
    EXPECT_EQ(grey.At(x, 20), GetSysColor(COLOR_BTNFACE));
    EXPECT_NEAR(grey.CountInColumn(x, 0xA5A5A5), 40, 3);
}

// A bar is set up with a colour code and a slot: it fills in the colour of
// the code and shows the level of the slot (a status window's meter at
// position i has slot i + 1 and the colour number of its cartridge).
TEST(InkMeterBar, FillsInTheColourOfItsCodeToTheLevelOfItsSlot)
{
    CParent parent;
    HWND meter = Meter(parent, 30, 100);
    const struct {
        int code, slot;
        COLORREF colour;
    } cases[] = {
        {12, 1, 0xC4C4C4}, {6, 2, 0xFF80FF}, {5, 3, 0xFFFF80}, {8, 4, 0x808080},
        {1, 5, 0x000000},  {2, 6, 0xFFFF00}, {3, 7, 0xFF00FF}, {4, 8, 0x00FFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " slot " << c.slot);
        InkMeterData d = Record();
        d.code = c.code;
        d.slotIndex = c.slot;
        d.heightPercent = 100;
        d.command = -1;
        SendKind(meter, 28, &d);
        d = Record();
        d.code = 8;  // the ink count a level update carries: not a colour
        d.level[c.slot - 1] = 40;
        d.level[c.code - 1] = 90;  // the level of the code's own slot is not shown
        SendKind(meter, 29, &d);
        CPicture p(meter);
        EXPECT_EQ(p.At(15, 90), c.colour);
        EXPECT_NEAR(p.CountInColumn(15, c.colour), 40, 3);
    }
}

TEST(InkMeterState, DisableEmptiesTheTankUntilTheNextUpdate)
{
    CParent parent;
    HWND meter = Meter(parent);
    ShowSingle(meter, 2, 80);
    ASSERT_GT(InkRows(meter, 0xFFFF00), 50);
    EnableWindow(meter, FALSE);
    CPicture off(meter);
    EXPECT_EQ(off.CountInColumn(kFaceX, 0xFFFF00), 0);
    EXPECT_EQ(off.At(kFaceX, kTankHeight * 3 / 4), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(off.At(kFaceX, kTankHeight / 3), GetSysColor(COLOR_BTNFACE));
    // The levels were emptied: a kind that reads no level shows an empty tank.
    SendKind(meter, 4, nullptr);
    SendKind(meter, 10, nullptr);
    EXPECT_EQ(InkRows(meter, 0xFFFF00), 0);
    InkMeterData d = Record();
    d.level[1] = 60;
    SendKind(meter, 10, &d);
    EXPECT_GT(InkRows(meter, 0xFFFF00), 40) << "every WM_USER enables the meter again";
}

TEST(InkMeterState, OpaqueMeterInvalidatesOnlyItself)
{
    CParent parent;
    HWND meter = Meter(parent);
    ShowSingle(meter, 3, 50);
    PumpPendingMessages();
    RECT update;
    EXPECT_FALSE(GetUpdateRect(parent.Handle(), &update, FALSE));

    // Transparent (the default): the parent redraws its background under it.
    InkMeterData d = Record();
    d.level[2] = 60;
    SendKind(meter, 10, &d);
    ASSERT_TRUE(GetUpdateRect(parent.Handle(), &update, FALSE));
    EXPECT_LE(update.left, 10);
    EXPECT_LE(update.top, 10);
    EXPECT_GE(update.right, 10 + kTankWidth);
    EXPECT_GE(update.bottom, 10 + kTankHeight);
    PumpPendingMessages();

    d = Record();
    d.code = 0xFFFFFF;
    SendKind(meter, 26, &d);
    PumpPendingMessages();
    d = Record();
    d.level[2] = 70;
    SendKind(meter, 10, &d);
    EXPECT_FALSE(GetUpdateRect(parent.Handle(), &update, FALSE)) << "an opaque meter leaves its parent alone";
    EXPECT_TRUE(GetUpdateRect(meter, &update, FALSE));
    CPicture p(meter);
    EXPECT_EQ(p.At(0, kTankHeight / 2), kWhite) << "opaque white background";
    EXPECT_EQ(p.Count(kUnder), 0);
    EXPECT_GT(p.CountInColumn(kFaceX, 0xFF00FF), 40);
}

TEST(InkMeterState, EveryUpdateRedrawsWhateverItChanges)
{
    // Hosts rely on an update being drawn: each one invalidates the meter
    // (and the parent's background under it), also one that repeats the
    // last, one without a record and one of a kind that shows nothing.
    CParent parent;
    HWND meter = Meter(parent);
    InkMeterData d = Record();
    d.code = 2;
    d.slotIndex = 1;
    d.heightPercent = 100;
    d.command = -1;
    SendKind(meter, 28, &d);
    d = Record();
    d.level[0] = 60;
    SendKind(meter, 29, &d);
    struct Case {
        const char* label;
        WPARAM kind;
        bool record;
        int level;
    };
    const Case cases[] = {
        {"the same level again", 29, true, 60},
        {"another level", 29, true, 30},
        {"that level again", 29, true, 30},
        {"a level kind without a record", 29, false, 0},
        {"the empty mark again", 31, false, 0},
        {"the empty mark again", 31, false, 0},
        {"a kind that shows nothing", 4, false, 0},
        {"a kind above the last", 40, true, 0},
    };
    for (const Case& c : cases) {
        PumpPendingMessages();
        RECT update;
        ASSERT_FALSE(GetUpdateRect(meter, &update, FALSE)) << c.label;
        ASSERT_FALSE(GetUpdateRect(parent.Handle(), &update, FALSE)) << c.label;
        d = Record();
        d.level[0] = c.level;
        SendKind(meter, c.kind, c.record ? &d : nullptr);
        EXPECT_TRUE(GetUpdateRect(meter, &update, FALSE)) << c.label;
        EXPECT_TRUE(GetUpdateRect(parent.Handle(), &update, FALSE)) << c.label;
    }
}

TEST(InkMeterState, ClickSendsTheCommandToTheParent)
{
    struct Case { bool setUp; int command; bool sent; } cases[] = {
        {true, 31010, true}, {true, 0, true}, {true, -1, false}, {false, 0, false},
    };
    for (const Case& c : cases) {
        CParent parent;
        HWND meter = Meter(parent);
        if (c.setUp) {
            InkMeterData d = Record();
            d.code = 1;
            d.slotIndex = 1;
            d.heightPercent = 100;
            d.command = c.command;
            SendKind(meter, 13, &d);
        }
        parent.Notices().clear();
        SendMessageW(meter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        SendMessageW(meter, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        if (!c.sent) {
            EXPECT_TRUE(parent.Notices().empty()) << "command " << c.command;
            continue;
        }
        ASSERT_EQ(parent.Notices().size(), 1u) << "command " << c.command;
        const Notice& n = parent.Notices()[0];
        EXPECT_EQ(n.message, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(n.wParam, static_cast<WPARAM>(c.command));
        EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(meter));
    }
}

// The warning bitmap: which family and size appears, and whether a label is drawn.
TEST(InkMeterWarning, BitmapFamilyAndSize)
{
    LoadedCopy dataFile, imageResource;
    struct Case {
        const char* label;
        int width;
        int head;     // kind that sets the code and module (0 or 9)
        int kind;     // the update
        int level;
        HMODULE module;
        COLORREF bitmap;  // expected colour, 0 for none
    } cases[] = {
        {"black tank, low", 60, 0, 2, 0, BitmapModule(), kRed24},
        {"black tank, out", 60, 0, 3, 0, BitmapModule(), kBlue24},
        {"black tank, normal", 60, 0, 1, 50, BitmapModule(), 0},
        {"narrow black tank takes the next size", 24, 0, 2, 0, BitmapModule(), kRed16},
        {"narrower still", 16, 0, 2, 0, BitmapModule(), kRed8},
        {"single tank, low", 60, 9, 11, 42, BitmapModule(), kRed24},
        {"single tank, out", 60, 9, 12, 0, BitmapModule(), kBlue24},
        {"no bitmap module", 60, 9, 11, 42, nullptr, 0},
        {"module without the bitmaps", 60, 9, 11, 42, GaugeLibrary(), 0},
        {"module handle that names no module", 60, 9, 11, 42, reinterpret_cast<HMODULE>(0x12340000), 0},
        {"bitmaps of a module loaded as a data file", 60, 9, 11, 42,
         OwnFileLoadedAs(dataFile, LOAD_LIBRARY_AS_DATAFILE), kRed24},
        {"bitmaps of a module loaded as an image resource", 60, 9, 11, 42,
         OwnFileLoadedAs(imageResource, LOAD_LIBRARY_AS_IMAGE_RESOURCE), kRed24},
        {"data-file handle that names no module", 60, 9, 11, 42, reinterpret_cast<HMODULE>(0x12340001), 0},
    };
    for (const Case& c : cases) {
        CParent parent;
        HWND meter = Meter(parent, c.width, kTankHeight);
        InkMeterData d = Record();
        d.code = 3;
        SetHeadModule(d, c.module);
        SendKind(meter, c.head, &d);
        d = Record();
        d.level[0] = d.level[2] = c.level;
        SendKind(meter, c.kind, &d);
        CPicture p(meter);
        for (COLORREF any : {kRed24, kRed16, RGB(192, 0, 0), kRed8, kBlue24, RGB(0, 0, 224), RGB(0, 0, 192),
                             RGB(0, 0, 160)}) {
            if (any != c.bitmap)
                EXPECT_EQ(p.Count(any), 0) << c.label;
        }
        if (c.bitmap) {
            int side = c.bitmap == kRed16 ? 16 : c.bitmap == kRed8 ? 8 : 24;
            EXPECT_EQ(p.Count(c.bitmap), side * side) << c.label;
        }
        // Of these only the low single tank has a label (kind 2 has none).
        EXPECT_EQ(GreyTextPixels(p) > 10, c.kind == 11 && c.bitmap != 0) << c.label;
        if (c.head == 9 && !c.bitmap)
            EXPECT_GT(p.CountInColumn(kFaceX, 0xFF00FF), 20) << c.label << ": the tank is drawn all the same";
    }
}

TEST(InkMeterWarning, PercentLabelWithTheLowBitmap)
{
    CParent parent;
    auto render = [&](bool labelOff, int kind, int level) {
        HWND meter = Meter(parent);
        InkMeterData d = Record();
        d.code = 3;
        SetHeadModule(d, BitmapModule());
        SendKind(meter, 9, &d);
        if (labelOff)
            SendKind(meter, 17, nullptr);
        d = Record();
        d.level[2] = level;
        SendKind(meter, kind, &d);
        CPicture p(meter);
        DestroyWindow(meter);
        return p;
    };
    // Kind 11 (low): bitmap and label; without the label flag the bitmap only.
    CPicture labelled = render(false, 11, 42);
    CPicture plain = render(true, 11, 42);
    labelled.Keep("labelled");
    EXPECT_EQ(labelled.Count(kRed24), 576);
    EXPECT_EQ(plain.Count(kRed24), 576);
    EXPECT_GT(TextPixels(labelled), 15) << "the label's text";
    EXPECT_EQ(TextPixels(plain), 0);
    // The label tells the level: another level, other text.
    EXPECT_FALSE(SameTextBand(labelled, render(false, 11, 47)));
    EXPECT_TRUE(SameTextBand(labelled, render(false, 11, 42)));
    // Kind 12 (out) has no label.
    CPicture out = render(false, 12, 0);
    EXPECT_EQ(out.Count(kBlue24), 576);
    EXPECT_EQ(TextPixels(out), 0);
}

TEST(InkMeterWarning, ReducedTanksAndBarsPlaceBitmapAndLabel)
{
    struct Case {
        const char* label;
        int setUp;  // 13 (reduced tank) or 28 (bar)
        int width, heightPercent, bottomAlign;
        int kind;
        int labelFlag;
        COLORREF bitmap;
        bool text;
    } cases[] = {
        {"reduced tank, low with label", 13, 60, 100, 0, 15, 1, kRed24, true},
        {"reduced tank, low without label", 13, 60, 100, 0, 15, 0, kRed24, false},
        {"bottom-aligned reduced tank, low", 13, 60, 70, 1, 15, 1, kRed24, true},
        {"reduced tank, out", 13, 60, 100, 0, 16, 1, kBlue24, false},
        {"bar, low with label", 28, 40, 0, 0, 30, 1, kRed24, true},
        {"bar, low without label", 28, 40, 0, 0, 30, 0, kRed24, false},
        {"bar, out", 28, 40, 0, 0, 31, 1, kBlue24, false},
        {"bar, normal", 28, 40, 0, 0, 29, 1, 0, false},
    };
    for (const Case& c : cases) {
        CParent parent;
        HWND meter = Meter(parent, c.width, kTankHeight);
        InkMeterData d = Record();
        d.code = 3;
        d.slotIndex = 3;
        d.bitmapModule = BitmapModule();
        d.heightPercent = c.heightPercent;
        d.option = c.bottomAlign;
        d.command = -1;
        SendKind(meter, c.setUp, &d);
        d = Record();
        d.level[2] = 42;
        d.option = c.labelFlag;
        SendKind(meter, c.kind, &d);
        CPicture p(meter);
        p.Keep(c.label);
        EXPECT_EQ(p.Count(kRed24), c.bitmap == kRed24 ? 576 : 0) << c.label;
        EXPECT_EQ(p.Count(kBlue24), c.bitmap == kBlue24 ? 576 : 0) << c.label;
        if (c.text)
            EXPECT_GT(GreyTextPixels(p), 10) << c.label;
        else
            EXPECT_EQ(GreyTextPixels(p), 0) << c.label;
        if (c.bitmap != kBlue24)
            EXPECT_GT(p.Count(0xFF00FF), 100) << c.label << ": the ink is drawn";
    }
}

TEST(InkMeterWarning, ShownFlagPicksTheFamily)
{
    struct Case { int shown; int bitmapKind; COLORREF bitmap; } cases[] = {
        {1, 0, kRed24}, {1, 7, kBlue24}, {0, 0, 0}, {0, 7, 0},
    };
    for (const Case& c : cases) {
        CParent parent;
        HWND meter = Meter(parent);
        InkMeterData d = Record();
        SetHeadModule(d, BitmapModule());
        SendKind(meter, 0, &d);
        d = Record();
        d.level[0] = 60;
        d.option = c.shown;
        d.command = c.bitmapKind;
        SendKind(meter, 19, &d);
        CPicture p(meter);
        EXPECT_EQ(p.Count(kRed24), c.bitmap == kRed24 ? 576 : 0) << c.shown << "/" << c.bitmapKind;
        EXPECT_EQ(p.Count(kBlue24), c.bitmap == kBlue24 ? 576 : 0) << c.shown << "/" << c.bitmapKind;
    }
}

TEST(InkMeterInput, BadRecordsAndKindsNeverCrash)
{
    CParent parent;
    HWND meter = Meter(parent);
    ShowSingle(meter, 3, 60);
    const int before = InkRows(meter, 0xFF00FF);
    // A kind that reads the record keeps its state without one.
    SendKind(meter, 10, nullptr);
    EXPECT_EQ(InkRows(meter, 0xFF00FF), before);

    InkMeterData garbage;
    std::memset(&garbage, 0x7F, sizeof garbage);
    InkMeterData negative;
    std::memset(&negative, 0xFF, sizeof negative);
    negative.slotIndex = -5;
    negative.heightPercent = -300;
    InkMeterData huge = Record();
    huge.code = 0x7FFFFFFF;
    huge.slotIndex = 1000;
    huge.heightPercent = 5000;
    huge.bitmapModule = reinterpret_cast<HMODULE>(0x10);
    const InkMeterData* records[] = {nullptr, &garbage, &negative, &huge};
    std::vector<WPARAM> kinds;
    for (WPARAM k = 0; k <= 40; ++k)
        kinds.push_back(k);
    kinds.push_back(1000);
    kinds.push_back(0x7FFFFFFF);
    kinds.push_back(static_cast<WPARAM>(-1));
    for (const InkMeterData* record : records) {
        for (WPARAM kind : kinds) {
            // Each kind after a set-up kind of every drawing style, so that the
            // bad values are also drawn.
            for (WPARAM setUp : {0, 5, 9, 13, 28}) {
                SendKind(meter, setUp, record);
                SendKind(meter, kind, record);
                CPicture p(meter);
                ASSERT_EQ(p.Width(), kTankWidth);
            }
        }
    }
    // Still a working meter.
    ShowSingle(meter, 3, 60);
    EXPECT_EQ(InkRows(meter, 0xFF00FF), before);
}

TEST(InkMeterPaint, WindowPaintingDrawsTheSamePicture)
{
    CParent parent;
    HWND meter = Meter(parent);
    ShowSingle(meter, 4, 100);
    UpdateWindow(parent.Handle());
    UpdateWindow(meter);
    HDC dc = GetDC(meter);
    COLORREF ink = GetPixel(dc, kFaceX, kTankHeight * 3 / 4);
    COLORREF beside = GetPixel(dc, 1, kTankHeight / 2);
    ReleaseDC(meter, dc);
    EXPECT_EQ(ink, 0x00FFFFu);
    EXPECT_EQ(beside, GetSysColor(COLOR_BTNFACE)) << "the parent's background shows beside the tank";
}

}  // namespace
