// CWindowBase: a wrapper that binds one window handle and gives the few
// window calls the dialogs need. Destroying a wrapper never destroys the
// window it wraps. Every call of an unbound wrapper does nothing and
// returns 0.
#pragma once

#include "WideString.h"

#include <windows.h>

class CWindowBase {
public:
    CWindowBase();
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    // Binds the wrapper to a window (null unbinds); nothing else changes.
    void Bind(HWND window) { m_hWnd = window; }
    // Binds the wrapper to a dialog item; false when the item is missing.
    bool BindItem(HWND dialog, int itemId);
    HWND GetHandle() const { return m_hWnd; }
    bool IsBound() const { return m_hWnd != nullptr; }

    BOOL SetText(const wchar_t* text);
    BOOL Show(int showCommand);
    BOOL Enable(BOOL enable);
    void SetButtonStyle(UINT style, BOOL redraw);
    void InvalidateWindow(BOOL erase);
    // The window's text into the string (empty for a window without text);
    // the string is left as it was when the wrapper is unbound.
    void GetText(CWideString& text) const;

protected:
    // A font of the given size in points, for the device context of
    // dcWindow (the screen when null): the labels' and buttons' own fonts.
    static HFONT CreatePointFont(HWND dcWindow, int points, int weight, BOOL underline, const wchar_t* face);

    HWND m_hWnd;
};
