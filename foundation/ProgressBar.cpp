/*
 * Takes over a window's procedure and paints the window as a two-colour bar. The setters and size
 * changes lead to Recompute, which splits the cached client rectangle into a bar and a rest; Draw
 * fills these. StaticWindowProc finds the object through the window's user data and passes
 * messages to WindowProc, which forwards what it does not handle to the earlier procedure. Setters
 * may run before Attach, which computes the rectangles from the stored values.
 */
#include "ProgressBar.h"

#include "WindowWrappers.h"

CProgressBar::CProgressBar(int orientation)
    : m_previousProc(nullptr), m_value(0), m_empty(1), m_maximum(100), m_minimum(0), m_orientation(orientation),
      m_barColor(GetSysColor(COLOR_WINDOWTEXT)), m_backColor(GetSysColor(COLOR_WINDOW)), m_barRect(),
      m_restRect(), m_clientRect()
{
}

CProgressBar::~CProgressBar()
{
    // The item normally dies with its dialog first. Should it outlive this
    // object, give it its own procedure back so that no message reaches a
    // deleted object.
    if (m_hWnd && m_previousProc && IsWindow(m_hWnd) &&
        GetWindowData(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CProgressBar::StaticWindowProc) &&
        GetWindowData(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
        // Reached only while both window slots still hold this object's values. If another
        // procedure had been installed on top, writing the old one back would cut it out of the
        // chain.
        SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowData(m_hWnd, GWLP_USERDATA, 0);
    }
}

void CProgressBar::Attach(HWND item)
{
    if (item) m_hWnd = item;
    if (!m_hWnd) return;
    GetClientRect(m_hWnd, &m_clientRect);
    Recompute(FALSE);
    // Subclass once: a second Attach must not make the procedure call itself.
    if (GetWindowData(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CProgressBar::StaticWindowProc) &&
        GetWindowData(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        return;
    // The pointer goes in before the procedure, which needs it from its first message on.
    SetWindowData(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CProgressBar::StaticWindowProc)));
}

void CProgressBar::SetRange(int minimum, int maximum, BOOL repaint)
{
    m_minimum = minimum;
    m_maximum = maximum;
    Recompute(repaint);
}

void CProgressBar::SetPos(int value, BOOL repaint)
{
    m_value = value;
    Recompute(repaint);
}

void CProgressBar::SetBarColor(COLORREF colour, BOOL repaint)
{
    m_barColor = colour;
    Recompute(repaint);
}

void CProgressBar::SetBackColor(COLORREF colour, BOOL repaint)
{
    m_backColor = colour;
    Recompute(repaint);
}

void CProgressBar::Recompute(BOOL repaint)
{
    // First and last pixel along the fill direction; right and bottom are exclusive, hence the -
    // 1. In the reversed orientations end lies below start, so the offset computed later is
    // negative.
    long long start = 0, end = 0;
    switch (m_orientation) {
    case TopToBottom: start = m_clientRect.top; end = m_clientRect.bottom - 1; break;
    case RightToLeft: start = m_clientRect.right - 1; end = m_clientRect.left; break;
    case BottomToTop: start = m_clientRect.bottom - 1; end = m_clientRect.top; break;
    default: start = m_clientRect.left; end = m_clientRect.right - 1; break;
    }

    long long v = m_value;
    if (v > m_maximum) v = m_maximum;
    // A value at the minimum counts as empty, because the position formula would still leave a bar
    // one pixel wide.
    if (v <= m_minimum) {
        m_empty = 1;
        v = m_minimum;
    } else {
        m_empty = 0;
    }

    long long x = start;
    // Guards the division. For a client 200 wide, range 0 to 100 and value 50, LeftToRight gives 0
    // + 50 * 199 / 100 = 99, and RightToLeft gives 199 - 99 = 100.
    if (m_maximum != m_minimum) {
        // 64-bit: a wide range times a wide client must not overflow.
        x = start + (v - m_minimum) * (end - start) / (static_cast<long long>(m_maximum) - m_minimum);
    } else {
        m_empty = 1;
    }
    int pos = static_cast<int>(x);

    m_barRect = m_clientRect;
    m_restRect = m_clientRect;
    // Pixel pos belongs to the bar. As an exclusive right or bottom edge it needs + 1; as an
    // inclusive left or top edge it does not. Bar and rest share the edge, so they neither overlap
    // nor leave a gap.
    switch (m_orientation) {
    case TopToBottom: m_barRect.bottom = m_restRect.top = pos + 1; break;
    case RightToLeft: m_barRect.left = m_restRect.right = pos; break;
    case BottomToTop: m_barRect.top = m_restRect.bottom = pos; break;
    default: m_barRect.right = m_restRect.left = pos + 1; break;
    }

    // No background erase is requested, since Draw covers the whole client area itself.
    if (repaint && m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CProgressBar::OnSize(UINT, int, int)
{
    if (m_hWnd) GetClientRect(m_hWnd, &m_clientRect);
    Recompute(TRUE);
}

void CProgressBar::Draw()
{
    if (!m_hWnd) return;
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    // Catches a client size that changed without the cached rectangle being updated. No repaint is
    // requested, as the drawing follows at once.
    if (!EqualRect(&client, &m_clientRect)) {
        m_clientRect = client;
        Recompute(FALSE);
    }
    HDC dc = GetDC(m_hWnd);
    if (!dc) return;
    HBRUSH back = CreateSolidBrush(m_backColor);
    if (m_empty) {
        FillRect(dc, &m_clientRect, back);
    } else {
        HBRUSH bar = CreateSolidBrush(m_barColor);
        FillRect(dc, &m_restRect, back);
        FillRect(dc, &m_barRect, bar);
        DeleteObject(bar);
    }
    DeleteObject(back);
    ReleaseDC(m_hWnd, dc);
}

LRESULT CProgressBar::CallPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Covers messages that arrive before Attach has stored the earlier procedure.
    if (!m_previousProc) return DefWindowProcW(m_hWnd, message, wParam, lParam);
    return CallPrevWindowProc(m_previousProc, m_hWnd, message, wParam, lParam);
}

LRESULT CProgressBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(m_hWnd, &paint);
        CallPrevious(WM_PAINT, wParam, lParam);
        // Drawn after the previous procedure, so the bar covers whatever that one painted.
        Draw();
        EndPaint(m_hWnd, &paint);
        return 0;
    }
    default:
        return CallPrevious(message, wParam, lParam);
    }
}

LRESULT CALLBACK CProgressBar::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CProgressBar*>(GetWindowData(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->WindowProc(message, wParam, lParam);
}
