/*
 * Runs one dialog window that stacks several views below each other and decides which of them
 * show. The dialog type drives it: ChangeDialogType shows and hides views for a type, then adjusts
 * the system menu, stacks what is visible and raises the window. SetViewStatus passes each printer
 * status and print progress on to the views and keeps the main and sub buttons in step with the
 * status. Initialize has to run first, as it gives the views their window, and Activate does
 * nothing until ShowWindow has asked for the window to be shown.
 */
#include "DialogView.h"

#include "EmptyInkTankView.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "ProgressInfo.h"
#include "RegistryKey.h"
#include "TraceLog.h"

#include <initializer_list>

namespace {

const wchar_t kDisplayTips[] = L"DisplayTips";

// Button types, as they come from a status row and go to the button view. They are not control
// IDs; those are in the next enum.
enum {
    kButtonOk = 1600,
    kButtonStop = 1601,
    kButtonInkCancel = 1606,
    kButtonInkStopReset = 1612,
    kSubButtonPrint = 1616,
};

enum { kMainButton = IDOK, kSubButton = 325, kJobStop = 308, kJobPause = 309, kJobCancel = 310 };

} // namespace

// Moves the rectangle into the work area of the nearest monitor without changing its size. With a
// right edge of 1920, a window 400 wide at 1700 moves to 1520. If the monitor cannot be read, the
// rectangle stays as it is.
void FitRectInWorkArea(RECT& rect)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    LONG left = rect.left, top = rect.top;
    if (left + width > work.right) left = work.right - width;
    // Tested after the right edge, so a window wider than the work area keeps its left side in
    // view; the top edge is treated the same way.
    if (left < work.left) left = work.left;
    if (top + height > work.bottom) top = work.bottom - height;
    if (top < work.top) top = work.top;
    rect.left = left;
    rect.top = top;
    rect.right = left + width;
    rect.bottom = top + height;
}

// Takes ownership of the ink tank view and deletes it in the destructor. For a null pointer an
// empty view steps in, so the other methods can use m_inkTankView without a test.
CDialogView::CDialogView(CInkTankViewBase* inkTankView)
    : m_inkTankView(inkTankView ? inkTankView : new CEmptyInkTankView()),
      m_maintenanceTankView(GetMonitorState().GetMaintenanceTankNum()), m_dialog(nullptr), m_module(nullptr),
      m_shown(0), m_type(0), m_width(0), m_height(0), m_mainButton(0), m_subButton(0)
{
    // The order matters: Layout stacks the visible views from top to bottom in this order, and
    // SetViewStatus updates them in it.
    m_views[0] = &m_messageView;
    m_views[1] = &m_progressView;
    m_views[2] = &m_supportView;
    m_views[3] = m_inkTankView;
    m_views[4] = &m_maintenanceTankView;
    m_views[5] = &m_buttonView;
    m_views[6] = &m_tipView;
}

CDialogView::~CDialogView()
{
    delete m_inkTankView;
}

int CDialogView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    m_dialog = dialog;
    m_module = module;
    m_tipView.SetProgressView(&m_progressView);
    for (CMonitorView* view : m_views) {
        if (!view->Initialize(dialog, module, context)) return 0;
    }

    // Tips are on unless the user's key holds a 0; a missing key or value leaves them on.
    DWORD displayTips = 1;
    const CWideString& userKey = GetMonitorState().GetBaseInfo().GetCurrentUserKey();
    if (!userKey.IsEmpty()) {
        CRegistryKey key(HKEY_CURRENT_USER, userKey, 1, KEY_ALL_ACCESS);
        if (key.IsOpen()) displayTips = key.GetDword(kDisplayTips, 1);
    }
    m_tipView.SetTipsOn(displayTips != 0);

    RECT window = {};
    GetWindowRect(dialog, &window);
    m_width = window.right - window.left;
    m_height = CMonitorView::FrameY();
    // SetMenuForForm allows closing only with this button type, so a new window can be closed
    // until a status asks for another button.
    m_mainButton = kButtonOk;
    m_subButton = 0;
    return 1;
}

