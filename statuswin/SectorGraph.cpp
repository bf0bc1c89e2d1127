/*
 * Derives all points of the dial from the window's client rectangle and draws them.
 * CreateOnDlgItem sizes the window from the dialog item, moves it, computes the geometry and makes
 * the object current before the window is shown. Recalculate writes m_geometry under m_lock and
 * asks for a repaint; Paint and GetGeometry copy it out under the same lock, so the drawing calls
 * run with the lock released.
 */
#include "SectorGraph.h"

#include <cmath>

namespace {

const double kPi = 4.0 * std::atan(1.0);

// Coordinates computed in floating point are rounded half away from zero.
int Round(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

// A start angle of 180 becomes 180 * pi / 360 = pi / 2 in Recalculate: sine 1, cosine 0, so the
// sector starts and ends level with the centre.
CSectorGraph::CSectorGraph()
    : m_outlineColor(0x000000), m_sectorColor(0x999999), m_needleColor(0x000000), m_hubColor(0x000000),
      m_targetLevel(0), m_drawnLevel(0), m_startAngle(180.0), m_levelAngle(180.0), m_startRadians(0.0),
      m_levelRadians(0.0), m_geometry()
{
    InitializeCriticalSection(&m_lock);
}

CSectorGraph::~CSectorGraph()
{
    // The window must not paint this object any more: the base destructor
    // destroys the window only after this one ends.
    if (GetCurrentGraph() == this)
        SetCurrentGraph(nullptr);
    DeleteCriticalSection(&m_lock);
}

// Angles count half degrees from straight up: level 0 gives -180 (90 degrees to the left), 25
// gives -90, 50 gives 0 and 100 gives 180. Levels outside 0 to 100 are clamped, so the needle
// cannot leave the upper half.
double CSectorGraph::LevelAngle(int level)
{
    if (level < 0)
        level = 0;
    if (level > 100)
        level = 100;
    // 0 % points to the left end of the dial, 100 % to the right end.
    return -180.0 + 3.6 * level;
}

int CSectorGraph::CreateOnDlgItem(HWND dialog, int itemId, DWORD style)
{
    m_parent = dialog;
    m_controlId = itemId;
    // A null dialog leaves item null and takes the same failure path as a missing item.
    HWND item = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    RECT rect = {};
    if (item) {
        GetClientRect(item, &rect);
        ShowWindow(item, SW_HIDE);
    }
    // The parentheses around CreateWindow keep the function-like macro of windows.h from
    // expanding, so the member function is called.
    if (!item || !(CreateWindow)(nullptr, L"CSectorGraph", style, rect, dialog, itemId)) {
        m_clientRect = RECT();
        m_windowRect = RECT();
        m_parent = nullptr;
        m_controlId = 0;
        return 0;
    }
    // The client rectangle gives only a size, with its corner at 0,0, so the window still has to
    // be moved over the item.
    PlaceOverItem(dialog, item);
    // Forced, because the target and drawn levels are equal from construction and an unforced call
    // would return without computing anything.
    Recalculate(true);
    SetCurrentGraph(this);
    ShowWindow(m_hWnd, SW_SHOW);
    return 1;
}

void CSectorGraph::PlaceOverItem(HWND dialog, HWND item)
{
    RECT itemRect = {};
    RECT dialogRect = {};
    GetWindowRect(item, &itemRect);
    GetWindowRect(dialog, &dialogRect);
    // Both rectangles are in screen coordinates, while a child is placed relative to its parent's
    // client area, hence the frame and caption are taken off. With the item at 150, the dialog at
    // 100 and a frame of 3, x is 47.
    int x = itemRect.left - dialogRect.left - GetSystemMetrics(SM_CXDLGFRAME);
    int y = itemRect.top - dialogRect.top - GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION);
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RefreshRectangles();
}

void CSectorGraph::Recalculate(bool force)
{
    EnterCriticalSection(&m_lock);
    if (!force && m_drawnLevel == m_targetLevel) {
        LeaveCriticalSection(&m_lock);
        return;
    }
    m_drawnLevel = m_targetLevel;
    SectorGeometry& g = m_geometry;
    const RECT& r = m_clientRect;
    g.height = r.bottom - r.top;
    g.width = r.right - r.left;
    // A client area of 200 by 80 gives the centre 100,70, the radii 70 and 64 and the ellipse 30,6
    // to 170,134. Its lower half runs past the bottom edge, which does not matter as only the
    // upper half is drawn. Multiplying before dividing keeps the integer percentages from becoming
    // 0.
    g.centreY = r.bottom - g.height / 8;
    g.centreX = (r.left + r.right) / 2;
    g.radiusX = g.width * 35 / 100;
    g.radiusY = g.height * 80 / 100;
    g.ellipse = {g.centreX - g.radiusX, g.centreY - g.radiusY, g.centreX + g.radiusX, g.centreY + g.radiusY};

    // Dividing by 360 instead of 180 turns half degrees into radians. As angles start from
    // straight up, the sine moves x and the cosine moves y, subtracted because y grows downwards.
    m_startRadians = m_startAngle * kPi / 360.0;
    const double startSin = std::sin(m_startRadians);
    const double startCos = std::cos(m_startRadians);
    g.leftStart = {Round(g.centreX - startSin * g.radiusX), Round(g.centreY - startCos * g.radiusY)};
    g.rightStart = {Round(g.centreX + startSin * g.radiusX), Round(g.centreY - startCos * g.radiusY)};

    m_levelAngle = LevelAngle(m_targetLevel);
    m_levelRadians = m_levelAngle * kPi / 360.0;
    const double levelSin = std::sin(m_levelRadians);
    const double levelCos = std::cos(m_levelRadians);
    g.levelPoint = {Round(g.centreX + levelSin * g.radiusX), Round(g.centreY - levelCos * g.radiusY)};

    g.needleStart = {g.centreX, g.centreY};
    // The needle ends at 85 % of the radii: 70 and 64 give 59 and 54, so at level 0 with the
    // centre 100,70 it ends at 41,70.
    const int needleX = g.radiusX * 85 / 100;
    const int needleY = g.radiusY * 85 / 100;
    g.needleEnd = {Round(g.centreX + levelSin * needleX), Round(g.centreY - levelCos * needleY)};
    LeaveCriticalSection(&m_lock);
    Invalidate(TRUE);
}

SectorGeometry CSectorGraph::GetGeometry()
{
    EnterCriticalSection(&m_lock);
    SectorGeometry copy = m_geometry;
    LeaveCriticalSection(&m_lock);
    return copy;
}

void CSectorGraph::Paint(HDC dc)
{
    if (!dc)
        return;
    EnterCriticalSection(&m_lock);
    const SectorGeometry g = m_geometry;
    LeaveCriticalSection(&m_lock);

    FillRect(dc, &m_clientRect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    const RECT& e = g.ellipse;
    // The outline with the device context's brush.
    if (HPEN pen = CreatePen(PS_SOLID, 0, m_outlineColor)) {
        HGDIOBJ old = SelectObject(dc, pen);
        // Pie leaves out the right and bottom edges of its rectangle, hence the + 1. By default it
        // draws counterclockwise, so going from the right start to the left start covers the upper
        // half.
        Pie(dc, e.left, e.top, e.right + 1, e.bottom + 1, g.rightStart.x, g.rightStart.y, g.leftStart.x,
            g.leftStart.y);
        // A GDI object must not be deleted while it is selected, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // The sector with the device context's pen.
    if (HBRUSH brush = CreateSolidBrush(m_sectorColor)) {
        HGDIOBJ old = SelectObject(dc, brush);
        Pie(dc, e.left, e.top, e.right + 1, e.bottom + 1, g.rightStart.x, g.rightStart.y, g.leftStart.x,
            g.leftStart.y);
        SelectObject(dc, old);
        DeleteObject(brush);
    }
    // Geometry that was never computed is all zero and stops here, without needle and hub.
    if (g.needleEnd.x == 0 || g.needleEnd.y == 0)
        return;
    if (HPEN needle = CreatePen(PS_SOLID, 4, m_needleColor)) {
        HGDIOBJ old = SelectObject(dc, needle);
        MoveToEx(dc, g.needleStart.x, g.needleStart.y, nullptr);
        LineTo(dc, g.needleEnd.x, g.needleEnd.y);
        SelectObject(dc, old);
        DeleteObject(needle);
    }
    HPEN hubPen = CreatePen(PS_SOLID, 1, m_hubColor);
    HBRUSH hubBrush = CreateSolidBrush(m_hubColor);
    // When a pen or brush cannot be made, the context keeps the one it has, and the null old
    // handle skips the restore below.
    HGDIOBJ oldPen = hubPen ? SelectObject(dc, hubPen) : nullptr;
    HGDIOBJ oldBrush = hubBrush ? SelectObject(dc, hubBrush) : nullptr;
    Ellipse(dc, g.centreX - 7, g.centreY - 7, g.centreX + 7, g.centreY + 7);
    if (oldBrush)
        SelectObject(dc, oldBrush);
    if (oldPen)
        SelectObject(dc, oldPen);
    if (hubBrush)
        DeleteObject(hubBrush);
    if (hubPen)
        DeleteObject(hubPen);
}
