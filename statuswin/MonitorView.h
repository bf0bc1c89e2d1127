// CMonitorView: the base of the status window's views. A view owns one
// horizontal band of the status dialog's controls; the composite view
// stacks the visible bands and passes every status to each view.
//
// Positions: a band's origin is given in pixels from the top-left corner of
// the dialog window with the frame and caption counted by the system
// metrics (SM_CYDLGFRAME across, SM_CYDLGFRAME + SM_CYCAPTION down), so the
// client area's top-left corner is (SM_CYDLGFRAME, SM_CYDLGFRAME +
// SM_CYCAPTION). Views move their controls by differences of origins.
#pragma once

#include <windows.h>

class CPrinterStatus;
class CProgressInfo;

// What the status window passes to its views when they start.
struct ViewContext {
    const wchar_t* profileFile;  // the model profile
    const wchar_t* model;        // the model identifier
};

class CMonitorView {
public:
    CMonitorView();
    virtual ~CMonitorView();
    CMonitorView(const CMonitorView&) = delete;
    CMonitorView& operator=(const CMonitorView&) = delete;

    // Stores the dialog and the module of the view's texts; 1.
    virtual int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context);
    virtual void Uninitialize();
    virtual int IsEnabled() const;
    // Stores the flag; returns the previous one.
    virtual int EnableWindow(int flag);
    virtual int IsVisible() const;
    // Stores the flag; returns the previous one.
    virtual int ShowWindow(int flag);
    // 1 when the view gave one of its controls the focus.
    virtual int SetFocus();
    virtual void GetSize(int* width, int* height) = 0;
    virtual void Move(int x, int y) = 0;
    virtual int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) = 0;
    virtual void DrawItem(int controlId, const DRAWITEMSTRUCT* item);
    // Moves a control of the dialog by (dx, dy) without changing its size
    // or Z order; 1.
    virtual int MoveControl(HWND control, int dx, int dy);

    int GetOriginX() const { return m_x; }
    int GetOriginY() const { return m_y; }
    const RECT& GetBand() const { return m_band; }

    // The top of a dialog item in the band convention above; false when the
    // item is missing.
    static bool ItemTop(HWND dialog, int itemId, int* top);
    // Client-area offset of the band convention.
    static int FrameX();
    static int FrameY();

protected:
    HWND Item(int id) const { return m_dialog ? GetDlgItem(m_dialog, id) : nullptr; }
    // The band from the top of one marker to the top of another (the second
    // marker is hidden); false when a marker is missing or lies above the
    // first. The origin becomes the band's top-left corner.
    bool SetBandFromMarkers(int topMarker, int bottomMarker);
    // The band from a given top to a given height.
    void SetBand(int top, int height);
    void BandSize(int* width, int* height) const;
    // Moves the listed controls (missing ones are skipped) by the change of
    // origin and stores the new origin.
    void MoveBand(int x, int y, const int* ids, int count);
    void MoveItem(int id, int dx, int dy);
    // Enables and shows (or disables and hides) one control; a missing
    // control is skipped. A control whose enabled state changes is painted
    // again.
    void SetItem(int id, bool enable, bool show);
    void EnableItem(int id, bool enable);
    void ShowItem(int id, bool show);

    HWND m_dialog;
    int m_enabled;
    int m_visible;
    HINSTANCE m_module;
    RECT m_band;
    int m_x;
    int m_y;
};
