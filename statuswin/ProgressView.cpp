/*
 * Shows one print job's progress in a band of dialog controls. Initialize binds the wrappers to
 * the controls and works out the band, and SetViewStatus then refreshes texts, bar and buttons
 * from each progress record. Some state is remembered between records, namely the last job id and
 * paper ids, while the paused state is read back from the pause button's own caption. The view's
 * enabled and visible states limit what single controls may become.
 */
#include "ProgressView.h"

#include "FormatCheck.h"
#include "MonitorState.h"
#include "ProgressInfo.h"

#include <cstring>
#include <initializer_list>

namespace {

enum {
    kDocument = 300,
    kSheets = 301,
    kRemaining = 302,
    kPrinter = 304,
    kBar = 305,
    kPaper = 306,
    kStop = 308,
    kPause = 309,
    kHeader = 378,
    kBuy = 389,
    kQueue = 411,
    kBandTop = 382,
};

// Controls that follow the view's enabled and visible state. The next list leaves out the stop,
// pause, buy and queue buttons, which MoveJobButtons moves, so Move does not shift them.
const int kFlagControls[] = {kHeader, kDocument, kSheets, kRemaining, kPrinter, kBar,
                             kPaper,  kStop,     kPause,  kBuy,       kQueue};
const int kMovedControls[] = {kHeader, kDocument, kSheets, kRemaining, kPrinter, kBar, kPaper};
const int kJobButtons[] = {kStop, kPause, kBuy, kQueue};

// Bit of the job status that SetViewStatus reads as paused.
const int kPausedFlag = 0x10;

// A fixed-size text of the job record as a terminated string.
template <size_t N>
CWideString RecordText(const WCHAR (&field)[N])
{
    // A text that fills its whole field has no terminator of its own, so the copy has room for one
    // more character.
    wchar_t text[N + 1];
    memcpy(text, field, sizeof(field));
    text[N] = L'\0';
    return CWideString(text);
}

} // namespace

CProgressView::CProgressView()
    : m_bar(CProgressBar::LeftToRight), m_paperIds(), m_lastJobId(0), m_inkOrderSupported(0),
      m_jobSeen(false)
{
}

CProgressView::~CProgressView() {}

CWideString CProgressView::Text(UINT id) const
{
    CWideString text;
    text.LoadFromResource(id, m_module);
    return text;
}

int CProgressView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CMonitorView::Initialize(dialog, module, context);
    HINSTANCE pictures = GetMonitorState().GetBitmapModule();

    // Each control is optional: a dialog without it skips the set-up, and the wrapper stays
    // unattached.
    if (HWND item = Item(kHeader)) {
        m_header.Attach(item, 0);
        m_header.SetModule(pictures);
        m_header.SetSize(120, 42);
        m_header.SetBitmap(595);
    }
    if (HWND item = Item(kPrinter)) {
        static const UINT frames[] = {589, 590, 591};
        m_printer.Attach(item, 0);
        m_printer.SetModule(pictures);
        m_printer.SetSize(111, 88);
        m_printer.SetFrames(3, frames);
    }
    if (HWND item = Item(kDocument)) m_document.Bind(item);
    if (HWND item = Item(kBuy)) {
        m_buy.Attach(item);
        m_buy.SetBackColor(RGB(0xFF, 0xCC, 0x00));
        m_buy.SetText(Text(31299));
        m_buy.SetWeight(700);
        m_buy.ApplyFont(nullptr);
    }
    if (HWND item = Item(kBar)) {
        m_bar.Attach(item);
        m_bar.SetBarColor(GetSysColor(COLOR_ACTIVECAPTION), FALSE);
        m_bar.SetBackColor(RGB(0xFF, 0xFF, 0xFF), FALSE);
        m_bar.SetRange(0, 100, FALSE);
        m_bar.SetPos(0, TRUE);
    }
    for (int id : {kDocument, kSheets, kRemaining, kPaper}) {
        if (HWND item = Item(id)) SetWindowTextW(item, L"");
    }

    // The band runs from marker 382 to the bottom of the dialog.
    int top = 0;
    // Without the marker the band cannot be placed, so the result is 0, although the controls
    // above are already set up.
    if (!ItemTop(m_dialog, kBandTop, &top)) return 0;
    RECT window = {};
    GetWindowRect(m_dialog, &window);
    // The height is what remains of the window below the marker, less the bottom frame: a
    // 400-pixel window with top 250 and a frame of 3 gives 147.
    SetBand(top, (window.bottom - window.top) - top - GetSystemMetrics(SM_CYDLGFRAME));
    return 1;
}

