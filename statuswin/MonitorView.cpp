/*
 * Keeps what the views of the status window share: the dialog, the enabled and visible flags, and
 * a band with its origin. A derived view measures its band once, from marker controls or from
 * given values, and is then moved by new origins, each turned into a shift for its controls.
 * Enabling and showing the view only store flags here; acting on the controls is left to the
 * derived classes, which use the item helpers and skip missing controls.
 */
#include "MonitorView.h"

CMonitorView::CMonitorView()
    : m_dialog(nullptr), m_enabled(0), m_visible(0), m_module(nullptr), m_band(), m_x(0), m_y(0)
{
}

CMonitorView::~CMonitorView() {}

int CMonitorView::Initialize(HWND dialog, HINSTANCE module, const ViewContext*)
{
    m_dialog = dialog;
    m_module = module;
    return 1;
}

void CMonitorView::Uninitialize() {}

int CMonitorView::IsEnabled() const
{
    return m_enabled;
}

int CMonitorView::EnableWindow(int flag)
{
    int previous = m_enabled;
    m_enabled = flag;
    return previous;
}

int CMonitorView::IsVisible() const
{
    return m_visible;
}

int CMonitorView::ShowWindow(int flag)
{
    int previous = m_visible;
    m_visible = flag;
    return previous;
}

int CMonitorView::SetFocus()
{
    return 0;
}

void CMonitorView::DrawItem(int, const DRAWITEMSTRUCT*) {}

int CMonitorView::MoveControl(HWND control, int dx, int dy)
{
    if (!control || !m_dialog) return 1;
    // The control's place in the dialog's client area, taken from the
    // window manager itself so that the frame's real size never matters.
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
    SetWindowPos(control, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

int CMonitorView::FrameX()
{
    return GetSystemMetrics(SM_CYDLGFRAME);
}

int CMonitorView::FrameY()
{
    return GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

bool CMonitorView::ItemTop(HWND dialog, int itemId, int* top)
{
    HWND item = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    if (!item) return false;
    RECT rect = {};
    GetWindowRect(item, &rect);
    // Screen to client coordinates, then FrameY on top: an item at client height 100 with a FrameY
    // of 22 gives 122.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    *top = rect.top + FrameY();
    return true;
}

void CMonitorView::SetBand(int top, int height)
{
    RECT window = {};
    if (m_dialog) GetWindowRect(m_dialog, &window);
    // Without a dialog the rectangle is empty and the width negative; the clamps below turn that,
    // like a negative height, into 0.
    int width = (window.right - window.left) - GetSystemMetrics(SM_CYDLGFRAME);
    m_band.left = FrameX();
    m_band.top = top;
    m_band.right = m_band.left + (width > 0 ? width : 0);
    m_band.bottom = top + (height > 0 ? height : 0);
    m_x = m_band.left;
    m_y = m_band.top;
}

bool CMonitorView::SetBandFromMarkers(int topMarker, int bottomMarker)
{
    int top = 0, bottom = 0;
    // Both markers are checked before anything changes, so a failure leaves band and origin
    // untouched. Equal tops pass and give a band of height 0.
    if (!ItemTop(m_dialog, topMarker, &top) || !ItemTop(m_dialog, bottomMarker, &bottom) || bottom < top)
        return false;
    ::ShowWindow(Item(bottomMarker), SW_HIDE);
    SetBand(top, bottom - top);
    return true;
}

void CMonitorView::BandSize(int* width, int* height) const
{
    if (width) *width = m_band.right - m_band.left;
    if (height) *height = m_band.bottom - m_band.top;
}

void CMonitorView::MoveItem(int id, int dx, int dy)
{
    if (HWND item = Item(id)) MoveControl(item, dx, dy);
}

void CMonitorView::MoveBand(int x, int y, const int* ids, int count)
{
    // Controls move by the difference, which keeps their places within the band: from origin (3,
    // 22) to (3, 122) each one goes down by 100.
    int dx = x - m_x, dy = y - m_y;
    if (dx || dy) {
        for (int i = 0; i < count; ++i) MoveItem(ids[i], dx, dy);
    }
    OffsetRect(&m_band, dx, dy);
    m_x = x;
    m_y = y;
}

void CMonitorView::EnableItem(int id, bool enable)
{
    HWND item = Item(id);
    if (!item) return;
    // Read before the call that changes it; otherwise no change would ever be seen and the picture
    // not painted again.
    const bool wasEnabled = IsWindowEnabled(item) != 0;
    ::EnableWindow(item, enable ? TRUE : FALSE);
    // A static draws itself again at once, as its plain self, when its
    // enabled state changes, and asks for no paint: a picture that is drawn
    // on WM_PAINT over such a static would stay wiped.
    if (wasEnabled != enable) InvalidateRect(item, nullptr, TRUE);
}

void CMonitorView::ShowItem(int id, bool show)
{
    if (HWND item = Item(id)) ::ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void CMonitorView::SetItem(int id, bool enable, bool show)
{
    EnableItem(id, enable);
    ShowItem(id, show);
}
