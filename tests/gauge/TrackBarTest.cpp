// The track bar as a real window of the control library: its WM_USER
// requests, the moves by key, mouse and timer with their WM_HSCROLL
// notifications, the arrow keys inside a dialog, and the drawn thumb and ticks.
#include "GaugeClasses.h"
#include "GaugeTestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gaugetest;

namespace {

const int kBarWidth = 200, kBarHeight = 30;

HWND Bar(const CParent& parent, int id = 100)
{
    HWND bar = parent.Child(kTrackBarClassName, 10, 10, kBarWidth, kBarHeight, id);
    EXPECT_NE(bar, nullptr);
    return bar;
}

LRESULT Ask(HWND bar, WPARAM request, LPARAM value = 0)
{
    return SendMessageW(bar, WM_USER, request, value);
}

void Key(HWND bar, WPARAM key)
{
    SendMessageW(bar, WM_KEYDOWN, key, 1);
    SendMessageW(bar, WM_KEYUP, key, 0xC0000001);
}

TEST(TrackBarRequests, RangePositionAndMarks)
{
    struct Step { WPARAM request; LPARAM value; LRESULT result; };
    struct Case { const char* label; std::vector<Step> steps; } cases[] = {
        {"equal bounds make the range 0..1",
         {{0, MAKELONG(10, 10), 0}, {9, 0, 1}, {3, 0, 0}, {2, 1, 0}, {3, 0, 1}, {2, 2, 0}, {3, 0, 0}}},
        {"the owner's minimum is added to positions",
         {{0, MAKELONG(5, 15), 0}, {2, 20, 0}, {3, 0, 5}, {9, 0, 15}, {2, 12, 0}, {3, 0, 12}, {2, 4, 0}, {3, 0, 5},
          {2, 15, 0}, {3, 0, 15}}},
        {"special mark inside the range only",
         {{0, MAKELONG(5, 15), 0}, {5, 30, 0}, {5, 10, 1}, {5, 4, 0}, {5, 15, 1}, {5, 5, 1}}},
        {"a new maximum keeps the minimum",
         {{0, MAKELONG(5, 15), 0}, {8, 40, 0}, {9, 0, 40}, {2, 40, 0}, {3, 0, 40}, {2, 4, 0}, {3, 0, 5}}},
        {"a reversed range is taken the right way round",
         {{0, MAKELONG(15, 5), 0}, {9, 0, 15}, {2, 7, 0}, {3, 0, 7}}},
        {"the full 16-bit range", {{0, MAKELONG(0, 0xFFFF), 0}, {9, 0, 0xFFFF}, {2, 0xFFFF, 0}, {3, 0, 0xFFFF}}},
        {"requests without meaning answer 0",
         {{10, 5, 0}, {12, 1, 0}, {1000, 7, 0}, {static_cast<WPARAM>(-1), 3, 0}, {3, 0, 0}, {9, 0, 1}}},
    };
    for (const Case& c : cases) {
        CParent parent;
        HWND bar = Bar(parent);
        for (const Step& s : c.steps)
            EXPECT_EQ(Ask(bar, s.request, s.value), s.result) << c.label << ": request " << s.request;
        EXPECT_TRUE(parent.Notices().empty()) << c.label << ": setting the position is not reported";
    }
}

TEST(TrackBarMoves, KeysAndStepRequestsReportChanges)
{
    enum Action { kKey, kStepRequest };
    struct Case { int start; int page; Action action; WPARAM what; int end; } cases[] = {
        {0, 3, kKey, VK_PRIOR, 0},  {0, 3, kKey, VK_NEXT, 3},  {2, 3, kKey, VK_PRIOR, 0},
        {9, 3, kKey, VK_NEXT, 10},  {2, 3, kKey, VK_END, 10},  {10, 3, kKey, VK_END, 10},
        {5, 3, kKey, VK_HOME, 0},   {0, 3, kKey, VK_HOME, 0},  {5, 3, kKey, VK_RIGHT, 6},
        {5, 3, kKey, VK_DOWN, 6},   {5, 3, kKey, VK_LEFT, 4},  {5, 3, kKey, VK_UP, 4},
        {10, 3, kKey, VK_RIGHT, 10}, {0, 3, kKey, VK_LEFT, 0}, {5, 3, kKey, 'A', 5},
        {5, 3, kStepRequest, 1, 6}, {5, 3, kStepRequest, 0, 4}, {5, 3, kStepRequest, 2, 5},
        {10, 3, kStepRequest, 1, 10},
    };
    CParent parent;
    HWND bar = Bar(parent);
    const int offset = 100;
    Ask(bar, 0, MAKELONG(offset, offset + 10));
    for (const Case& c : cases) {
        Ask(bar, 1, c.page);
        Ask(bar, 2, offset + c.start);
        parent.Notices().clear();
        if (c.action == kKey)
            Key(bar, c.what);
        else
            Ask(bar, 7, c.what);
        EXPECT_EQ(Ask(bar, 3), offset + c.end) << "from " << c.start << " by " << c.what;
        if (c.end == c.start) {
            EXPECT_TRUE(parent.Notices().empty()) << "from " << c.start << " by " << c.what;
            continue;
        }
        ASSERT_EQ(parent.Notices().size(), 1u) << "from " << c.start << " by " << c.what;
        const Notice& n = parent.Notices()[0];
        EXPECT_EQ(n.message, static_cast<UINT>(WM_HSCROLL));
        EXPECT_EQ(n.wParam, 0u);
        EXPECT_EQ(LOWORD(n.lParam), offset + c.end);
        EXPECT_EQ(HIWORD(n.lParam), LOWORD(reinterpret_cast<LONG_PTR>(bar)));
    }
}

TEST(TrackBarMoves, SecondNotificationStyle)
{
    CParent parent;
    HWND bar = Bar(parent);
    Ask(bar, 0, MAKELONG(0, 20));
    Ask(bar, 11);
    Ask(bar, 2, 6);
    Key(bar, VK_RIGHT);
    ASSERT_EQ(parent.Notices().size(), 1u);
    const Notice& n = parent.Notices()[0];
    EXPECT_EQ(LOWORD(n.wParam), 7);
    EXPECT_EQ(HIWORD(n.wParam), 8);
    EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(bar));
}

