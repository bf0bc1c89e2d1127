/*
 * Rotates tip texts in a dialog control, driven by a timer on that control. Initialize subclasses
 * the control and fills m_tips with pairs of tip and help string ids; TipTextProc hands WM_TIMER
 * to OnTipTimer, which counts m_countdown down and then moves m_index on. SetViewStatus adds or
 * removes two special tips by the printer's status and moves on when a new job appears. Tip text
 * and help id are both looked up through m_index, so the help matches the current tip.
 */
#include "TipView.h"

#include "MonitorState.h"
#include "PrinterStatus.h"
#include "ProgressInfo.h"
#include "ProgressView.h"
#include "WindowWrappers.h"

namespace {

enum {
    kLine = 216,
    kTipsButton = 317,
    kTipText = 318,
    kIcon = 319,
    kHelpButton = 320,
    kBandTop = 379,
    kBandEnd = 382,
};

const int kMovedControls[] = {kLine, kTipsButton, kTipText, kHelpButton, kIcon};
// These follow the tips switch. The line and the tips button are not among them and stay when the
// tips are off.
const int kTipControls[] = {kTipText, kHelpButton, kIcon};

const int kSpecial1Tip = 2201, kSpecial1Help = 2202;
const int kSpecial2Tip = 2304, kSpecial2Help = 2404;
// Tip ids run from 2300 and help ids from 2400: more tips than that would
// read help texts as tips.
const int kMaxTips = 100;

} // namespace

CTipView::CTipView()
    : m_tipsOn(1), m_collapsedHeight(0), m_previousProc(nullptr), m_timerId(0), m_countdown(TicksPerTip),
      m_index(-1), m_hasSpecial1(false), m_hasSpecial2(false), m_inserted(0), m_lastJobId(0),
      m_firstStatusSeen(false), m_remainingValid(0), m_remainingSeconds(0), m_progressView(nullptr)
{
}

CTipView::~CTipView()
{
    KillTimer();
    HWND text = Item(kTipText);
    // The control may outlive this object, so its own procedure is put back; otherwise its next
    // message would reach a destroyed view. IsWindow covers a control that is already gone.
    if (text && m_previousProc && IsWindow(text)) {
        SetWindowData(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowData(text, GWLP_USERDATA, 0);
    }
}

bool CTipView::StringExists(int id) const
{
    CWideString text;
    return text.LoadFromResource(static_cast<UINT>(id), m_module);
}

int CTipView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CMonitorView::Initialize(dialog, module, context);
    m_userKeyPath = GetMonitorState().GetBaseInfo().GetCurrentUserKey();

    if (HWND icon = Item(kIcon)) {
        // LR_SHARED leaves the icon to the system, so it is not destroyed here.
        if (HANDLE picture = LoadImageW(GetMonitorState().GetBitmapModule(), MAKEINTRESOURCEW(631), IMAGE_ICON, 0,
                                        0, LR_DEFAULTSIZE | LR_SHARED))
            SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(picture), 0);
    }
    HWND text = Item(kTipText);
    // Subclassing twice would save TipTextProc as its own predecessor, and each message would then
    // call itself without end. The object pointer is stored first because TipTextProc reads it
    // with the first message it gets.
    if (text && !m_previousProc) {
        SetWindowData(text, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_previousProc =
            reinterpret_cast<WNDPROC>(SetWindowData(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TipTextProc)));
    }

    // The tip list: the count string counts the special tips too.
    m_tips.RemoveAll();
    m_inserted = 0;
    CWideString countText;
    countText.LoadFromResource(2200, m_module);
    // With a count string of "12" and both special tips present, 10 ordinary tips remain: 2300 to
    // 2309 with help 2400 to 2409. Text that is not a number counts as 0 and leaves the list
    // empty.
    int count = _wtoi(countText);
    if (count < 0) count = 0;
    m_hasSpecial1 = m_hasSpecial2 = false;
    if (count != 0) {
        if (StringExists(kSpecial1Tip) && StringExists(kSpecial1Help)) {
            m_hasSpecial1 = true;
            --count;
        }
        if (StringExists(kSpecial2Tip) && StringExists(kSpecial2Help)) {
            m_hasSpecial2 = true;
            --count;
        }
        if (count > kMaxTips) count = kMaxTips;
        for (int k = 0; k < count; ++k) {
            // A tip without its help text, or the reverse, is skipped, so list positions need not
            // match the ids.
            if (StringExists(2300 + k) && StringExists(2400 + k)) m_tips.Add(2300 + k, 2400 + k);
        }
    }

    int top = 0, bottom = 0, textTop = 0;
    if (!ItemTop(m_dialog, kBandTop, &top) || !ItemTop(m_dialog, kBandEnd, &bottom) || bottom < top) return 0;
    ShowItem(kBandEnd, false);
    SetBand(top, bottom - top);
    // The collapsed height ends where the tip text starts: with the band from 300 to 400 and the
    // text at 325 it is 25. When the text is missing or lies above the band, the full height is
    // used.
    m_collapsedHeight = ItemTop(m_dialog, kTipText, &textTop) && textTop >= top ? textTop - top : bottom - top;

    ChangeNextTip();
    ShowTip();
    m_countdown = TicksPerTip;
    return 1;
}

