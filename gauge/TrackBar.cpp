/*
 * Runs a horizontal track bar window: WindowProc creates a CTrackBar on WM_CREATE, finds it again
 * through the window's extra bytes and deletes it on WM_DESTROY. Positions are held relative to
 * the owner's minimum, so m_position runs from 0 to m_maximum and m_offset is added on the way
 * out. Keys, paging and dragging end in MoveTo, which repaints and then tells the parent through
 * Notify; the owner's requests 0, 2 and 8 change the position without a notification. XOf maps a
 * position to a pixel, and NearestPosition searches it backwards for the mouse. A message-filter
 * hook, m_keyboardMove and the focus messages together keep arrow keys working inside a dialog.
 */
#include "TrackBar.h"

#include "GaugeClasses.h"
#include "ThreadValue.h"

#include <algorithm>
#include <new>

namespace {

// A COLORREF holds red in its lowest byte, so this is red 0, green 128, blue 128.
const COLORREF kBackground = 0x808000;
const UINT_PTR kRepeatTimer = 99;
const UINT kRepeatMilliseconds = 100;

bool IsArrow(WPARAM key)
{
    return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

// "Up" means towards the maximum throughout, so the Down arrow counts as a step up.
bool ArrowStepsUp(WPARAM key)
{
    return key == VK_RIGHT || key == VK_DOWN;
}

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    // The right and bottom edges are exclusive, as in FillRect; an empty or reversed box draws
    // nothing.
    if (right <= left || bottom <= top)
        return;
    RECT box = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
}

// LineTo leaves out the end pixel, so a caller that wants (x1, y1) painted must pass one more or
// cover it with another line.
void DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The pen must leave the DC before DeleteObject, which fails on a selected object.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The message whose arrow key the message filter is handing to a track bar
// right now: further track-bar hooks of the same thread in the chain leave
// it alone, so the key reaches the control once however many exist.
CThreadValue<const MSG*> t_forwarding;

}  // namespace

// Measures the layout once, at creation; the message handling below does not measure it again. A
// client area higher than 22 pixels gets the large thumb, a lower one the small thumb with its
// parts pulled up by m_offsets.
CTrackBar::CTrackBar(HWND window, HINSTANCE module) : m_window(window)
{
    GetClientRect(window, &m_client);
    if (m_client.bottom - m_client.top > 22) {
        m_offsets[0] = m_offsets[1] = m_offsets[2] = 0;
        m_thumbWidth = 14;
        m_rightMargin = 10;
        m_leftMargin = 12;
    } else {
        m_offsets[0] = 2;
        m_offsets[1] = 3;
        m_offsets[2] = 4;
        m_thumbWidth = 8;
        m_rightMargin = 6;
        m_leftMargin = 7;
    }
    m_thumbY = 10 - m_offsets[1];
    // The distance the thumb's centre can travel. A 200 pixel client with the large thumb gives
    // 200 - 14 - 10 = 176, so the centre runs from x = 12 to x = 188.
    m_trackWidth = std::max(0, static_cast<int>(m_client.right - m_thumbWidth - m_rightMargin - m_client.left));
    m_thumbX = m_client.left + m_leftMargin;
    // Each track bar installs its own hook for the creating thread, so several bars put several
    // copies of MessageFilter in one chain; t_forwarding keeps them from delivering a key twice.
    m_hook = SetWindowsHookExW(WH_MSGFILTER, MessageFilter, module, GetCurrentThreadId());
}

CTrackBar::~CTrackBar()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
}

// Null before WM_CREATE has stored the object and after WM_DESTROY has cleared it. The window
// class must reserve room for a pointer in its extra bytes.
CTrackBar* CTrackBar::FromWindow(HWND window)
{
    return reinterpret_cast<CTrackBar*>(GetWindowLongPtrW(window, 0));
}

// Sees messages that a dialog's or menu's loop is about to process. The key is sent to the control
// and the message still goes down the chain, so the dialog manager may also move the focus;
// WM_KILLFOCUS undoes that.
LRESULT CALLBACK CTrackBar::MessageFilter(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    // A negative code must be passed on untouched. The comparison is by address: the same MSG
    // coming round again through another bar's hook is recognised, while a new message is not
    // mistaken for it.
    if (code < 0 || !message || message == t_forwarding.Get() || message->message != WM_KEYDOWN ||
        !IsArrow(message->wParam) || !IsTrackBarWindow(message->hwnd))
        return CallNextHookEx(nullptr, code, wParam, lParam);
    // Deliver the arrow key that the dialog manager would use for navigation.
    SendMessageW(message->hwnd, WM_KEYDOWN, message->wParam, message->lParam);
    // The former value is put back afterwards because handlers further down can run a message loop
    // of their own and filter another key meanwhile.
    const MSG* outer = t_forwarding.Get();
    t_forwarding.Set(message);
    LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
    t_forwarding.Set(outer);
    return result;
}