TEST(TrackBarMouse, DragToTheNearestPositionAndPageByClick)
{
    CParent parent;
    HWND bar = Bar(parent);
    Ask(bar, 0, MAKELONG(0, 1));
    // Grab the thumb at position 0 and drag it: the nearest position wins,
    // a tie goes to the higher one.
    const int leftEnd = 12, rightEnd = kBarWidth - 12;  // the thumb's centre at 0 and at 1
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(leftEnd, 8));
    struct Move { int x; WPARAM keys; int position; } moves[] = {
        {(leftEnd + rightEnd) / 2 - 1, MK_LBUTTON, 0}, {(leftEnd + rightEnd) / 2, MK_LBUTTON, 1},
        {-50, MK_LBUTTON, 0}, {kBarWidth + 300, MK_LBUTTON, 1}, {0, 0, 1},
    };
    for (const Move& m : moves) {
        SendMessageW(bar, WM_MOUSEMOVE, m.keys, MAKELPARAM(m.x, 8));
        EXPECT_EQ(Ask(bar, 3), m.position) << "x " << m.x;
    }
    EXPECT_EQ(parent.Notices().size(), 3u) << "one notice per change";
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(0, 8));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 8));
    EXPECT_EQ(Ask(bar, 3), 1) << "no dragging after the button is released";

    // A click beside the thumb moves one page toward it.
    Ask(bar, 0, MAKELONG(0, 10));
    Ask(bar, 1, 3);
    Ask(bar, 2, 5);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kBarWidth - 2, 8));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(kBarWidth - 2, 8));
    EXPECT_EQ(Ask(bar, 3), 8);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 8));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(2, 8));
    EXPECT_EQ(Ask(bar, 3), 5);
}

TEST(TrackBarKeyboard, HeldArrowRepeatsByTimerUntilReleased)
{
    CParent parent;
    HWND bar = Bar(parent);
    Ask(bar, 0, MAKELONG(0, 200));
    Ask(bar, 2, 100);
    const LPARAM repeated = 1 | (1 << 30);
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, repeated);
    EXPECT_EQ(Ask(bar, 3), 100) << "a repeat without a first press is ignored";
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(Ask(bar, 3), 101) << "one step at once";
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, repeated);
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, repeated);
    EXPECT_EQ(Ask(bar, 3), 101) << "the keyboard's repeats only start the timer";
    PumpMessagesFor(650);
    const LRESULT held = Ask(bar, 3);
    EXPECT_GE(held, 104);
    EXPECT_LE(held, 108);

    // A second key takes over the direction; releasing the first one keeps it.
    SendMessageW(bar, WM_KEYDOWN, VK_LEFT, 1);
    PumpMessagesFor(450);
    const LRESULT back = Ask(bar, 3);
    EXPECT_LE(back, held - 2);
    SendMessageW(bar, WM_KEYUP, VK_RIGHT, 0xC0000001);
    PumpMessagesFor(350);
    EXPECT_LE(Ask(bar, 3), back - 1);
    SendMessageW(bar, WM_KEYUP, VK_LEFT, 0xC0000001);
    const LRESULT released = Ask(bar, 3);
    PumpMessagesFor(350);
    EXPECT_EQ(Ask(bar, 3), released) << "no steps after the key is released";
}