void CTipView::Uninitialize()
{
    KillTimer();
}

LRESULT CALLBACK CTipView::TipTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CTipView*>(GetWindowData(window, GWLP_USERDATA));
    // Without the object or the saved procedure there is nothing to forward to, so the default
    // handling applies.
    if (!self || !self->m_previousProc) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_TIMER) self->OnTipTimer(wParam);
    return CallPrevWindowProc(self->m_previousProc, window, message, wParam, lParam);
}

void CTipView::StartTimer()
{
    // A non-zero m_timerId means running; repeated calls leave the current period undisturbed.
    if (m_timerId) return;
    if (HWND text = Item(kTipText)) m_timerId = SetTimer(text, TimerId, TimerPeriod, nullptr);
}

void CTipView::KillTimer()
{
    if (!m_timerId) return;
    if (HWND text = Item(kTipText)) ::KillTimer(text, TimerId);
    m_timerId = 0;
}

void CTipView::ShowTip()
{
    if (HWND text = Item(kTipText)) SetWindowTextW(text, GetTipString());
}

int CTipView::EnableWindow(int flag)
{
    EnableItem(kTipsButton, flag != 0);
    // With the tips off, these controls are left as SetTipsOn set them: disabled and hidden.
    if (m_tipsOn)
        for (int id : kTipControls) EnableItem(id, flag != 0);
    // Only an enabled button takes the focus: giving it to a disabled one
    // would also activate a window that is meant to stay hidden.
    if (m_dialog && flag)
        if (HWND button = Item(kTipsButton)) ::SetFocus(button);
    return CMonitorView::EnableWindow(flag);
}

int CTipView::ShowWindow(int flag)
{
    ShowItem(kTipsButton, flag != 0);
    if (m_tipsOn)
        for (int id : kTipControls) ShowItem(id, flag != 0);
    if (flag) {
        StartTimer();
    } else {
        KillTimer();
        // After hiding, the rotation starts over: the next ChangeNextTip goes to the first tip.
        m_index = -1;
    }
    return CMonitorView::ShowWindow(flag);
}

void CTipView::GetSize(int* width, int* height)
{
    BandSize(width, height);
    if (height && !m_tipsOn) *height = m_collapsedHeight;
}

void CTipView::Move(int x, int y)
{
    // The offsets are measured from the old position, so they are taken before the band moves. The
    // progress view's job buttons are shifted by the same distance.
    int dx = x - m_x, dy = y - m_y;
    MoveBand(x, y, kMovedControls, static_cast<int>(sizeof(kMovedControls) / sizeof(kMovedControls[0])));
    if (m_progressView) m_progressView->MoveJobButtons(dx, dy);
}

void CTipView::SetTipsOn(int flag)
{
    flag = flag ? 1 : 0;
    if (flag == m_tipsOn) return;
    m_tipsOn = flag;
    // The switch is combined with the view's own state, so tips turned on in a hidden or disabled
    // view do not appear or become usable early.
    for (int id : kTipControls) SetItem(id, flag && m_enabled, flag && m_visible);
}

void CTipView::ChangeNextTip()
{
    // With three tips the index runs -1, 0, 1, 2, 0. An empty list also gives 0, which
    // GetTipString and GetHelpId reject by their range check.
    if (m_index == -1 || m_index + 1 >= m_tips.GetCount())
        m_index = 0;
    else
        ++m_index;
}

CWideString CTipView::GetTipString() const
{
    CWideString text;
    if (m_index < 0 || m_index >= m_tips.GetCount()) return text;
    text.LoadFromResource(static_cast<UINT>(m_tips.GetAt(m_index).first), m_module);
    return text;
}

// Reads decimal or 0x text: "0x1F" gives 31 and "12ab" gives 12, as decimal reading stops at the
// first other character, but "0x1G" gives 0 because one bad hex digit voids the whole number. Null
// and empty text give 0. The sum is unsigned, so an overlong number wraps around instead of
// overflowing a signed value.
int CTipView::ParseHelpId(const wchar_t* text)
{
    if (!text) return 0;
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        unsigned value = 0;
        for (const wchar_t* p = text + 2; *p; ++p) {
            unsigned digit;
            if (*p >= L'0' && *p <= L'9')
                digit = static_cast<unsigned>(*p - L'0');
            else if (*p >= L'a' && *p <= L'f')
                digit = static_cast<unsigned>(*p - L'a' + 10);
            else if (*p >= L'A' && *p <= L'F')
                digit = static_cast<unsigned>(*p - L'A' + 10);
            else
                return 0;
            value = value * 16 + digit;
        }
        return static_cast<int>(value);
    }
    unsigned value = 0;
    for (const wchar_t* p = text; *p >= L'0' && *p <= L'9'; ++p) value = value * 10 + static_cast<unsigned>(*p - L'0');
    return static_cast<int>(value);
}

