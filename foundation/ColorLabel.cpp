/*
 * Keeps the colours, brush and font of one label window, creating the brush and font on demand and
 * deleting them with the object.
 */
#include "ColorLabel.h"

CColorLabel::CColorLabel()
    : m_font(nullptr), m_weight(0), m_pointSize(9), m_foreColor(GetSysColor(COLOR_BTNTEXT)),
      m_backColor(GetSysColor(COLOR_BTNFACE)), m_backBrush(nullptr), m_faceName(L"MS Sans Serif"), m_underline(0)
{
}

CColorLabel::~CColorLabel()
{
    if (m_font) DeleteObject(m_font);
    if (m_backBrush) DeleteObject(m_backBrush);
}

void CColorLabel::SetForeColor(BYTE red, BYTE green, BYTE blue)
{
    m_foreColor = RGB(red, green, blue);
}

void CColorLabel::SetBackColor(BYTE red, BYTE green, BYTE blue)
{
    m_backColor = RGB(red, green, blue);
    // Deletes the previous brush, so a handle taken earlier from GetBackBrush is no longer valid.
    if (m_backBrush) DeleteObject(m_backBrush);
    m_backBrush = CreateSolidBrush(m_backColor);
}

HBRUSH CColorLabel::GetBackBrush() const
{
    return m_backBrush ? m_backBrush : GetSysColorBrush(COLOR_BTNFACE);
}

int CColorLabel::ApplyFont(HFONT font)
{
    if (!m_hWnd) return 0;
    if (!font) {
        // Made once and then reused, so size, weight, underline and face must be set before this.
        if (!m_font)
            m_font = CreatePointFont(GetParent(m_hWnd), m_pointSize, m_weight, m_underline, m_faceName.GetText());
        font = m_font;
    }
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return 1;
}