void CDialogView::Uninitialize()
{
    for (CMonitorView* view : m_views) view->Uninitialize();
}

// m_shown keeps what the caller asked for, even when the hidden progress type turns SW_SHOW into
// SW_HIDE. Activate can then show the window later, when the type changes. Other commands pass
// through and leave m_shown alone.
void CDialogView::ShowWindow(int command)
{
    if (command == SW_SHOW) {
        m_shown = 1;
        if (m_type == JOV_DLGTYPE_HIDEPROGRESS) command = SW_HIDE;
    } else if (command == SW_HIDE) {
        m_shown = 0;
    }
    if (m_dialog) ::ShowWindow(m_dialog, command);
}

int CDialogView::Activate(int type)
{
    if (!m_shown || !m_dialog) return 0;
    // Type 0 stands for the current type.
    if (type == 0) type = m_type;
    if (type == JOV_DLGTYPE_PROGRESS) {
        ::ShowWindow(m_dialog, SW_SHOWNA);
        // Progress must not take the focus from the user's work. Going topmost and straight back
        // lifts the window above the others without keeping it there; the pop-up and detail forms
        // do come to the foreground.
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        SetWindowPos(m_dialog, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(m_dialog, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    } else if (type == JOV_DLGTYPE_HIDEPROGRESS) {
        ::ShowWindow(m_dialog, SW_HIDE);
    } else {
        SetWindowPos(m_dialog, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        SetForegroundWindow(m_dialog);
    }
    return 1;
}

// The progress form gives "printer - port", or the port alone when there is no printer name. The
// other forms give the resource text, " : " and the printer name, with the port name in its place
// if that is empty.
CWideString CDialogView::GetCaption() const
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    CWideString caption;
    if (m_type == JOV_DLGTYPE_PROGRESS) {
        if (!info.GetPrinterName().IsEmpty()) {
            caption = info.GetPrinterName();
            caption += L" - ";
        }
        caption += info.GetPortName();
    } else {
        caption.LoadFromResource(1100, m_module);
        caption += L" : ";
        caption += info.GetPrinterName().IsEmpty() ? info.GetPortName() : info.GetPrinterName();
    }
    return caption;
}

void CDialogView::SetCloseItem(bool enabled)
{
    if (HMENU menu = m_dialog ? GetSystemMenu(m_dialog, FALSE) : nullptr)
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void CDialogView::SetMenuForForm(int type)
{
    if (!m_dialog) return;
    HMENU menu = GetSystemMenu(m_dialog, FALSE);
    LONG_PTR style = GetWindowLongPtrW(m_dialog, GWL_STYLE);
    LONG_PTR newStyle = style;
    if (type == JOV_DLGTYPE_POPUP || type == JOV_DLGTYPE_DETAIL) {
        // Depends on m_mainButton, so ChangeDialogType settles the button before it calls this
        // method.
        SetCloseItem(m_mainButton == kButtonOk);
        if (menu) EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED);
        newStyle &= ~static_cast<LONG_PTR>(WS_MINIMIZEBOX);
    } else if (type == JOV_DLGTYPE_PROGRESS || type == JOV_DLGTYPE_HIDEPROGRESS) {
        SetCloseItem(false);
        if (menu) EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
        newStyle |= WS_MINIMIZEBOX;
    }
    if (newStyle != style) {
        SetWindowLongPtrW(m_dialog, GWL_STYLE, newStyle);
        // Windows keeps the old frame after a change of style until SWP_FRAMECHANGED makes it work
        // the frame out again.
        SetWindowPos(m_dialog, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int CDialogView::ChangeDialogType(int type)
{
    CTraceLog trace(L"CDialogView::ChangeDialogType");
    const int previousGroup = m_inkTankView->TakeGroupChange();
    const bool groupChanged = previousGroup != m_inkTankView->GetGroupFlag();
    // The same type still has to be laid out again when the ink tank view's visibility differs
    // from the wanted state or its group has changed. If nothing differs, the current type is
    // returned and the window is not touched.
    if (type == m_type && m_supportView.GetInkTankViewState() == m_inkTankView->IsVisible() && !groupChanged) {
        trace.Printf(L"Dialog type not changed\n");
        return m_type;
    }
    const int previous = m_type;
    m_type = type;
    // GetCaption reads m_type, so the new type must be stored before this.
    if (m_dialog) SetWindowTextW(m_dialog, GetCaption());

    switch (type) {
    case JOV_DLGTYPE_POPUP:
    case JOV_DLGTYPE_DETAIL: {
        const int form = type;
        m_messageView.SetForm(form);
        m_messageView.ShowWindow(1);
        m_messageView.EnableWindow(1);
        m_progressView.ShowWindow(0);
        m_progressView.EnableWindow(0);
        m_supportView.SetForm(form);
        m_supportView.ShowWindow(1);
        m_supportView.EnableWindow(1);
        m_inkTankView->SetForm(form);
        m_inkTankView->ShowWindow(1);
        m_inkTankView->EnableWindow(1);
        m_maintenanceTankView.ShowWindow(1);
        m_maintenanceTankView.EnableWindow(1);
        m_buttonView.SetForm(form);
        m_buttonView.ShowWindow(1);
        m_buttonView.EnableWindow(1);
        // The detail form offers no stop button: one left from the pop-up form becomes OK here,
        // before SetMenuForForm decides about the close item.
        if (type == JOV_DLGTYPE_DETAIL && m_mainButton == kButtonStop) m_mainButton = kButtonOk;
        m_buttonView.SetButtons(m_mainButton, m_subButton);
        m_tipView.ShowWindow(0);
        m_tipView.EnableWindow(0);
        break;
    }
    case JOV_DLGTYPE_PROGRESS:
    case JOV_DLGTYPE_HIDEPROGRESS: {
        const int enable = type == JOV_DLGTYPE_PROGRESS ? 1 : 0;
        m_messageView.SetForm(1);
        m_messageView.ShowWindow(0);
        m_messageView.EnableWindow(0);
        m_progressView.ShowWindow(1);
        m_progressView.EnableWindow(enable);
        m_supportView.SetForm(type);
        m_supportView.ShowWindow(1);
        m_supportView.EnableWindow(enable);
        m_inkTankView->SetForm(type == JOV_DLGTYPE_PROGRESS ? 1 : 4);
        // In the progress form the user's toggle, kept by the support view, decides whether the
        // tank view shows; in the hidden form it is always switched on.
        m_inkTankView->ShowWindow(type == JOV_DLGTYPE_PROGRESS ? m_supportView.GetInkTankViewState() : 1);
        m_inkTankView->EnableWindow(enable);
        m_maintenanceTankView.ShowWindow(0);
        m_maintenanceTankView.EnableWindow(0);
        m_buttonView.SetForm(type);
        m_buttonView.ShowWindow(0);
        m_buttonView.EnableWindow(0);
        m_tipView.ShowWindow(1);
        m_tipView.EnableWindow(enable);
        break;
    }
    default:
        break;
    }
    SetMenuForForm(type);

    switch (type) {
    case JOV_DLGTYPE_POPUP:
        trace.Printf(L"Dialog type : JOV_DLGTYPE_POPUP\n");
        break;
    case JOV_DLGTYPE_DETAIL:
        trace.Printf(L"Dialog type : JOV_DLGTYPE_DETAIL\n");
        break;
    case JOV_DLGTYPE_PROGRESS:
        trace.Printf(L"Dialog type : JOV_DLGTYPE_PROGRESS\n");
        break;
    case JOV_DLGTYPE_HIDEPROGRESS:
        trace.Printf(L"Dialog type : JOV_DLGTYPE_HIDEPROGRESS\n");
        break;
    default:
        break;
    }
    if (m_dialog && IsIconic(m_dialog)) ::ShowWindow(m_dialog, SW_RESTORE);
    // Comes after the views were shown or hidden, because Layout leaves out invisible ones, and
    // before Activate, so that the window appears at its final size.
    Layout();
    Activate(type);
    if (type != JOV_DLGTYPE_PROGRESS) m_buttonView.SetFocus();
    return previous;
}

void CDialogView::Layout()
{
    int y = CMonitorView::FrameY();
    for (CMonitorView* view : m_views) {
        if (!view->IsVisible()) continue;
        view->Move(GetSystemMetrics(SM_CYDLGFRAME), y);
        int width = 0, height = 0;
        view->GetSize(&width, &height);
        y += height;
    }
    if (!m_dialog) return;
    RECT window = {};
    GetWindowRect(m_dialog, &window);
    const int width = window.right - window.left;
    // The content needs y - FrameY() pixels of client area; the frame's
    // own height is taken from the window as it is.
    RECT client = {};
    GetClientRect(m_dialog, &client);
    // The client rectangle starts at 0, so its bottom is its height. With a window of 400 and a
    // client area of 370, 30 belong to the frame; if y is 250 and FrameY() is 10, the new height
    // is 240 + 30 = 270.
    const int nonClient = (window.bottom - window.top) - client.bottom;
    const int height = (y - CMonitorView::FrameY()) + nonClient;
    // A window that grows downwards or to the right could leave the screen
    // (one placed in the bottom-right corner always would): it moves back
    // into the work area as far as needed. A minimised window keeps the
    // place it has when it is restored.
    RECT placed = {window.left, window.top, window.left + width, window.top + height};
    if (!IsIconic(m_dialog)) FitRectInWorkArea(placed);
    const UINT move = placed.left == window.left && placed.top == window.top ? SWP_NOMOVE : 0;
    SetWindowPos(m_dialog, nullptr, placed.left, placed.top, width, height, move | SWP_NOZORDER | SWP_NOACTIVATE);
    m_width = width;
    m_height = height;
    InvalidateRect(m_dialog, nullptr, TRUE);
}

int CDialogView::SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress)
{
    CTraceLog trace(L"CDialogView::SetViewStatus");
    const StatusBuff* record = status && status->IsValid() ? &status->GetRecord() : nullptr;
    const int change = m_inkTankView->SetInkNonGenuineStr(record);
    if (change == 1 || change == -1) {
        trace.Printf(L"warning message area add/remove\n");
        // Passing the current type asks for a new layout, which goes ahead only if the early test
        // in ChangeDialogType finds a difference.
        ChangeDialogType(m_type);
    }

    for (int i = 0; i < ViewCount; ++i) {
        trace.Printf(L"CDialogView::SetViewStatus %d start\n", i);
        m_views[i]->SetViewStatus(status, progress);
        trace.Printf(L"CDialogView::SetViewStatus %d exit\n", i);
    }

    ProgressJobInfo job = {};
    if (m_type == JOV_DLGTYPE_PROGRESS && m_dialog && IsIconic(m_dialog)) {
        if (progress && progress->GetProgressData(&job, 0) == 1 && job.dwProgress[1] != 0) {
            // A minimised progress window shows its percentage in the caption: 30 of 120 gives
            // "(25%) " before the usual text. The product is 64 bits wide because a large count
            // times 100 would not fit into 32, and a total of 0 was ruled out above.
            const unsigned long long percent =
                static_cast<unsigned long long>(job.dwProgress[0]) * 100ull / job.dwProgress[1];
            CWideString caption;
            caption.Printf(L"(%d%%) ", static_cast<int>(percent));
            caption += GetCaption();
            SetWindowTextW(m_dialog, caption);
        }
    } else if ((m_type == JOV_DLGTYPE_POPUP || m_type == JOV_DLGTYPE_DETAIL) && status) {
        const StatusInfoEntry& row = status->GetStatusInfo();
        int mainType = row.mainButton;
        int subType = row.subButton;
        // With a print server path, ink cancel turns into stop. In the pop-up form it stays stop;
        // in the detail form the next step turns it into OK.
        const bool inkCancelStops = mainType == kButtonInkCancel && status->GetPrintServerPath();
        if (inkCancelStops) mainType = kButtonStop;
        if (m_type == JOV_DLGTYPE_DETAIL) {
            if (mainType == kButtonStop || mainType == kButtonInkStopReset) mainType = kButtonOk;
            if (subType == kSubButtonPrint) subType = 0;
        }
        // Buttons are set only when a type differs, so repeated status updates do not set them
        // again. The close item follows the main button as in SetMenuForForm.
        if (mainType != m_mainButton || subType != m_subButton) {
            trace.Printf(L"Button Condition Change\n");
            m_buttonView.SetButtons(mainType, subType);
            m_mainButton = mainType;
            m_subButton = subType;
            SetCloseItem(mainType == kButtonOk);
        }
    }
    trace.Printf(L"CDialogView::SetViewStatus exit\n");
    return 1;
}

void CDialogView::OnSize(UINT sizeType, int, int)
{
    // Puts back the plain caption after the percentage shown while the window was minimised.
    if (sizeType == SIZE_RESTORED && m_dialog) SetWindowTextW(m_dialog, GetCaption());
}

void CDialogView::SetDisplayTips(int flag)
{
    // Made 0 or 1 first, so that it can be compared with the current state. The layout changes
    // even if there is no user key to save the choice in.
    flag = flag ? 1 : 0;
    if (flag == m_tipView.IsTipsOn()) return;
    m_tipView.SetTipsOn(flag);
    Layout();
    const CWideString& userKey = GetMonitorState().GetBaseInfo().GetCurrentUserKey();
    if (userKey.IsEmpty()) return;
    CRegistryKey key(HKEY_CURRENT_USER, userKey, 1, KEY_ALL_ACCESS);
    if (key.IsOpen()) key.SetDword(kDisplayTips, static_cast<DWORD>(flag));
}

void CDialogView::DrawItem(int controlId, const DRAWITEMSTRUCT* item)
{
    for (CMonitorView* view : m_views) view->DrawItem(controlId, item);
}

HBRUSH CDialogView::OnCtlColorStatic(HDC dc, HWND control)
{
    return m_maintenanceTankView.OnCtlColorStatic(dc, control);
}

void CDialogView::SetSupportButton(int htm, int found)
{
    m_supportView.SetSupportFlags(htm, found);
}

void CDialogView::SetInkTankViewCtrl(int value)
{
    m_supportView.SetInkTankViewCtrl(value);
}

void CDialogView::ToggleInkTankView()
{
    // Changes only the wanted state. The tank view itself follows at the next ChangeDialogType,
    // which sees that state and visibility differ.
    m_supportView.ToggleInkTankViewState();
}

void CDialogView::SetInkOrderSupported(int flag)
{
    m_buttonView.SetInkOrderSupported(flag);
    m_progressView.SetInkOrderSupported(flag);
}

void CDialogView::SetWhereToBuyText(const wchar_t* text)
{
    m_buttonView.SetWhereToBuyText(text);
    m_progressView.SetWhereToBuyText(text);
}

void CDialogView::EnableCancelButtons(int flag)
{
    int state = m_progressView.GetControlState(kJobStop);
    // Bit 0 is the enabled bit and the others are kept: state 6 becomes 7 with the flag set, and 7
    // becomes 6 without it. A negative state means there is nothing to change.
    if (state >= 0) m_progressView.SetControlState(kJobStop, (state & ~1) | (flag ? 1 : 0));
    // The job cancel button is none of the message view's controls: the
    // request changes nothing (see EnableButtons).
    state = m_messageView.GetControlState(kJobCancel);
    if (state >= 0) m_messageView.SetControlState(kJobCancel, (state & ~1) | (flag ? 1 : 0));
}

void CDialogView::EnablePauseButton(int flag)
{
    int state = m_progressView.GetControlState(kJobPause);
    if (state >= 0) m_progressView.SetControlState(kJobPause, (state & ~1) | (flag ? 1 : 0));
}

void CDialogView::EnableButtons(int flag)
{
    // The main and sub buttons stay as the button view left them: only some
    // printer replies turn buttons on again, so switching them off here
    // could leave the window without a way to close it. The requests go to
    // the message view, which manages neither button.
    for (int id : {kSubButton, kMainButton}) {
        int state = m_messageView.GetControlState(id);
        if (state >= 0) m_messageView.SetControlState(id, (state & ~1) | (flag ? 1 : 0));
    }
}
