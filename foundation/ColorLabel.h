// CColorLabel: a dialog item (a static) with a font of its own and text and
// background colours that the owning dialog answers in WM_CTLCOLORSTATIC
// (SetTextColor(GetForeColor()), SetBkColor(GetBackColor()), return
// GetBackBrush()).
#pragma once

#include "WindowBase.h"

class CColorLabel : public CWindowBase {
public:
    CColorLabel();
    ~CColorLabel() override;

    // For the font made by a later ApplyFont(nullptr).
    void SetPointSize(int points) { m_pointSize = points; }
    void SetWeight(int weight) { m_weight = weight; }
    void SetUnderline(int underline) { m_underline = underline; }
    void SetFaceName(const wchar_t* face) { m_faceName = face; }

    void SetForeColor(BYTE red, BYTE green, BYTE blue);
    // Also makes the background brush of the new colour.
    void SetBackColor(BYTE red, BYTE green, BYTE blue);
    COLORREF GetForeColor() const { return m_foreColor; }
    COLORREF GetBackColor() const { return m_backColor; }
    // The background brush, or the system's button-face brush when no
    // background colour was set.
    HBRUSH GetBackBrush() const;

    // As CFontLabel::ApplyFont, with the label's size, weight, underline
    // flag and face for its own font.
    int ApplyFont(HFONT font);
    HFONT GetOwnFont() const { return m_font; }

private:
    HFONT m_font;
    int m_weight;
    int m_pointSize;
    COLORREF m_foreColor;
    COLORREF m_backColor;
    HBRUSH m_backBrush;
    CWideString m_faceName;
    int m_underline;
};
