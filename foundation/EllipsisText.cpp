/*
 * Shortens a text by measuring it in the control's own font and dropping characters from the end
 * until it is narrower than the client area. When the buffer, the client size or a device context
 * cannot be had, the text is set whole; without a window nothing happens.
 */
#include "EllipsisText.h"

#include <cstring>
#include <new>

CEllipsisText::CEllipsisText() = default;

CEllipsisText::~CEllipsisText() = default;

void CEllipsisText::SetTextFit(const wchar_t* text)
{
    if (!m_hWnd) return;
    if (!text) text = L"";
    size_t length = wcslen(text);
    // Covers the longest shortened form: one character fewer than the text, three dots and the
    // terminator, which makes 7 for a text of 4.
    wchar_t* buffer = new (std::nothrow) wchar_t[length + 4];
    if (!buffer) {
        SetWindowTextW(m_hWnd, text);
        return;
    }
    memcpy(buffer, text, (length + 1) * sizeof(wchar_t));

    RECT client = {};
    if (!GetClientRect(m_hWnd, &client)) {
        SetWindowTextW(m_hWnd, buffer);
        delete[] buffer;
        return;
    }
    int width = client.right - client.left;

    HDC dc = GetDC(m_hWnd);
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    if (dc) {
        HFONT itemFont = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
        LOGFONTW logFont = {};
        if (itemFont && GetObjectW(itemFont, sizeof(logFont), &logFont)) font = CreateFontIndirectW(&logFont);
        if (font) oldFont = SelectObject(dc, font);

        size_t kept = length; // characters of the text still shown
        while (kept > 0) {
            SIZE extent = {};
            if (!GetTextExtentPoint32W(dc, buffer, static_cast<int>(wcslen(buffer)), &extent)) {
                memcpy(buffer, text, (length + 1) * sizeof(wchar_t));
                break;
            }
            // Strictly narrower: a text exactly as wide as the item is shortened too.
            if (extent.cx < width) break;
            // Drop the last character (a surrogate pair counts as one) and
            // put the ellipsis behind what is left.
            const wchar_t* previous = CharPrevW(buffer, buffer + kept);
            if (previous > buffer && IS_LOW_SURROGATE(*previous) && IS_HIGH_SURROGATE(previous[-1])) --previous;
            kept = static_cast<size_t>(previous - buffer);
            wcscpy(buffer + kept, L"...");
        }
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a device context.
        if (oldFont) SelectObject(dc, oldFont);
        if (font) DeleteObject(font);
        ReleaseDC(m_hWnd, dc);
    }
    SetWindowTextW(m_hWnd, buffer);
    delete[] buffer;
}
