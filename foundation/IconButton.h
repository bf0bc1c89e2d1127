// CIconButton: an owner-drawn dialog button with a face colour, a font of
// its own and a centred text. The owning dialog calls DrawItem from its
// WM_DRAWITEM handler.
//
// Virtual operations, in order: destructor, DrawItem.
#pragma once

#include "WindowBase.h"

class CIconButton : public CWindowBase {
public:
    CIconButton();
    ~CIconButton() override;

    virtual void DrawItem(const DRAWITEMSTRUCT* item);

    // Binds to the item (null keeps the bound one) and follows its focus.
    void Attach(HWND item);
    // The text the button draws; null changes nothing.
    void SetText(const wchar_t* text);
    // The text from a string resource of the string module.
    void SetTextId(UINT textId);
    // Makes the face brush; only the first call has an effect.
    void SetBackColor(COLORREF colour);
    void SetWeight(int weight) { m_weight = weight; }
    void SetPointSize(int points) { m_pointSize = points; }
    // Gives the button the font, or its own font for null (made once from
    // the point size, weight and face). 0 when unbound, else 1.
    int ApplyFont(HFONT font);

    const CWideString& GetButtonText() const { return m_text; }
    HFONT GetOwnFont() const { return m_font; }

private:
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    CWideString m_text;
    HBRUSH m_faceBrush;
    HFONT m_font;
    int m_weight;
    int m_pointSize;
    CWideString m_faceName;
    WNDPROC m_previousProc;
};
