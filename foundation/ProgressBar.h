// CProgressBar: a dialog item (a static) painted as a bar that fills from
// one side in proportion to its value within its range.
//
// Virtual operations, in order: destructor, Draw, OnSize; a derived panel
// replaces Draw and OnSize (its OnSize calls this one).
#pragma once

#include "WindowBase.h"

class CProgressBar : public CWindowBase {
public:
    enum Orientation {
        LeftToRight = 0,
        TopToBottom = 1,
        RightToLeft = 2,
        BottomToTop = 3,
    };

    explicit CProgressBar(int orientation);
    ~CProgressBar() override;

    virtual void Draw();
    virtual void OnSize(UINT sizeType, int width, int height);

    // Binds to the item (null keeps the bound one) and paints it from now on.
    void Attach(HWND item);
    void SetRange(int minimum, int maximum, BOOL repaint);
    void SetPos(int value, BOOL repaint);
    void SetBarColor(COLORREF colour, BOOL repaint);
    void SetBackColor(COLORREF colour, BOOL repaint);

    int GetPos() const { return m_value; }
    bool IsEmpty() const { return m_empty != 0; }
    const RECT& GetBarRect() const { return m_barRect; }
    const RECT& GetRestRect() const { return m_restRect; }
    const RECT& GetClientRectangle() const { return m_clientRect; }

protected:
    // Places the bar and the rest in the client rectangle.
    void Recompute(BOOL repaint);
    // The procedure the item had before.
    LRESULT CallPrevious(UINT message, WPARAM wParam, LPARAM lParam);

    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC m_previousProc;
    int m_value;
    int m_empty;
    int m_maximum;
    int m_minimum;
    int m_orientation;
    COLORREF m_barColor;
    COLORREF m_backColor;
    RECT m_barRect;
    RECT m_restRect;
    RECT m_clientRect;
};