// A dialog template in memory with the given controls.
struct Item {
    const wchar_t* className;
    int x, y, cx, cy;
    WORD id;
    DWORD style;
};

std::vector<WORD> DialogTemplate(const std::vector<Item>& items)
{
    std::vector<WORD> t;
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto text = [&](const wchar_t* s) {
        for (; *s; ++s)
            t.push_back(*s);
        t.push_back(0);
    };
    dword(WS_POPUP | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME);
    dword(0);
    t.push_back(static_cast<WORD>(items.size()));
    t.push_back(0);
    t.push_back(0);
    t.push_back(200);
    t.push_back(100);
    t.push_back(0);  // menu
    t.push_back(0);  // class
    text(L"");       // title
    t.push_back(8);
    text(L"MS Shell Dlg");
    for (const Item& item : items) {
        if (t.size() % 2)
            t.push_back(0);
        dword(WS_CHILD | WS_VISIBLE | item.style);
        dword(0);
        t.push_back(static_cast<WORD>(item.x));
        t.push_back(static_cast<WORD>(item.y));
        t.push_back(static_cast<WORD>(item.cx));
        t.push_back(static_cast<WORD>(item.cy));
        t.push_back(item.id);
        text(item.className);
        text(L"");
        t.push_back(0);  // no creation data
    }
    return t;
}

INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

TEST(TrackBarDialog, ArrowKeysReachTheFocusedBarOnce)
{
    std::vector<WORD> t = DialogTemplate({
        {L"QDTrackBarLIB", 5, 5, 150, 20, 201, WS_TABSTOP | WS_GROUP},
        {L"QDTrackBarLIB", 5, 30, 150, 20, 202, WS_TABSTOP},
        {L"BUTTON", 5, 60, 50, 14, 203, WS_TABSTOP | WS_GROUP},
    });
    HWND dialog = CreateDialogIndirectParamW(GaugeLibrary(), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                             PlainDialog, 0);
    ASSERT_NE(dialog, nullptr);
    HWND first = GetDlgItem(dialog, 201), second = GetDlgItem(dialog, 202);
    ASSERT_TRUE(first && second);
    SetForegroundWindow(dialog);
    SetFocus(first);
    PumpPendingMessages();
    for (HWND bar : {first, second})
        SendMessageW(bar, WM_USER, 0, MAKELONG(0, 10));

    struct Press { WPARAM key; int first; } presses[] = {{VK_RIGHT, 1}, {VK_DOWN, 2}, {VK_LEFT, 1}, {VK_UP, 0}};
    for (const Press& p : presses) {
        MSG down = {first, WM_KEYDOWN, p.key, 1, GetTickCount(), {0, 0}};
        IsDialogMessageW(dialog, &down);
        MSG up = {first, WM_KEYUP, p.key, static_cast<LPARAM>(0xC0000001), GetTickCount(), {0, 0}};
        IsDialogMessageW(dialog, &up);
        PumpPendingMessages();
        EXPECT_EQ(SendMessageW(first, WM_USER, 3, 0), p.first) << "key " << p.key;
        EXPECT_EQ(SendMessageW(second, WM_USER, 3, 0), 0) << "key " << p.key;
        EXPECT_EQ(GetFocus(), first) << "the bar keeps the focus, key " << p.key;
    }
    DestroyWindow(dialog);
    PumpPendingMessages();
}

// Centre of the thumb's face colour along a row through the thumb.
int ThumbCentre(const CPicture& p)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int sum = 0, n = 0;
    for (int x = 0; x < p.Width(); ++x)
        if (p.At(x, 6) == face) {
            sum += x;
            ++n;
        }
    return n ? sum / n : -1;
}

// Columns with a mark below the thumb.
int MarkedColumns(const CPicture& p)
{
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    int columns = 0;
    for (int x = 0; x < p.Width(); ++x) {
        bool marked = false;
        for (int y = 19; y < p.Height(); ++y)
            marked |= p.At(x, y) == text;
        columns += marked;
    }
    return columns;
}

