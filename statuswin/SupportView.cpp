/*
 * Holds the switches of two buttons and applies them when the band is enabled or shown. SetForm,
 * SetSupportFlags and SetInkTankViewCtrl only store values, so an EnableWindow or ShowWindow call
 * has to follow before the buttons change. ToggleInkTankViewState, in contrast, renews the button
 * text at once. Placement is left to the band helpers of the base class.
 */
#include "SupportView.h"

#include "TraceLog.h"
#include "WideString.h"

namespace {

enum {
    kSupport = 386,
    kInkTankButton = 387,
    kBandTop = 380,
    kBandEnd = 385,
};

// The ink tank button is placed with the band as well: left behind it would
// lie over whichever band takes its place.
const int kMovedControls[] = {kSupport, kInkTankButton};

} // namespace

CSupportView::CSupportView() : m_form(0), m_htm(0), m_found(0), m_inkTankButton(0), m_inkTankState(1) {}

CSupportView::~CSupportView() {}

int CSupportView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CTraceLog trace(L"CSupportView::Initialize");
    CMonitorView::Initialize(dialog, module, context);
    if (!SetBandFromMarkers(kBandTop, kBandEnd)) return 0;
    // Initialize resets the ink tank switch, so SetInkTankViewCtrl has to be called after it.
    m_inkTankButton = 0;
    m_inkTankState = 1;
    return 1;
}

int CSupportView::EnableWindow(int flag)
{
    // Only a flag of exactly 1 enables the button, whereas ShowWindow takes any non-zero flag.
    // Enabling depends on m_htm, visibility on m_found.
    EnableItem(kSupport, m_htm && flag == 1);
    return CMonitorView::EnableWindow(flag);
}

int CSupportView::ShowWindow(int flag)
{
    CTraceLog trace(L"CSupportView::ShowWindow");
    ShowItem(kSupport, flag && m_found);
    if (HWND button = Item(kInkTankButton)) {
        trace.Printf(L"NULL != m_hInkTankViewCtrlBtn\n");
        // The button needs the switch and form 3 besides the flag. The global ::ShowWindow is
        // named because the member function hides it.
        int command = (flag && m_inkTankButton && m_form == 3) ? SW_SHOW : SW_HIDE;
        trace.Printf(L"nInkTankViewCtrlBtn : %d\n", command);
        ::ShowWindow(button, command);
        // The text is renewed even while the button is hidden, so it is right when the button
        // appears.
        SetInkTankViewCtrlButtonText();
    }
    return CMonitorView::ShowWindow(flag);
}

void CSupportView::GetSize(int* width, int* height)
{
    BandSize(width, height);
}

void CSupportView::Move(int x, int y)
{
    MoveBand(x, y, kMovedControls, static_cast<int>(sizeof(kMovedControls) / sizeof(kMovedControls[0])));
}

int CSupportView::SetViewStatus(const CPrinterStatus*, const CProgressInfo*)
{
    return 1;
}

int CSupportView::SetForm(int form)
{
    // Reports the change to the caller only; no control is touched here.
    int changed = form != m_form;
    m_form = form;
    return changed;
}

void CSupportView::SetSupportFlags(int htm, int found)
{
    m_htm = htm;
    m_found = found;
}

void CSupportView::SetInkTankViewCtrl(int value)
{
    // A value of 5 gives button 1 and state 0 (tanks hidden); 0 gives button 0 and state 1, as
    // without the button the user could not bring hidden tanks back.
    m_inkTankButton = value != 0 ? 1 : 0;
    m_inkTankState = value != 0 ? 0 : 1;
}

void CSupportView::ToggleInkTankViewState()
{
    CTraceLog trace(L"CSupportView::ToggleInkTankViewState");
    m_inkTankState = m_inkTankState ? 0 : 1;
    trace.Printf(L"m_bInkTankViewState : %d\n", m_inkTankState);
    SetInkTankViewCtrlButtonText();
}

void CSupportView::SetInkTankViewCtrlButtonText()
{
    HWND button = Item(kInkTankButton);
    if (!button) return;
    CWideString text;
    text.LoadFromResource(m_inkTankState ? 1619 : 1618, m_module);
    CTraceLog trace(L"CSupportView::SetInkTankViewCtrlButtonText");
    trace.Printf(L"Button text : %s\n", text.GetText());
    SetWindowTextW(button, text);
}
