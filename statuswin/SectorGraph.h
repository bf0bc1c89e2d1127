// CSectorGraph: the ink sector graph of the ink-order dialog, a child
// window drawn as a half-elliptic dial with a needle and a hub. It replaces
// a dialog item, taking its place and size. Its reading is set at
// construction and never changed, so it always shows the dial at zero.
#pragma once

#include "ChildWindowBase.h"

// The dial's geometry in client coordinates.
struct SectorGeometry {
    int width;
    int height;
    int centreX;
    int centreY;
    int radiusX;
    int radiusY;
    POINT leftStart;
    POINT rightStart;
    POINT levelPoint;
    POINT needleStart;
    POINT needleEnd;
    RECT ellipse;
};

class CSectorGraph : public CChildWindowBase {
public:
    CSectorGraph();
    ~CSectorGraph() override;

    // Hides the item and makes the graph window over it (style | WS_CHILD),
    // then shows it and makes it the current graph: 1. 0 when no window
    // could be made (the item stays hidden).
    int CreateOnDlgItem(HWND dialog, int itemId, DWORD style);

    // Paints the dial into the device context of the graph's window.
    void Paint(HDC dc);

    SectorGeometry GetGeometry();
    int GetTargetLevel() const { return m_targetLevel; }
    COLORREF GetSectorColor() const { return m_sectorColor; }

private:
    // Recomputes the geometry from the client rectangle (always with force,
    // else only when the reading changed) and repaints.
    void Recalculate(bool force);
    // Moves the window over the dialog item.
    void PlaceOverItem(HWND dialog, HWND item);
    // The dial angle of a level in percent, in angle units (pi / 360 rad).
    static double LevelAngle(int level);

    COLORREF m_outlineColor;
    COLORREF m_sectorColor;
    COLORREF m_needleColor;
    COLORREF m_hubColor;
    int m_targetLevel;
    int m_drawnLevel;
    double m_startAngle;
    double m_levelAngle;
    double m_startRadians;
    double m_levelRadians;
    SectorGeometry m_geometry;
    CRITICAL_SECTION m_lock;
};
