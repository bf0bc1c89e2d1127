/*
 * Runs a row of four dialog items whose visibility depends on a form number, on which captions
 * could be loaded and on an ink-order flag. SetForm stores the number and SetButtons records the
 * caption results; EnableWindow, ShowWindow and SetFocus read both later, so a new form has no
 * visible effect until those are called. Forms 1 and 2 are the ones that show buttons, and the
 * yellow buy button is painted through DrawItem.
 */
#include "ButtonView.h"

#include "WideString.h"

namespace {

enum {
    kMain = IDOK,
    kSub = 325,
    kBuy = 388,
    kQueue = 410,
    kBandTop = 381,
    kBandEnd = 379,
};

const int kMovedControls[] = {kSub, kMain, kBuy, kQueue};

} // namespace

CButtonView::CButtonView() : m_form(0), m_mainCaption(0), m_subCaption(0), m_inkOrderSupported(0) {}

CButtonView::~CButtonView() {}

int CButtonView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CMonitorView::Initialize(dialog, module, context);
    if (HWND item = Item(kBuy)) {
        CWideString text;
        text.LoadFromResource(31299, m_module);
        m_buy.Attach(item);
        m_buy.SetBackColor(RGB(0xFF, 0xCC, 0x00));
        m_buy.SetText(text);
        m_buy.SetWeight(700);
        m_buy.ApplyFont(nullptr);
    }
    if (!SetBandFromMarkers(kBandTop, kBandEnd)) return 0;
    m_subCaption = 0;
    m_inkOrderSupported = 0;
    // The main caption counts as present until SetButtons reports otherwise, while the sub button
    // stays out until it is given a caption.
    m_mainCaption = 1;
    return 1;
}

// The result tells whether the caption loaded, even when the dialog has no such item. The ::
// prefix is needed because plain EnableWindow and ShowWindow would name this class's own methods.
bool CButtonView::SetCaption(int id, int type)
{
    HWND button = Item(id);
    CWideString caption;
    if (type != 0 && caption.LoadFromResource(static_cast<UINT>(type), m_module)) {
        if (button) {
            SetWindowTextW(button, caption);
            ::EnableWindow(button, TRUE);
            ::ShowWindow(button, SW_SHOW);
        }
        return true;
    }
    if (button) {
        ::EnableWindow(button, FALSE);
        ::ShowWindow(button, SW_HIDE);
        SetWindowTextW(button, L"");
    }
    return false;
}

int CButtonView::SetButtons(int mainType, int subType)
{
    m_mainCaption = SetCaption(kMain, mainType) ? 1 : 0;
    m_subCaption = SetCaption(kSub, subType) ? 1 : 0;
    return 1;
}

int CButtonView::SetForm(int form)
{
    int changed = form != m_form;
    m_form = form;
    return changed;
}

int CButtonView::EnableWindow(int flag)
{
    const bool buttons = flag && (m_form == 1 || m_form == 2);
    EnableItem(kMain, buttons && m_mainCaption);
    EnableItem(kSub, buttons && m_subCaption);
    EnableItem(kBuy, flag != 0);
    EnableItem(kQueue, flag != 0);
    return CMonitorView::EnableWindow(flag);
}

int CButtonView::ShowWindow(int flag)
{
    const bool buttons = flag && (m_form == 1 || m_form == 2);
    ShowItem(kMain, buttons && m_mainCaption);
    ShowItem(kSub, buttons && m_subCaption);
    // Ink ordering gates the showing of this button and not its enabling, which follows the flag
    // alone in EnableWindow.
    ShowItem(kBuy, buttons && m_inkOrderSupported);
    ShowItem(kQueue, buttons);
    return CMonitorView::ShowWindow(flag);
}

int CButtonView::SetFocus()
{
    // Form 1 focuses the sub button and form 2 the main one; another form gives id 0, no window
    // and a result of 0.
    int id = m_form == 1 ? kSub : m_form == 2 ? kMain : 0;
    HWND button = id ? Item(id) : nullptr;
    if (!button || !m_enabled || !m_visible || !IsWindowVisible(button)) return 0;
    ::SetFocus(button);
    return 1;
}

void CButtonView::GetSize(int* width, int* height)
{
    BandSize(width, height);
}

void CButtonView::Move(int x, int y)
{
    MoveBand(x, y, kMovedControls, static_cast<int>(sizeof(kMovedControls) / sizeof(kMovedControls[0])));
}

int CButtonView::SetViewStatus(const CPrinterStatus*, const CProgressInfo*)
{
    return 1;
}

void CButtonView::DrawItem(int controlId, const DRAWITEMSTRUCT* item)
{
    if (controlId == kBuy && item && m_buy.IsBound()) m_buy.DrawItem(item);
}

void CButtonView::SetWhereToBuyText(const wchar_t* text)
{
    if (!m_buy.IsBound() || !text) return;
    m_buy.SetText(text);
    m_buy.InvalidateWindow(TRUE);
}
