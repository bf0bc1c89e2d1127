/*
 * Registers a window class, makes a child window of it and paints whichever graph is current. The
 * current graph is one pointer for the whole process and not one for each object: the constructor,
 * the destructor and the creation of a window all reset it, so a graph has to be set after the
 * window exists. The window procedure is static and finds the graph through that pointer alone.
 */
#include "ChildWindowBase.h"

#include "SectorGraph.h"

#include <atomic>

const wchar_t kRemainInkViewClassName[] = L"JOVRemainInkViewClass";

namespace {

std::atomic<CSectorGraph*> g_currentGraph{nullptr};

} // namespace

CChildWindowBase::CChildWindowBase()
    : m_hWnd(nullptr), m_parent(nullptr), m_module(nullptr), m_controlId(0), m_clientRect(), m_windowRect(),
      m_className(nullptr)
{
    SetCurrentGraph(nullptr);
}

CChildWindowBase::~CChildWindowBase()
{
    // The graph is withdrawn before the window is destroyed, so that a late paint cannot reach it.
    // Unregistering comes last, since a class cannot be removed while a window of it exists.
    SetCurrentGraph(nullptr);
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    UnregisterClassW(kRemainInkViewClassName, m_module);
}

CSectorGraph* CChildWindowBase::GetCurrentGraph() { return g_currentGraph.load(); }

void CChildWindowBase::SetCurrentGraph(CSectorGraph* graph) { g_currentGraph.store(graph); }

int CChildWindowBase::RegisterClass()
{
    // A name is present either because the caller gave one or because an earlier call registered
    // the class, and neither case may register again.
    if (m_className)
        return 1;
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &CChildWindowBase::WindowProc;
    wc.hInstance = m_module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kRemainInkViewClassName;
    if (!::RegisterClassW(&wc))
        return 0;
    m_className = kRemainInkViewClassName;
    return 1;
}

void CChildWindowBase::OnRegisterClassFailed() {}

int (CChildWindowBase::CreateWindow)(const wchar_t* className, const wchar_t* windowName, DWORD style,
                                   const RECT& rect, HWND parent, int controlId)
{
    if (className)
        m_className = className;
    style |= WS_CHILD;
    if (!RegisterClass()) {
        OnRegisterClassFailed();
        return 0;
    }
    m_hWnd = CreateWindowExW(WS_EX_LEFT, m_className, windowName, style, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), m_module, nullptr);
    return m_hWnd ? 1 : 0;
}

int CChildWindowBase::Invalidate(BOOL erase)
{
    if (!m_hWnd)
        return 0;
    // The rectangle is the one stored by the last RefreshRectangles, so a resized window needs
    // that call first.
    InvalidateRect(m_hWnd, &m_clientRect, erase);
    return 1;
}

void CChildWindowBase::RefreshRectangles()
{
    if (!m_hWnd)
        return;
    GetClientRect(m_hWnd, &m_clientRect);
    GetWindowRect(m_hWnd, &m_windowRect);
}

LRESULT CALLBACK CChildWindowBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SetCurrentGraph(nullptr);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps = {};
        HDC dc = BeginPaint(window, &ps);
        // Without a graph the paint still has to pass through BeginPaint and EndPaint, because
        // otherwise the region stays invalid and WM_PAINT keeps coming.
        if (CSectorGraph* graph = GetCurrentGraph())
            graph->Paint(dc);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
