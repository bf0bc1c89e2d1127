/*
 * Paints an owner-drawn button and subclasses its window to repaint it on focus changes. Attach
 * stores the object in the window's user data and swaps in StaticWindowProc, which finds the
 * object there and passes messages through WindowProc to the earlier procedure. DrawItem uses the
 * brush, font and text set before, with the system face colour when no brush was made. The
 * destructor undoes the subclassing and frees the brush and font the object made.
 */
#include "IconButton.h"

#include "WindowWrappers.h"

namespace {

void FrameWith(HDC dc, RECT rect, int colourIndex)
{
    FrameRect(dc, &rect, GetSysColorBrush(colourIndex));
}

} // namespace

CIconButton::CIconButton()
    : m_faceBrush(nullptr), m_font(nullptr), m_weight(0), m_pointSize(9), m_faceName(L"MS Sans Serif"),
      m_previousProc(nullptr)
{
}

CIconButton::~CIconButton()
{
    // The old procedure goes back only while the window still points at this object; if the
    // procedure or user data was changed since, both are left as they are.
    if (m_hWnd && IsWindow(m_hWnd) && m_previousProc &&
        GetWindowData(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CIconButton::StaticWindowProc) &&
        GetWindowData(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
        SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowData(m_hWnd, GWLP_USERDATA, 0);
    }
    if (m_faceBrush) DeleteObject(m_faceBrush);
    if (m_font) DeleteObject(m_font);
}

void CIconButton::Attach(HWND item)
{
    if (item) m_hWnd = item;
    if (!m_hWnd) return;
    // A second Attach to the same window must stop here, or m_previousProc would become
    // StaticWindowProc itself and WindowProc would call itself without end.
    if (GetWindowData(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CIconButton::StaticWindowProc) &&
        GetWindowData(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        return;
    // The user data goes in first, because StaticWindowProc may be called as soon as it is
    // installed and needs the object.
    SetWindowData(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CIconButton::StaticWindowProc)));
}

void CIconButton::SetText(const wchar_t* text)
{
    if (text) m_text = text;
}

void CIconButton::SetTextId(UINT textId)
{
    m_text.LoadFromResource(textId);
}

void CIconButton::SetBackColor(COLORREF colour)
{
    if (!m_faceBrush) m_faceBrush = CreateSolidBrush(colour);
}

int CIconButton::ApplyFont(HFONT font)
{
    if (!m_hWnd) return 0;
    if (!font) {
        // Weight and point size count only until this font exists; later setters do not change it.
        if (!m_font) m_font = CreatePointFont(m_hWnd, m_pointSize, m_weight, FALSE, m_faceName.GetText());
        font = m_font;
    }
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return 1;
}

void CIconButton::DrawItem(const DRAWITEMSTRUCT* item)
{
    if (!item || !item->hDC) return;
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;

    HBRUSH madeFace = nullptr;
    HBRUSH face = m_faceBrush;
    // madeFace marks a brush made for this one draw, so the cached m_faceBrush is not deleted at
    // the end.
    if (!face) face = madeFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    int oldMode = SetBkMode(dc, TRANSPARENT);

    RECT inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FillRect(dc, &inner, face);

    // Raised frame.
    FrameWith(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW);
    FrameWith(dc, r, COLOR_BTNHIGHLIGHT);
    HBRUSH darkShadow = GetSysColorBrush(COLOR_3DDKSHADOW);
    RECT column = {r.right - 1, r.top, r.right, r.bottom};
    RECT row = {r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dc, &column, darkShadow);
    FillRect(dc, &row, darkShadow);

    bool selected = (item->itemState & ODS_SELECTED) != 0;
    bool focused = (item->itemState & ODS_FOCUS) != 0;
    // Selected wins over focused, so a pressed button with focus gets the pressed frame.
    if (selected) {
        FrameWith(dc, r, COLOR_3DDKSHADOW);
        FrameWith(dc, inner, COLOR_BTNSHADOW);
    } else if (focused) {
        // Each frame overwrites the earlier ones where they share an edge, so the order decides
        // the final look.
        FrameWith(dc, RECT{r.left, r.top, r.right - 2, r.bottom - 2}, COLOR_BTNSHADOW);
        FrameWith(dc, RECT{r.left + 1, r.top + 1, r.right, r.bottom}, COLOR_BTNHIGHLIGHT);
        FrameWith(dc, r, COLOR_3DDKSHADOW);
        FrameWith(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, COLOR_3DDKSHADOW);
    }

    RECT focusRect = {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        // Without an own font the text uses whatever font the context already holds.
        HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
        if (!m_text.IsEmpty()) {
            RECT textRect = r;
            if (selected) OffsetRect(&textRect, 2, 2);
            DrawTextW(dc, m_text.GetText(), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        if (oldFont) SelectObject(dc, oldFont);
        if (focused) DrawFocusRect(dc, &focusRect);
    } else if ((item->itemAction & ODA_FOCUS) && focused) {
        DrawFocusRect(dc, &focusRect);
    }

    SetBkMode(dc, oldMode);
    if (madeFace) DeleteObject(madeFace);
}

LRESULT CIconButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A focus-only draw refills the face without the text, so the button is invalidated to get a
    // full draw that restores it.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        RECT parentClient = {};
        GetClientRect(GetParent(m_hWnd), &parentClient);
        // From the button's origin, as large as the parent's client area:
        // the whole button is repainted.
        RECT whole = {0, 0, parentClient.right - parentClient.left, parentClient.bottom - parentClient.top};
        InvalidateRect(m_hWnd, &whole, FALSE);
    }
    if (!m_previousProc) return DefWindowProcW(m_hWnd, message, wParam, lParam);
    return CallPrevWindowProc(m_previousProc, m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CIconButton::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CIconButton*>(GetWindowData(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->WindowProc(message, wParam, lParam);
}