void CProgressView::Uninitialize()
{
    m_printer.Stop();
}

int CProgressView::EnableWindow(int flag)
{
    for (int id : kFlagControls) EnableItem(id, flag != 0);
    return CMonitorView::EnableWindow(flag);
}

int CProgressView::ShowWindow(int flag)
{
    for (int id : kFlagControls) {
        // The buy button also needs ink ordering to be supported, so showing the band alone does
        // not bring it up. A later SetInkOrderSupported takes effect at the next ShowWindow.
        if (id == kBuy)
            ShowItem(id, flag != 0 && m_inkOrderSupported);
        else
            ShowItem(id, flag != 0);
    }
    // A hidden band (the detailed form, most of the time) does not animate
    // its printer: the ticks would change nothing on screen.
    m_printer.SetSuspended(flag == 0);
    return CMonitorView::ShowWindow(flag);
}

void CProgressView::GetSize(int* width, int* height)
{
    BandSize(width, height);
}

void CProgressView::Move(int x, int y)
{
    MoveBand(x, y, kMovedControls, static_cast<int>(sizeof(kMovedControls) / sizeof(kMovedControls[0])));
}

void CProgressView::MoveJobButtons(int dx, int dy)
{
    if (!dx && !dy) return;
    for (int id : kJobButtons) MoveItem(id, dx, dy);
}

void CProgressView::DrawItem(int controlId, const DRAWITEMSTRUCT* item)
{
    if (controlId == kBuy && item && m_buy.IsBound()) m_buy.DrawItem(item);
}

void CProgressView::SetWhereToBuyText(const wchar_t* text)
{
    if (!m_buy.IsBound() || !text) return;
    m_buy.SetText(text);
    m_buy.InvalidateWindow(TRUE);
}

bool CProgressView::IsStateControl(int id)
{
    switch (id) {
    case kDocument:
    case kSheets:
    case kRemaining:
    case kPrinter:
    case kBar:
    case kPaper:
    case kStop:
    case kPause:
        return true;
    default:
        return false;
    }
}

int CProgressView::GetControlState(int id) const
{
    if (!IsStateControl(id)) return -1;
    HWND item = Item(id);
    if (!item) return 0;
    // Reads the control's own style bit instead of calling IsWindowVisible, which would also
    // report false while the parent dialog is hidden. Enabled and visible gives 3, enabled but
    // hidden 1. A missing control gives 0, an id outside the set -1.
    return (IsWindowEnabled(item) ? 1 : 0) | ((GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) ? 2 : 0);
}

int CProgressView::SetControlState(int id, int flags)
{
    if (!IsStateControl(id)) return 0;
    // The view's state wins over the flags: 3 on a visible but disabled view shows the control and
    // leaves it disabled.
    SetItem(id, (flags & 1) && m_enabled, (flags & 2) && m_visible);
    return 1;
}

void CProgressView::ShowPauseState(bool paused)
{
    HWND pause = Item(kPause);
    if (!pause) return;
    const UINT captionId = paused ? 1603 : 1602;
    CWideString caption = Text(captionId);
    wchar_t current[256] = {};
    GetWindowTextW(pause, current, 256);
    // The caption serves as the memory of the last state shown. If it already matches, the
    // overlay, the button and the focus are left alone, so repeated records with the same state
    // change nothing.
    if (caption.Compare(current) == 0) return;
    SetWindowTextW(pause, caption);
    if (paused) {
        AnimOverlay overlay = {640, 32, 0, 32, 32, 1};
        m_printer.SetOverlay(&overlay);
    } else {
        m_printer.SetOverlay(nullptr);
    }
    HWND stop = Item(kStop);
    // On a change of state, a disabled pause button beside an enabled stop button is enabled again
    // and given the focus. The :: prefix is needed because the class's own EnableWindow(int) hides
    // the Win32 function.
    if (!IsWindowEnabled(pause) && stop && IsWindowEnabled(stop) && m_enabled) {
        ::EnableWindow(pause, TRUE);
        ::SetFocus(pause);
    }
}

