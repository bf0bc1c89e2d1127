/*
 * Wraps a window handle that it borrows: destruction leaves the window alive. Binding to a dialog
 * item replaces the handle, and a failed lookup clears it. The other members that use the handle
 * do nothing while it is null.
 */
#include "WindowBase.h"

CWindowBase::CWindowBase() : m_hWnd(nullptr) {}

CWindowBase::~CWindowBase() = default;

bool CWindowBase::BindItem(HWND dialog, int itemId)
{
    m_hWnd = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    return m_hWnd != nullptr;
}

BOOL CWindowBase::SetText(const wchar_t* text)
{
    return m_hWnd ? SetWindowTextW(m_hWnd, text) : FALSE;
}

BOOL CWindowBase::Show(int showCommand)
{
    // The result is the earlier visibility, not success, so FALSE may also mean the window was
    // hidden.
    return m_hWnd ? ShowWindow(m_hWnd, showCommand) : FALSE;
}

BOOL CWindowBase::Enable(BOOL enable)
{
    return m_hWnd ? EnableWindow(m_hWnd, enable) : FALSE;
}

void CWindowBase::SetButtonStyle(UINT style, BOOL redraw)
{
    if (m_hWnd) SendMessageW(m_hWnd, BM_SETSTYLE, style, MAKELPARAM(redraw ? TRUE : FALSE, 0));
}

void CWindowBase::InvalidateWindow(BOOL erase)
{
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, erase);
}

void CWindowBase::GetText(CWideString& text) const
{
    if (!m_hWnd) return;
    // Grow the buffer until the text and its terminator fit with room to
    // spare: a copy that fills the buffer may have been cut short.
    for (int size = 64;; size += 64) {
        wchar_t* buffer = text.OpenBuffer(size);
        if (!buffer) return;
        int copied = GetWindowTextW(m_hWnd, buffer, size);
        if (copied < 0) copied = 0;
        // A 100-character text fills size 64 with 63 characters, so it is read again at 128. The
        // upper limit keeps size from overflowing.
        if (copied < size - 1 || size >= 0x7FFFFFFF - 64) {
            buffer[copied] = 0;
            text.CloseBuffer(copied);
            return;
        }
    }
}

HFONT CWindowBase::CreatePointFont(HWND dcWindow, int points, int weight, BOOL underline, const wchar_t* face)
{
    int pixelsY = 96;
    if (HDC dc = GetDC(dcWindow)) {
        pixelsY = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(dcWindow, dc);
    }
    // Negative height selects character height without internal leading: 9 points at 96 dpi gives
    // -12. The caller must delete the font.
    int height = -MulDiv(points, pixelsY, 72);
    return CreateFontW(height, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, face);
}