int CTipView::GetHelpId() const
{
    // -1 means there is no current tip, while 0 can come from a help text that is not a number.
    if (m_index < 0 || m_index >= m_tips.GetCount()) return -1;
    CWideString text;
    text.LoadFromResource(static_cast<UINT>(m_tips.GetAt(m_index).second), m_module);
    return ParseHelpId(text);
}

void CTipView::RemoveSpecial(int tipId)
{
    int position = m_tips.FindFirst(tipId);
    if (position < 0) return;
    m_tips.RemoveAt(position, 1);
    if (position == m_tips.GetCount() - 1) --m_index;
}

// Bit 1 stands for the first special tip, added at the end, and bit 2 for the second, put in
// front. m_inserted records what was asked for even when the strings do not exist, so the same
// flags again change nothing.
int CTipView::SetSpecialTips(int flags)
{
    if (flags & 1) {
        if (!(m_inserted & 1)) {
            if (m_hasSpecial1) m_tips.Add(kSpecial1Tip, kSpecial1Help);
            m_inserted |= 1;
        }
    } else if (m_inserted & 1) {
        RemoveSpecial(kSpecial1Tip);
        m_inserted &= ~1;
    }
    if (flags & 2) {
        if (!(m_inserted & 2)) {
            if (m_hasSpecial2) {
                // The list is built anew to get the pair in front. FindFirst then meets it before
                // an ordinary tip with the same id 2304, which a long enough list also contains.
                CPairList rebuilt;
                rebuilt.Add(kSpecial2Tip, kSpecial2Help);
                for (int i = 0; i < m_tips.GetCount(); ++i) {
                    PairListEntry pair = m_tips.GetAt(i);
                    rebuilt.Add(pair.first, pair.second);
                }
                m_tips = rebuilt;
            }
            m_inserted |= 2;
        }
    } else if (m_inserted & 2) {
        RemoveSpecial(kSpecial2Tip);
        m_inserted &= ~2;
    }
    return 1;
}

void CTipView::OnTipTimer(UINT_PTR timerId)
{
    // A WM_TIMER already in the queue can still arrive after KillTimer; the cleared m_timerId
    // makes it harmless.
    if (!m_timerId || timerId != TimerId) return;
    if (--m_countdown > 0) return;
    // Near the end of a job the tip stays: a valid remaining value of 14 holds it, 15 lets it
    // change. The countdown restarts either way, so the next check comes a full tip period later.
    if (!(m_remainingValid && m_remainingSeconds <= 14)) {
        ChangeNextTip();
        ShowTip();
    }
    m_countdown = TicksPerTip;
}

int CTipView::SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress)
{
    ProgressJobInfo job = {};
    // Without a valid status and progress data nothing changes, including the remembered job id.
    if (!status || !status->IsValid() || !progress || progress->GetProgressData(&job, 0) != 1) return 1;
    const StatusBuff& record = status->GetRecord();

    // Starting from the current flags keeps the first special tip as it is when neither branch
    // below decides.
    int flags = m_inserted;
    if (record.errorMask == 0 && record.warningMask == 0) {
        flags &= ~1;
    } else {
        const DWORD low = static_cast<DWORD>(record.warningMask);
        const DWORD high = static_cast<DWORD>(record.warningMask >> 32);
        // Tests the lowest bit of each group of four in the low half, and bit 32. A warning mask
        // of 0x10 sets the flag; 0x2, or an error alone, leaves it as it was.
        if ((low & 0x11111111u) || (high & 1u)) flags |= 1;
    }
    const DWORD logo = record.logoCheckResult;
    // Only the lowest and the third byte count: 0x00010000 asks for the second special tip,
    // 0x00000100 does not, and neither does 0xFFFFFFFF.
    if (logo != 0xFFFFFFFFu && ((logo & 0xFF) || ((logo >> 16) & 0xFF)))
        flags |= 2;
    else
        flags &= ~2;

    const int before = m_inserted;
    SetSpecialTips(flags);
    if ((before & 2) != (m_inserted & 2)) {
        // StartTimer does nothing while a timer runs, so it is stopped first to give the new tip a
        // full period. A change of the first special tip alone does not interrupt the rotation.
        KillTimer();
        ChangeNextTip();
        ShowTip();
        m_countdown = TicksPerTip;
        StartTimer();
    }

    // The first status only records its job, so a job already under way does not skip a tip.
    if (m_firstStatusSeen && job.dwJobId != 0 && job.dwJobId != m_lastJobId) {
        ChangeNextTip();
        ShowTip();
        m_countdown = TicksPerTip;
    }

    if (job.bInfo104Read == 1) {
        m_remainingValid = 1;
        m_remainingSeconds = job.dwInfo104;
    } else {
        m_remainingValid = 0;
        m_remainingSeconds = 0;
    }
    // Stored even when 0, so the ids 5, 0, 5 count the second 5 as a new job.
    m_lastJobId = job.dwJobId;
    m_firstStatusSeen = true;
    return 1;
}