int CProgressView::SetViewStatus(const CPrinterStatus*, const CProgressInfo* progress)
{
    ProgressJobInfo job = {};
    // No data is not an error: the controls keep what they show and the result is still 1.
    if (!progress || progress->GetProgressData(&job, 0) != 1) return 1;
    // The first record only sets the starting id, so it does not count as a change of job below.
    // If the first record is job 7, nothing is enabled; when job 8 follows, stop and pause are.
    if (!m_jobSeen) {
        m_lastJobId = job.dwJobId;
        m_jobSeen = true;
    }

    m_document.SetTextFit(RecordText(job.szDocument));

    CWideString sheets;
    CWideString format = Text(1700);
    // The format comes from a resource, so it is checked against the two ints passed before it
    // reaches Printf. On a mismatch the text stays empty and the control is cleared.
    if (CFormatCheck::Matches(format, "dd"))
        sheets.Printf(format, static_cast<int>(job.dwSheets[0]), static_cast<int>(job.dwSheets[1]));
    if (HWND item = Item(kSheets)) SetWindowTextW(item, sheets);

    // The paper text is rebuilt only when one of the three ids changes, not on every record.
    if (memcmp(job.wPaperId, m_paperIds, sizeof(m_paperIds)) != 0) {
        CWideString paper = Text(1560);
        paper += L" : ";
        paper += RecordText(job.MediaType);
        paper += L"\r\n";
        paper += Text(1500);
        paper += L" : ";
        paper += RecordText(job.PaperSize);
        paper += L"\r\n";
        if (HWND item = Item(kPaper)) {
            CWideString shown;
            CWindowBase edit;
            edit.Bind(item);
            edit.GetText(shown);
            // The text is rewritten only if it differs from what the control shows, which avoids a
            // needless redraw.
            if (!WideStringEquals(shown, paper)) SetWindowTextW(item, paper);
            HideCaret(item);
        }
        memcpy(m_paperIds, job.wPaperId, sizeof(m_paperIds));
    }

    CWideString remaining;
    // The time is blank unless the record says the value was read. From 60 seconds up, whole
    // minutes are shown and the rest is dropped: 150 gives 2 with string 1702, while 45 gives 45
    // with string 1703.
    if (job.bInfo104Read == 1) {
        const DWORD seconds = job.dwInfo104;
        const DWORD minutes = seconds / 60;
        CWideString timeFormat = Text(minutes != 0 ? 1702 : 1703);
        if (CFormatCheck::Matches(timeFormat, "d"))
            remaining.Printf(timeFormat, static_cast<int>(minutes != 0 ? minutes : seconds));
    }
    if (HWND item = Item(kRemaining)) SetWindowTextW(item, remaining);

    const int total = static_cast<int>(job.dwProgress[1]);
    const int current = static_cast<int>(job.dwProgress[0]);
    // A total of zero, or one too large for int and so negative here, shows an empty bar. With a
    // valid total, a negative current value leaves the bar as it was. A record of 3 out of 12 sets
    // the range 0 to 12 and the position 3.
    if (total <= 0) {
        m_bar.SetRange(0, 100, FALSE);
        m_bar.SetPos(0, TRUE);
    } else if (current >= 0) {
        m_bar.SetRange(0, total, FALSE);
        m_bar.SetPos(current, TRUE);
    }

    if (job.dwJobId != m_lastJobId && m_enabled) {
        EnableItem(kStop, true);
        EnableItem(kPause, true);
    }
    m_lastJobId = job.dwJobId;

    // Runs after the new-job step because it looks at whether the pause button is enabled.
    ShowPauseState((job.dwJobStatus & kPausedFlag) != 0);
    return 1;
}