TEST(TrackBarPaint, ThumbAndTicks)
{
    CParent parent;
    HWND bar = Bar(parent);
    Ask(bar, 0, MAKELONG(0, 10));
    struct Thumb { int position; int centre; } thumbs[] = {{0, 12}, {5, 100}, {10, 188}};
    for (const Thumb& t : thumbs) {
        Ask(bar, 2, t.position);
        CPicture p(bar);
        EXPECT_NEAR(ThumbCentre(p), t.centre, 2) << "position " << t.position;
        EXPECT_EQ(p.At(1, kBarHeight - 1), 0x808000u) << "opaque background";
        EXPECT_EQ(p.Count(kUnder), 0);
    }

    Ask(bar, 2, 0);
    struct Ticks { int flag; int frequency; int special; int columns; } ticks[] = {
        {0, 1, -1, 2}, {1, 2, -1, 6}, {0, 1, 5, 3}, {1, 3, 5, 6}, {1, 1, 0, 11}, {1, 0, -1, 2},
    };
    for (const Ticks& t : ticks) {
        Ask(bar, 4, t.flag);
        Ask(bar, 6, t.frequency);
        Ask(bar, 5, t.special);
        EXPECT_EQ(MarkedColumns(CPicture(bar)), t.columns)
            << "flag " << t.flag << " frequency " << t.frequency << " special " << t.special;
    }

    // A mark for every one of two thousand million positions: painted at
    // once, the track marked along its whole width.
    Ask(bar, 8, 0x7FFFFFFF);
    Ask(bar, 4, 1);
    Ask(bar, 6, 1);
    DWORD start = GetTickCount();
    CPicture dense(bar);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_GE(MarkedColumns(dense), kBarWidth - 12 - 12 - 1);
}

}  // namespace

// Thumb positions: whole pixels per position with the left-over pixels
// spread over evenly spaced positions, several positions to a pixel on a
// track narrower than the range, and no track at all (the bar no wider than
// its thumb and margins) keeping every position at the left end.
TEST(TrackBarPaint, ThumbFollowsThePixelMapping)
{
    CParent parent(1200, 300);
    struct Case {
        int width, maximum, position, centre;
    } cases[] = {
        // Track 176: 17 pixels per position, 6 left over on the multiples of 2 and 10.
        {200, 10, 5, 99}, {200, 10, 9, 169}, {200, 10, 10, 188},
        // Track 176 for 1000 positions: 6 to a pixel, 166 steps, 10 pixels
        // left over on the multiples of 17 steps and of 166.
        {200, 1000, 500, 99}, {200, 1000, 995, 186}, {200, 1000, 1000, 188},
        // Track 10 for 25 positions: 3 to a pixel, 8 steps, 2 left over on every 4th.
        {34, 25, 12, 17}, {34, 25, 23, 20}, {34, 25, 25, 22},
        // No track (a bar of 24 pixels).
        {24, 10, 10, 12}, {24, 0x7FFF, 0x4000, 12},
        // The range from MAKELONG(10, 10) becomes 0..1.
        {200, -1, 1, 188},
    };
    int id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " maximum " << c.maximum << " position "
                                        << c.position);
        HWND bar = parent.Child(kTrackBarClassName, 10, 10, c.width, kBarHeight, ++id);
        ASSERT_NE(bar, nullptr);
        Ask(bar, 0, c.maximum < 0 ? MAKELONG(10, 10) : MAKELONG(0, c.maximum));
        Ask(bar, 2, c.position);
        // The face's pixels centre one pixel left of the thumb's x.
        EXPECT_EQ(ThumbCentre(CPicture(bar)) + 1, c.centre);
        DestroyWindow(bar);
    }
}

// A huge range on a bar without a track: requests, drags and painting end
// at once.
TEST(TrackBarMouse, HugeRangeWithoutTrackNeitherDividesByZeroNorLoops)
{
    CParent parent;
    HWND bar = parent.Child(kTrackBarClassName, 10, 10, 20, kBarHeight, 100);
    ASSERT_NE(bar, nullptr);
    DWORD start = GetTickCount();
    Ask(bar, 8, 0x7FFFFFFF);
    Ask(bar, 2, 0x40000000);
    EXPECT_EQ(Ask(bar, 3), 0x40000000);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 8));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(13, 8));
    EXPECT_EQ(Ask(bar, 3), 0x7FFFFFFF) << "right of the track: the maximum";
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(13, 8));
    Key(bar, VK_HOME);
    EXPECT_EQ(Ask(bar, 3), 0);
    CPicture picture(bar);
    EXPECT_LT(GetTickCount() - start, 2000u);
}
