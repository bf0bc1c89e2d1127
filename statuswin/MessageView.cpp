/*
 * Fills the top band of the status window: pictures, status message, sub-message, trouble-shoot
 * controls and document name. Initialize must come first, as it binds the controls, measures the
 * band and records the two places of the sub-message between which SetForm chooses. Each poll then
 * goes through SetViewStatus, which remembers what it showed last, so that an unchanged printer
 * causes little redrawing. The form and the trouble type it stores also steer which controls
 * EnableWindow and ShowWindow switch on.
 */
#include "MessageView.h"

#include "MonitorState.h"
#include "PrinterStatus.h"
#include "ProgressInfo.h"

#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <vector>

namespace {

enum {
    kSubMessage = 212,
    kStatusPicture = 210,
    kTroubleButton = 215,
    kTroubleIcon = 241,
    kDocument = 307,
    kHeader = 377,
    kMessage = 384,
    kBandEnd = 380,
};

const int kMovedControls[] = {kSubMessage, kHeader, kMessage, kStatusPicture, kTroubleIcon, kTroubleButton};

// A missing item gives an empty rectangle. The rectangle is converted as two points, its top-left
// and bottom-right corners.
RECT ClientRectOf(HWND dialog, HWND item)
{
    RECT rect = {};
    if (!item) return rect;
    GetWindowRect(item, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A steady printer gives the same message at every poll: setting a static
// control's text redraws it even when the text stays the same.
void SetTextIfChanged(HWND item, const CWideString& text)
{
    const wchar_t* wanted = text.GetText() ? text.GetText() : L"";
    const int length = GetWindowTextLengthW(item);
    // Texts of different length cannot be equal, so the shown text is fetched only when the
    // lengths agree.
    if (length == static_cast<int>(wcslen(wanted))) {
        std::vector<wchar_t> shown(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(item, shown.data(), length + 1);
        if (wcscmp(shown.data(), wanted) == 0) return;
    }
    SetWindowTextW(item, wanted);
}

} // namespace

// Form 0 means none chosen yet, which keeps the document name off. The start value 750 is the same
// one SetViewStatus stores for a row without a text id.
CMessageView::CMessageView()
    : m_documentSet(false), m_form(0), m_troubleType(0), m_rectA(), m_rectB(), m_font(nullptr),
      m_lastTroubleString(750), m_lastBlinkIcon(0)
{
}

CMessageView::~CMessageView()
{
    if (m_font) DeleteObject(m_font);
}

int CMessageView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CMonitorView::Initialize(dialog, module, context);
    HINSTANCE pictures = GetMonitorState().GetBitmapModule();

    if (HWND item = Item(kHeader)) {
        m_header.Attach(item, 0);
        m_header.SetModule(pictures);
        m_header.SetSize(120, 42);
        m_header.SetBitmap(595);
    }
    if (HWND item = Item(kStatusPicture)) {
        m_picture.Attach(item, 0);
        m_picture.SetModule(pictures);
    }
    if (HWND item = Item(kDocument)) m_document.Bind(item);
    if (HWND item = Item(kTroubleIcon)) {
        // The icon is loaded as shared: the system owns it, and it must not be destroyed here.
        if (HANDLE icon = LoadImageW(pictures, MAKEINTRESOURCEW(631), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED))
            SendMessageW(item, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }

    // The band runs from the top of the client area to marker 380.
    int bottom = 0;
    if (!ItemTop(m_dialog, kBandEnd, &bottom)) return 0;
    ShowItem(kBandEnd, false);
    // FrameY is the client area's top in band coordinates, and ItemTop has already added it to the
    // marker. With a FrameY of 22 and the marker at client height 130, bottom is 152 and the band
    // is 130 high.
    SetBand(FrameY(), bottom - FrameY());

    m_rectA = ClientRectOf(m_dialog, Item(kSubMessage));
    m_rectB = m_rectA;
    // The second place keeps the left, right and bottom edges and changes only the top.
    if (HWND picture = Item(kStatusPicture)) m_rectB.top = ClientRectOf(m_dialog, picture).top;

    // The status message in 12 points: the control's font at that height.
    if (HWND message = Item(kMessage)) {
        HDC dc = GetDC(m_dialog);
        // A negative height asks for the character height without internal leading: 12 points are
        // -16 at 96 dpi and -20 at 120 dpi.
        int height = -MulDiv(12, dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
        if (dc) ReleaseDC(m_dialog, dc);
        HFONT current = reinterpret_cast<HFONT>(SendMessageW(message, WM_GETFONT, 0, 0));
        LOGFONTW font = {};
        // WM_GETFONT gives null for a control that uses the system font; the plain font of the
        // other branch serves then.
        if (current && GetObjectW(current, sizeof(font), &font) == sizeof(font)) {
            font.lfHeight = height;
            // Width 0 lets the font mapper choose a width that fits the new height.
            font.lfWidth = 0;
            m_font = CreateFontIndirectW(&font);
        } else {
            m_font = CreateFontW(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_ROMAN, nullptr);
        }
        // The control only borrows the font; the view owns it and deletes it in its destructor.
        if (m_font) SendMessageW(message, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    }
    return 1;
}

void CMessageView::Uninitialize()
{
    m_picture.Stop();
}

// Applies one rule to two states: with enable set the flag switches the enabled state, otherwise
// the visibility. Controls ruled out by trouble type or form are both disabled and hidden in
// either case.
void CMessageView::ApplyFlags(int flag, bool enable)
{
    const bool on = flag != 0;
    const bool trouble = on && m_troubleType != 0;
    const bool document = on && m_form == 1;
    for (int id : {kHeader, kStatusPicture, kSubMessage, kMessage}) {
        if (enable)
            EnableItem(id, on);
        else
            ShowItem(id, on);
    }
    // Without trouble-shooting the button and its icon stay off, and the
    // document name belongs to the pop-up form only.
    if (m_troubleType == 0) {
        SetItem(kTroubleIcon, false, false);
        SetItem(kTroubleButton, false, false);
    } else {
        for (int id : {kTroubleIcon, kTroubleButton}) {
            if (enable)
                EnableItem(id, trouble);
            else
                ShowItem(id, trouble);
        }
    }
    if (m_form != 1) {
        SetItem(kDocument, false, false);
    } else if (enable) {
        EnableItem(kDocument, document);
    } else {
        ShowItem(kDocument, document);
    }
}

int CMessageView::EnableWindow(int flag)
{
    // The new flag is passed on, because m_enabled still holds the old one until the base stores
    // it.
    ApplyFlags(flag, true);
    return CMonitorView::EnableWindow(flag);
}

int CMessageView::ShowWindow(int flag)
{
    ApplyFlags(flag, false);
    return CMonitorView::ShowWindow(flag);
}

void CMessageView::GetSize(int* width, int* height)
{
    BandSize(width, height);
}

void CMessageView::Move(int x, int y)
{
    // The shift is taken before MoveBand overwrites the origin. Both stored rectangles follow the
    // band, or a later change of form would put the sub-message back at its old place.
    int dx = x - m_x, dy = y - m_y;
    MoveBand(x, y, kMovedControls, static_cast<int>(sizeof(kMovedControls) / sizeof(kMovedControls[0])));
    OffsetRect(&m_rectA, dx, dy);
    OffsetRect(&m_rectB, dx, dy);
}

void CMessageView::PlaceSubMessage(const RECT& rect)
{
    if (HWND item = Item(kSubMessage))
        SetWindowPos(item, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

int CMessageView::SetForm(int form)
{
    if (form < 1 || form > 5) return 0;
    // Choosing the current form again must end here, or the document name would be cleared without
    // need.
    if (form == m_form) return 1;
    m_form = form;
    if (HWND document = Item(kDocument)) {
        SetWindowTextW(document, L"");
        // The label is now empty while m_documentText still holds the old name; clearing this mark
        // makes the next status write the name again even if it is the same.
        m_documentSet = false;
        SetItem(kDocument, m_enabled != 0, m_visible != 0);
    }
    if (form == 2) {
        SetItem(kDocument, false, false);
        PlaceSubMessage(m_rectB);
    } else {
        PlaceSubMessage(m_rectA);
    }
    return 1;
}

bool CMessageView::IsOwnControl(int id)
{
    switch (id) {
    case kStatusPicture:
    case kSubMessage:
    case kTroubleButton:
    case kTroubleIcon:
    case kDocument:
    case kHeader:
    case kMessage:
        return true;
    default:
        return false;
    }
}

int CMessageView::GetControlState(int id) const
{
    if (!IsOwnControl(id)) return -1;
    HWND item = Item(id);
    if (!item) return 0;
    // Visible means the control's own style bit, so the answer holds even while the dialog is
    // hidden; 3 is enabled and visible.
    return (IsWindowEnabled(item) ? 1 : 0) | ((GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) ? 2 : 0);
}

int CMessageView::SetControlState(int id, int flags)
{
    if (!IsOwnControl(id)) return 0;
    // A request can only narrow what the view allows: bit 1 has no effect on a hidden view.
    SetItem(id, (flags & 1) && m_enabled, (flags & 2) && m_visible);
    return 1;
}

int CMessageView::SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress)
{
    ProgressJobInfo job = {};
    const bool hasJob = progress && progress->GetProgressData(&job, 0) == 1;
    // Without a status everything shown stays as it was, the document name included.
    if (!status) return 1;

    CWideString sub;
    status->MakeSubMessage(sub);
    if (!WideStringEquals(sub, m_subMessage)) {
        m_subMessage = sub;
        if (HWND item = Item(kSubMessage)) SetWindowTextW(item, m_subMessage);
    }

    TroubleInfoEntry row = {};
    status->GetTroubleRow(&row);
    m_picture.SetSize(111, 88);
    m_picture.SetBitmap(static_cast<UINT>(row.pictureId));
    int restart = 0;
    // Blinking starts afresh when the icon changes, or when a row with flag 1 brings another text
    // id. The same row at the next poll leaves restart at 0, so the blinking runs on undisturbed.
    if (row.blinkIconId != m_lastBlinkIcon || (row.flag == 1 && row.textId != m_lastTroubleString)) {
        restart = 1;
        m_lastBlinkIcon = row.blinkIconId;
    }
    m_picture.SetBlinkIcon(static_cast<UINT>(row.blinkIconId), restart);

    CWideString message;
    status->GetMessageText(message);
    if (HWND item = Item(kMessage)) SetTextIfChanged(item, message);

    // Stored only after the comparison above, which needs the id of the previous status.
    m_lastTroubleString = row.textId != 0 ? row.textId : 750;

    // Only the type is wanted here. It is kept because ApplyFlags decides by it between two polls.
    m_troubleType = status->GetTroubleDialogInfo(nullptr);
    const bool trouble = m_troubleType != 0 && m_visible;
    SetItem(kTroubleButton, trouble, trouble);
    SetItem(kTroubleIcon, trouble, trouble);

    if (m_document.IsBound()) {
        wchar_t name[65] = L"";
        // Without a job the name stays empty, which clears the label. The copy takes the whole
        // field, so the end is set by hand in case the field is full.
        if (hasJob) {
            memcpy(name, job.szDocument, sizeof(job.szDocument));
            name[64] = L'\0';
        }
        // Fitted again only when it changes: setting the text redraws the
        // control (the label keeps its width).
        if (!m_documentSet || !WideStringEqualsText(m_documentText, name)) {
            m_document.SetTextFit(name);
            m_documentText = name;
            m_documentSet = true;
        }
    }
    return 1;
}
