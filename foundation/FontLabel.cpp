/*
 * Makes the label's own font on the first null request, reading the bold setting only then, and
 * deletes it with the object.
 */
#include "FontLabel.h"

CFontLabel::CFontLabel() : m_font(nullptr), m_bold(0) {}

CFontLabel::~CFontLabel()
{
    if (m_font) DeleteObject(m_font);
}

int CFontLabel::ApplyFont(HFONT font)
{
    if (!m_hWnd) return 0;
    if (!font) {
        if (!m_font) m_font = CreatePointFont(GetParent(m_hWnd), 10, m_bold ? FW_HEAVY : 0, FALSE, L"MS Sans Serif");
        font = m_font;
    }
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return 1;
}
