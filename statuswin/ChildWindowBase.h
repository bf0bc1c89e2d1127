// CChildWindowBase: a child window of a window class of its own, made over
// a dialog item. The class "JOVRemainInkViewClass" is registered under the
// object's module when the first window is made and unregistered when the
// object goes; the window procedure paints the process's current graph.
//
// Virtual operations, in order: destructor, CreateWindow, RegisterClass,
// OnRegisterClassFailed.
#pragma once

#include "WideString.h"

#include <windows.h>

class CSectorGraph;

extern const wchar_t kRemainInkViewClassName[]; // "JOVRemainInkViewClass"

class CChildWindowBase {
public:
    CChildWindowBase();
    virtual ~CChildWindowBase();
    CChildWindowBase(const CChildWindowBase&) = delete;
    CChildWindowBase& operator=(const CChildWindowBase&) = delete;

    // Makes the window (style | WS_CHILD) at the rectangle in the parent,
    // with the control id as its id. A null class name registers and uses
    // the class of its own. 1 when a window was made, else 0. (The name is
    // written in parentheses where it is declared or called, so that the
    // system's CreateWindow macro does not take it.)
    virtual int (CreateWindow)(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                             HWND parent, int controlId);
    // Registers the class of its own unless a class name is already given:
    // 1 success, 0 failure.
    virtual int RegisterClass();
    // Called when the class cannot be registered; does nothing.
    virtual void OnRegisterClassFailed();

    // InvalidateRect of the client rectangle; 0 without a window, else 1.
    int Invalidate(BOOL erase);

    void SetModule(HINSTANCE module) { m_module = module; }
    HINSTANCE GetModule() const { return m_module; }
    HWND GetHandle() const { return m_hWnd; }
    HWND GetParentWindow() const { return m_parent; }
    int GetControlId() const { return m_controlId; }
    const RECT& GetClientRectangle() const { return m_clientRect; }
    const RECT& GetWindowRectangle() const { return m_windowRect; }

    // The graph the window procedure paints (none: null).
    static CSectorGraph* GetCurrentGraph();

protected:
    static void SetCurrentGraph(CSectorGraph* graph);
    // Reads the client and window rectangles of the window again.
    void RefreshRectangles();

    HWND m_hWnd;
    HWND m_parent;
    HINSTANCE m_module;
    int m_controlId;
    RECT m_clientRect;
    RECT m_windowRect;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const wchar_t* m_className;
};
