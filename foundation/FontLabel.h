// CFontLabel: a dialog item (a static) given a 10-point "MS Sans Serif"
// font of its own, bold or normal.
#pragma once

#include "WindowBase.h"

class CFontLabel : public CWindowBase {
public:
    CFontLabel();
    ~CFontLabel() override;

    // For the font made by a later ApplyFont(nullptr).
    void SetBold(int bold) { m_bold = bold; }
    // Gives the item the font, or the label's own font for null (made once).
    // 0 when unbound, else 1.
    int ApplyFont(HFONT font);
    HFONT GetOwnFont() const { return m_font; }

private:
    HFONT m_font;
    int m_bold;
};