LRESULT CALLBACK CTrackBar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CTrackBar* self = FromWindow(window);
    if (message == WM_CREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        CTrackBar* bar = new (std::nothrow) CTrackBar(window, create ? create->hInstance : nullptr);
        if (!bar)
            return -1;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(bar));
        return 0;
    }
    // Painting comes before the check for a missing object, so BeginPaint validates the update
    // region in either case; otherwise Windows would keep sending WM_PAINT.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            PaintGauge(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_PRINTCLIENT) {
        if (wParam)
            PaintGauge(window, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case WM_DESTROY:
        // The timer and the capture are given up while the object still exists. The pointer is
        // cleared before the delete, so messages that follow, such as WM_NCDESTROY, go to
        // DefWindowProcW instead of freed memory.
        self->StopRepeat();
        if (self->m_dragging && GetCapture() == window)
            ReleaseCapture();
        SetWindowLongPtrW(window, 0, 0);
        delete self;
        return 0;
    case WM_USER:
        return self->Request(wParam, lParam);
    case WM_SETFOCUS:
        // The focus is coming back through the SetFocus call under WM_KILLFOCUS. Clearing the flag
        // here makes the next loss of focus count as a real one, unless another arrow key is
        // pressed first.
        if (self->m_keyboardMove) {
            self->m_keyboardMove = 0;
            return 0;
        }
        self->m_focusShown = 1;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS:
        if (self->m_keyboardMove) {
            // The dialog manager took the focus for an arrow key: take it back.
            SetFocus(window);
            self->m_focusShown = 1;
            return 0;
        }
        // The key-up and button-up would now go elsewhere, so the repeat and the drag must end
        // here or the thumb would go on moving.
        self->StopRepeat();
        if (GetCapture() == window)
            ReleaseCapture();
        self->m_dragging = 0;
        self->m_focusShown = 0;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        self->m_enabled = wParam ? 1 : 0;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
        self->OnKeyDown(wParam, lParam);
        return 0;
    case WM_KEYUP:
        self->OnKeyUp(wParam);
        return 0;
    case WM_TIMER:
        // The state check ignores a timer message that was already queued when StopRepeat ended
        // the repeat.
        if (wParam == kRepeatTimer && self->m_repeatState >= 2)
            self->Step(ArrowStepsUp(self->m_repeatKey));
        return 0;
    case WM_LBUTTONDOWN:
        // The casts to short keep the sign: during a drag the mouse is captured and x can be left
        // of the client area, which LOWORD alone would turn into a large positive number.
        self->OnLeftButtonDown(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        self->OnMouseMove(wParam, static_cast<short>(LOWORD(lParam)));
        return 0;
    case WM_LBUTTONUP:
        self->OnLeftButtonUp();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Handles the owner's WM_USER messages. Values cross this border in the owner's scale and are
// converted with m_offset: with a range of 10 to 40, a position of 25 is stored as 15 and read
// back as 25.
LRESULT CTrackBar::Request(WPARAM request, LPARAM value)
{
    switch (request) {
    case 0:
        SetRange(LOWORD(value), HIWORD(value));
        return 0;
    case 1:
        m_page = static_cast<int>(value);
        return 0;
    case 2: {
        LONG_PTR relative = value - m_offset;
        // A position outside the range goes to the minimum, not to the nearer end. The parent is
        // not notified, since the change came from the owner.
        m_position = (relative >= 0 && relative <= m_maximum) ? static_cast<int>(relative) : 0;
        m_thumbX = XOf(m_position);
        InvalidateInParent();
        return 0;
    }
    case 3:
        return m_offset + m_position;
    case 4:
        m_ticks = static_cast<int>(value);
        return 0;
    case 5: {
        LONG_PTR relative = value - m_offset;
        // Returns 1 if the special mark lies in the range; otherwise the old mark is dropped as
        // well and 0 is returned.
        if (relative >= 0 && relative <= m_maximum) {
            m_special = static_cast<int>(relative);
            return 1;
        }
        m_special = -1;
        return 0;
    }
    case 6:
        m_tickFrequency = static_cast<int>(value);
        return 0;
    case 7:
        if (value == 0 || value == 1)
            Step(value == 1);
        return 0;
    case 8: {
        // A new maximum; the owner's minimum stays.
        LONG_PTR maximum = std::min<LONG_PTR>(std::max<LONG_PTR>(value, 0), 0x7FFFFFFF);
        SetRange(m_offset, static_cast<int>(maximum));
        return 0;
    }
    case 9:
        return m_offset + m_maximum;
    case 11:
        // Switches the form in which Notify packs WM_HSCROLL; no request switches it back.
        m_style = 1;
        return 0;
    default:  // 10 and every request above 11
        return 0;
    }
}

// Stores the range as an offset and a length. The relative position is kept and clamped, so the
// owner's value may change: position 15 in 10 to 40 reads 25, and after a change to 20 to 30 it
// becomes 10 and reads 30.
void CTrackBar::SetRange(int minimum, int maximum)
{
    // A reversed range is taken the right way round.
    if (maximum < minimum)
        std::swap(minimum, maximum);
    // An empty range becomes 0 to 1, whatever its value was, so m_maximum is at least 1 after this
    // call.
    if (maximum == minimum) {
        minimum = 0;
        maximum = 1;
    }
    m_offset = minimum;
    m_maximum = maximum - minimum;
    m_minimum = 0;
    m_position = std::min(std::max(m_position, 0), m_maximum);
    m_previous = m_position;
    if (m_special > m_maximum)
        m_special = -1;
    m_thumbX = XOf(m_position);
}

// Example with W = 100 and a maximum of 30: unit is 3 and 10 pixels are left over, the divisor is
// 3, so each third position gains one pixel. Position 4 lies at 12 + 1 = 13 and position 30 at 90
// + 10 = 100, the end of the track.
int CTrackBar::XOf(int position) const
{
    // Whole pixels per position; the pixels left over are spread one at a
    // time over evenly spaced positions (the multiples of up to three
    // divisors). A track narrower than the range gives each pixel k
    // positions (the smallest k with maximum / k <= W) and spreads its own
    // left-over pixels the same way. No track, no range: everything at the
    // left end.
    const int base = m_client.left + m_leftMargin;
    const long long width = m_trackWidth;
    const long long maximum = m_maximum;
    if (maximum <= 0 || width <= 0)
        return base;
    const long long p = std::min<long long>(std::max<long long>(position, 0), maximum);
    long long perPixel = 1;
    // With W = 100 and a maximum of 250 this gives 250 / 101 + 1 = 3 positions per pixel step,
    // hence 83 steps and 17 pixels left to spread.
    if (width < maximum)
        perPixel = maximum / (width + 1) + 1;
    const long long steps = maximum / perPixel; // pixel steps along the track
    const long long unit = width >= maximum ? width / maximum : 1;
    const long long step = std::min(p / perPixel, steps);
    long long left = width - steps * unit;
    long long extra = 0;
    for (int i = 0; i < 3 && left > 0; ++i) {
        // Rounded up, so that steps / divisor never hands out more pixels than are left. For 83
        // steps and 17 pixels the divisor is 5, which places 16; the second round has divisor 83
        // and places the last one at the far end.
        const long long divisor = (steps + left - 1) / left;
        extra += step / divisor;
        left -= steps / divisor;
    }
    return base + static_cast<int>(step * unit + extra);
}

// Example with W = 100, a maximum of 30 and x counted from the track's start: positions 1, 2 and 3
// lie at 3, 6 and 10. x = 5 gives 2, being nearer to 6 than to 3, and x = 8 is a tie between 6 and
// 10 and gives 3.
int CTrackBar::NearestPosition(int x) const
{
    // Both ends are settled first. Where several positions share a pixel the search returns the
    // highest, so without this test the minimum could not be reached by dragging. It also
    // guarantees XOf(0) < x for the search.
    if (x <= XOf(0))
        return 0;
    if (x >= XOf(m_maximum))
        return m_maximum;
    // x(position) never falls as the position grows: binary searches find
    // the highest position at or left of x and the highest one drawn at the
    // next pixel to the right; the nearer wins, a tie goes to the higher.
    auto highestAtOrBelow = [this](int limitX) {
        int low = 0, high = m_maximum; // XOf(low) <= limitX
        while (low < high) {
            // Rounded up: with two candidates left, middle is the upper one, so low = middle still
            // makes progress. Rounding down would loop forever.
            int middle = low + (high - low + 1) / 2;
            if (XOf(middle) <= limitX)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    const int below = highestAtOrBelow(x);
    if (below >= m_maximum)
        return m_maximum;
    const int nextX = XOf(below + 1);
    const int above = highestAtOrBelow(nextX);
    return nextX - x <= x - XOf(below) ? above : below;
}

// Tests the thumb's bounding box, so the corners beside its point count as hits too. The large
// thumb reaches 7 pixels to either side of m_thumbX and from y = 2 to y = 18.
bool CTrackBar::InThumb(int x, int y) const
{
    const int half = m_thumbWidth / 2;
    const int top = 2 - m_offsets[0] / 2;
    const int tip = m_thumbY + 8 - m_offsets[2];
    return x >= m_thumbX - half && x <= m_thumbX + half && y >= top && y <= tip;
}

// The way for all moves by key, timer or mouse. An unchanged position returns early, so mouse
// moves within one position send the parent nothing.
void CTrackBar::MoveTo(int position)
{
    position = std::min(std::max(position, 0), m_maximum);
    if (position == m_position)
        return;
    const int oldX = m_thumbX;
    m_previous = m_position;
    m_position = position;
    m_thumbX = XOf(position);
    // The strip covers the old and the new thumb with a pixel to spare, plus one because a RECT's
    // right edge is exclusive. A large thumb going from x = 50 to x = 60 redraws 42 up to 69.
    const int widen = m_thumbWidth / 2 + 1;
    RECT strip = {std::min(oldX, m_thumbX) - widen, m_client.top, std::max(oldX, m_thumbX) + widen + 1,
                  m_client.bottom};
    // RDW_UPDATENOW paints before Notify runs, so the thumb already stands at its new place while
    // the parent handles the message.
    RedrawWindow(m_window, &strip, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Notify();
}

void CTrackBar::Step(bool up)
{
    if (up ? m_position >= m_maximum : m_position <= 0)
        return;
    MoveTo(m_position + (up ? 1 : -1));
}

void CTrackBar::Page(bool up)
{
    // Computed in 64 bits because m_page is whatever the owner sent and the sum could overflow an
    // int before it is clamped.
    long long target = static_cast<long long>(m_position) + (up ? m_page : -static_cast<long long>(m_page));
    target = std::min<long long>(std::max<long long>(target, 0), m_maximum);
    MoveTo(static_cast<int>(target));
}

void CTrackBar::Notify()
{
    HWND parent = GetParent(m_window);
    if (!parent)
        return;
    // Only the low 16 bits fit the message: a position of 70000 arrives as 4464. Request 3 returns
    // the full value.
    const WORD position = static_cast<WORD>(m_offset + m_position);
    const LONG_PTR handle = reinterpret_cast<LONG_PTR>(m_window);
    if (m_style == 1)
        SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(position, 8), handle);
    else
        SendMessageW(parent, WM_HSCROLL, 0, MAKELPARAM(position, LOWORD(handle)));
}

// Invalidates the area under the control in the parent as well as the control itself, with
// erasing. The parent's update region is in its own client coordinates, hence the way through the
// screen. Painting happens later, unlike in MoveTo.
void CTrackBar::InvalidateInParent()
{
    HWND parent = GetParent(m_window);
    if (parent) {
        RECT box;
        GetWindowRect(m_window, &box);
        POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
        ScreenToClient(parent, &corners[0]);
        ScreenToClient(parent, &corners[1]);
        RECT inParent = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        InvalidateRect(parent, &inParent, TRUE);
    }
    InvalidateRect(m_window, nullptr, TRUE);
}

void CTrackBar::OnKeyDown(WPARAM key, LPARAM flags)
{
    switch (key) {
    case VK_PRIOR:
        Page(false);
        break;
    case VK_NEXT:
        Page(true);
        break;
    case VK_HOME:
        MoveTo(0);
        break;
    case VK_END:
        MoveTo(m_maximum);
        break;
    default:
        if (IsArrow(key)) {
            // Set even for presses that OnArrowDown ignores, since the dialog manager may shift
            // the focus for those as well.
            m_keyboardMove = 1;
            OnArrowDown(key, flags);
        }
        break;
    }
}

// m_repeatState is 0 when idle, 1 after a press that made one step, 2 while the timer steps, and 3
// while the timer steps with a second arrow key pressed on top of the first. Once the timer runs,
// key messages change the direction but make no steps themselves.
void CTrackBar::OnArrowDown(WPARAM key, LPARAM flags)
{
    // Bit 30 of a key message's lParam tells that the key was already down, which marks
    // auto-repeat.
    const bool repeated = (flags & (1 << 30)) != 0;
    switch (m_repeatState) {
    case 0:
        // A key already held when the control was idle, for instance after StopRepeat, must be
        // released and pressed again before it steps.
        if (repeated)
            return;
        break;
    case 1:
        if (repeated && key == m_repeatKey) {
            // The keyboard's own auto-repeat has started: step by the timer.
            m_repeatState = 2;
            SetTimer(m_window, kRepeatTimer, kRepeatMilliseconds, nullptr);
            return;
        }
        if (repeated)
            return;
        break;  // a fresh press: one more step with that key
    default:
        // The newer key takes over the direction. Holding Right and then pressing Left enters
        // state 3 and steps down; releasing Right returns to state 2, and releasing Left stops.
        if (key != m_repeatKey && !repeated) {
            m_repeatState = 3;
            m_repeatKey = m_lastKey = key;
        }
        return;
    }
    m_repeatState = 1;
    m_repeatKey = m_lastKey = key;
    Step(ArrowStepsUp(key));
}

void CTrackBar::OnKeyUp(WPARAM key)
{
    if (!IsArrow(key))
        return;
    switch (m_repeatState) {
    // No timer runs in state 1, so clearing the fields is enough.
    case 1:
        m_repeatState = 0;
        m_repeatKey = m_lastKey = 0;
        m_keyboardMove = 0;
        break;
    case 2:
        if (key == m_repeatKey)
            StopRepeat();
        break;
    case 3:
        if (key == m_repeatKey)
            StopRepeat();
        else
            m_repeatState = 2;
        break;
    default:
        break;
    }
}

// Brings the key handling back to idle from whatever state it is in. The timer exists from state 2
// on, so it is killed only there.
void CTrackBar::StopRepeat()
{
    if (m_repeatState >= 2)
        KillTimer(m_window, kRepeatTimer);
    m_repeatState = 0;
    m_repeatKey = m_lastKey = 0;
    m_keyboardMove = 0;
}

void CTrackBar::OnLeftButtonDown(int x, int y)
{
    if (InThumb(x, y)) {
        SetCapture(m_window);
        m_dragging = 1;
        InvalidateRect(m_window, nullptr, TRUE);
    } else {
        // Outside the thumb a click moves by one page towards the side it fell on; its height does
        // not matter.
        Page(x > m_thumbX);
    }
    if (GetFocus() != m_window)
        SetFocus(m_window);
}

void CTrackBar::OnMouseMove(WPARAM keys, int x)
{
    // y is not used, so a drag goes on while the mouse is above or below the control. The button
    // is checked too, in case its release was missed.
    if (m_dragging && (keys & MK_LBUTTON))
        MoveTo(NearestPosition(x));
}

void CTrackBar::OnLeftButtonUp()
{
    if (!m_dragging)
        return;
    ReleaseCapture();
    m_dragging = 0;
    InvalidateRect(m_window, nullptr, TRUE);
}

// Draws the whole control into a memory bitmap and copies it over in one go, which avoids flicker;
// the target's clipping limits what changes on screen.
void CTrackBar::Paint(HDC target)
{
    RECT client;
    GetClientRect(m_window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    // Made compatible with the target, not with dc: a new memory DC holds a monochrome bitmap and
    // would yield another one.
    HBITMAP picture = dc ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (!picture) {
        if (dc)
            DeleteDC(dc);
        return;
    }
    HGDIOBJ oldPicture = SelectObject(dc, picture);
    FillBox(dc, client.left, client.top, client.right, client.bottom, kBackground);

    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const int half = m_thumbWidth / 2;
    const int yb = m_thumbY;

    // Channel: a sunken groove from the minimum to the maximum.
    const int left = XOf(0) - half;
    const int right = XOf(m_maximum) + half;
    DrawLine(dc, left, yb - 2, right, yb - 2, shadow);
    DrawLine(dc, left, yb - 2, left, yb + 2, shadow);
    DrawLine(dc, left, yb + 2, right + 1, yb + 2, highlight);
    DrawLine(dc, right, yb - 2, right, yb + 2, highlight);
    DrawLine(dc, left + 1, yb - 1, right - 1, yb - 1, text);

    // Ticks below the thumb.
    const int tip = yb + 8 - m_offsets[2];
    const int tickY = tip + 2;
    HPEN tickPen = CreatePen(PS_SOLID, 1, text);
    HGDIOBJ oldTickPen = SelectObject(dc, tickPen);
    if (m_ticks && m_tickFrequency > 0) {
        // With more marks than pixels of track, one mark per pixel column
        // draws the same picture (and a huge range cannot stall painting).
        long long step = m_tickFrequency;
        const long long marks = m_maximum / step;
        // Example: a maximum of 10000, frequency 1 and a track of 176 pixels give 10000 marks;
        // step becomes 10000 / 177 + 1 = 57, and the loop runs 176 times.
        if (marks > m_trackWidth + 1)
            step *= marks / (m_trackWidth + 1) + 1;
        for (long long p = 0; p < m_maximum; p += step) {
            int x = XOf(static_cast<int>(p));
            MoveToEx(dc, x, tickY, nullptr);
            LineTo(dc, x, tickY + 3);
        }
    }
    const int marks[3] = {0, m_maximum, m_special};
    for (int i = 0; i < 3; ++i) {
        // -1 means no special mark, and 0 would coincide with the mark of the minimum.
        if (i == 2 && m_special <= 0)
            continue;
        int x = XOf(marks[i]);
        MoveToEx(dc, x, tickY, nullptr);
        LineTo(dc, x, tickY + 4);
    }
    SelectObject(dc, oldTickPen);
    DeleteObject(tickPen);

    // Thumb: a body with a point towards the ticks.
    const int top = 2 - m_offsets[0] / 2;
    const int bodyBottom = yb + 4 - m_offsets[0];
    const int x0 = m_thumbX - half, x1 = m_thumbX + half;
    POINT outline[6] = {{x0, top}, {x1, top}, {x1, bodyBottom}, {m_thumbX, tip}, {x0, bodyBottom}, {x0, top}};
    HBRUSH faceBrush = CreateSolidBrush(face);
    HPEN facePen = CreatePen(PS_SOLID, 1, face);
    HGDIOBJ oldBrush = SelectObject(dc, faceBrush);
    HGDIOBJ oldPen = SelectObject(dc, facePen);
    // Five points suffice, as Polygon closes the figure itself.
    Polygon(dc, outline, 5);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(facePen);
    DeleteObject(faceBrush);
    if (m_dragging || !m_enabled) {
        // A checker of highlight and face on the thumb's body.
        WORD rows[8];
        for (int i = 0; i < 8; ++i)
            rows[i] = (i % 2 == 0) ? 0xAA : 0x55;
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
        HBRUSH checker = CreatePatternBrush(pattern);
        // A monochrome pattern brush paints its 0 bits in the text colour and its 1 bits in the
        // background colour, so both are set for this fill and restored after it.
        COLORREF oldText = SetTextColor(dc, face);
        COLORREF oldBack = SetBkColor(dc, highlight);
        RECT body = {x0 + 2, top + 2, x1 - 1, bodyBottom};
        FillRect(dc, &body, checker);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
        DeleteObject(checker);
        DeleteObject(pattern);
    }
    // The edges come after the body and the checker, which would otherwise paint over them.
    DrawLine(dc, x0, bodyBottom, x0, top, highlight);
    DrawLine(dc, x0, top, x1, top, highlight);
    DrawLine(dc, x1, top, x1, bodyBottom, text);
    DrawLine(dc, x1 - 1, top + 1, x1 - 1, bodyBottom, shadow);
    DrawLine(dc, x1, bodyBottom, m_thumbX, tip, text);
    DrawLine(dc, x1 - 1, bodyBottom, m_thumbX, tip - 1, shadow);
    DrawLine(dc, x0, bodyBottom, m_thumbX, tip, highlight);

    if (m_focusShown) {
        RECT focus = m_client;
        // DrawFocusRect inverts pixels, so drawing it twice would erase it; here it always meets a
        // freshly filled picture.
        DrawFocusRect(dc, &focus);
    }
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The bitmap has to be out of the DC before it can be deleted.
    SelectObject(dc, oldPicture);
    DeleteObject(picture);
    DeleteDC(dc);
}
