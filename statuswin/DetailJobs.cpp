// CDetail's print-job handlers: job packets and job registration, the
// progress snapshot that follows the meter's current job, the dialogs a
// waiting job needs, and the ink-order and ink-monitor pop-ups.
#include "Detail.h"

#include "CDoubleSidesDlg.h"
#include "CInkSetDlg.h"
#include "CopyDataPacket.h"
#include "DolkWaitDialog.h"
#include "InkMonitor.h"
#include "InkOrder.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "RegistryKey.h"
#include "TraceLog.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Item types of a job packet.
const DWORD kItemJobId = 10;
const DWORD kItemJobOption = 11;
// Longest decimal text an item may hold (characters).
const DWORD kItemChars = 64;

// The machine's IC_JP Initialize that the user's IC_JP key took over last.
const wchar_t kTakenInitialize[] = L"MachineInitialize";

// The double-sided dialog runs at most once in the process.
std::atomic<int> g_doubleSidesRunning{0};

// A wide decimal text of an item as a 32-bit number; false when the item
// holds no digits or the number does not fit.
bool ReadDecimalItem(const CCopyDataPacket& packet, DWORD index, DWORD size, DWORD* value)
{
    if (size == 0 || size > kItemChars * sizeof(wchar_t)) return false;
    wchar_t text[kItemChars + 1] = {};
    if (packet.GetItemData(index, text, size) != 1) return false;
    // The item need not bring its own terminator. An odd byte count is rounded down, so 7 bytes
    // end the text after 3 characters.
    text[size / sizeof(wchar_t)] = L'\0';
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p < L'0' || *p > L'9') return false;
    unsigned long long number = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        number = number * 10 + static_cast<unsigned>(*p - L'0');
        // Checked after each digit, so number never exceeds 0xFFFFFFFF before the next
        // multiplication and the 64-bit value cannot wrap. 4294967295 passes, 4294967296 is
        // refused. Reading stops at the first other character, so "12ab" gives 12, while a leading
        // sign has already been refused above.
        if (number > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<DWORD>(number);
    return true;
}

// Picks the wait reasons for which a dialog result of 2 means that the user stopped the job. 0x1
// is not one of them: after its check, OnProgressIFWait reaches ClearWaitReason whatever the
// result was.
bool IsDialogReason(DWORD reason)
{
    switch (reason) {
    case 0x2: case 0x4: case 0x8: case 0x10: case 0x100: case 0x200: case 0x10000:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns a string literal, which the caller must not free. A code without a row, such as 2, gives
// nullptr, and PopupInkMonitor then skips that ink.
const wchar_t* CDetail::InkColorLetters(unsigned code)
{
    static const struct {
        unsigned code;
        const wchar_t* letters;
    } table[] = {{5, L"Y"}, {1, L"BK"}, {6, L"LC"}, {7, L"LM"}, {4, L"M"}, {3, L"C"}};
    for (const auto& row : table)
        if (row.code == code) return row.letters;
    return nullptr;
}

// ---- Job packets and job registration -------------------------------------

int CDetail::OnCopyData(const COPYDATASTRUCT* data)
{
    // Turns a packet into at most one message to this window. The result is 0 when there is no
    // data or the packet does not load, otherwise 1, even when the packet asks for nothing.
    CTraceLog trace(L"WM_COPYDATA");
    if (!data) return 0;
    CCopyDataPacket packet;
    if (!packet.Load(data->lpData, data->cbData)) return 0;

    bool asksNothing = false;
    const DWORD trailerSize = packet.GetTrailerSize();
    // The size is stated by the packet, so it is held against the bytes received before a buffer
    // of that size is made.
    if (trailerSize > 0 && trailerSize <= data->cbData) {
        std::vector<BYTE> trailer(trailerSize);
        if (packet.GetTrailer(trailer.data(), trailerSize))
            asksNothing = std::memchr(trailer.data(), 8, trailerSize) != nullptr;
    }

    DWORD jobId = 0, option = 0;
    bool haveJob = false, haveOption = false;
    for (DWORD i = 0; i < packet.GetEntryCount(); ++i) {
        DWORD size = 0, type = 0;
        // The first item of a type that reads as a number wins. One that cannot be read leaves its
        // flag false, so a later item of the same type gets its turn.
        if (packet.GetItemInfo(i, &size, &type) != 1) continue;
        if (type == kItemJobId && !haveJob) {
            haveJob = ReadDecimalItem(packet, i, size, &jobId);
        } else if (type == kItemJobOption && !haveOption) {
            haveOption = ReadDecimalItem(packet, i, size, &option);
        }
    }
    if (!haveOption) option = 0;
    trace.Printf(L"JobID : 0x%08x, Option : 0x%08x\n", static_cast<unsigned>(jobId), static_cast<unsigned>(option));

    // Kind 1 sends nothing, 2 sends WM_USERDETAIL, 3 registers the job. Job 12 with option 3 goes
    // out as wParam 3 and lParam 12; a missing job ID or ID 0 falls back to kind 2.
    const int kind = asksNothing ? 1 : (haveJob && jobId != 0) ? 3 : 2;
    trace.Printf(L"Request dialog : %d\n", kind);
    HWND hwnd = GetHandle();
    if (kind == 2)
        SendMessageW(hwnd, WM_USERDETAIL, 0, 0);
    else if (kind == 3)
        SendMessageW(hwnd, WM_USERADDJOB, static_cast<WPARAM>(option), static_cast<LPARAM>(jobId));
    return 1;
}

void CDetail::OnUserAddJob(WPARAM option, LPARAM jobId)
{
    CTraceLog trace(L"WM_USERADDJOB");
    trace.Printf(L"JobID : 0x%08x, Option : 0x%08x\n", static_cast<unsigned>(jobId), static_cast<unsigned>(option));
    m_meter.AddPMJob(static_cast<DWORD>(jobId), static_cast<DWORD>(option));
}

void CDetail::OnNotifyJobInit()
{
    CTraceLog trace(L"CDetail::OnNotifyJobInit");
    // The record starts as zeros, and with dwParam 0 the snapshot keeps its old data. Progress is
    // enabled in both cases, which lifts the SetEnable(0) left by OnProgressIFWait when the user
    // stops a job.
    ProgressJobInfo record = {};
    m_meter.GetJobRecord(&record);
    EnterCriticalSection(&m_lock);
    if (record.dwParam != 0) {
        m_progress.Clear();
        m_progress.SetProgressData(record);
    }
    m_progress.SetEnable(1);
    LeaveCriticalSection(&m_lock);
    m_view.EnableButtons(1);
}

// ---- Progress ---------------------------------------------------------------

void CDetail::OnProgressIFStatus(WPARAM source, LPARAM jobId)
{
    // Refreshes in a fixed order: ProgressTimer brings m_progress up to date, CheckDialogCondition
    // decides whether the window stays, and the view then shows that same snapshot. Both
    // parameters are only traced.
    CTraceLog trace(L"WM_PROGRESSIF_STATUS");
    trace.Printf(L"Enter CDetail::OnProgressIFStatus source = %d, lParam = %#x\n", static_cast<int>(source),
                 static_cast<unsigned>(jobId));
    if (m_meterStopped || m_closing) {
        trace.Printf(L"progress meter thread end or primary thread end:return 0\n");
        return;
    }
    // A wait dialog's message loop can deliver this message while OnProgressIFWait is still at
    // work. It is dropped, and OnProgressIFWait sends a new one once its loop has ended.
    if (m_waitDialogRunning) {
        trace.Printf(L"m_bDispWaitDlg == TRUE\n");
        return;
    }
    // A finished job stays on show until the one-second timer set below has run; a refresh now
    // would replace it too early.
    if (m_progressTimerRunning) {
        trace.Printf(L"m_bUseProgressTimer == TRUE\n");
        return;
    }
    ProgressTimer();

    EnterCriticalSection(&m_lock);
    trace.Printf(L"after EnterCriticalSection in OnProgressIFStatus\n");
    // The result is kept in a local so that Close runs after m_lock has been released.
    const int next = CheckDialogCondition(m_current, &m_progress);
    trace.Printf(L"before LeaveCriticalSection in OnProgressIFStatus\n");
    LeaveCriticalSection(&m_lock);
    if (next == 0) {
        Close();
        return;
    }

    EnterCriticalSection(&m_lock);
    trace.Printf(L"after EnterCriticalSection in OnProgressIFStatus\n");
    m_view.SetViewStatus(m_current, &m_progress);
    const int complete = m_progress.IsComplete();
    trace.Printf(L"before LeaveCriticalSection in OnProgressIFStatus\n");
    LeaveCriticalSection(&m_lock);
    if (complete) {
        m_progressTimer = SetTimer(GetHandle(), kDetailProgressTimer, 1000, nullptr);
        // The flag follows SetTimer's result. Without a timer, a flag of 1 would hold back later
        // status messages for a tick that never comes.
        m_progressTimerRunning = m_progressTimer ? 1 : 0;
    }
    trace.Printf(L"Exit CDetail::OnProgressIFStatus\n");
}

int CDetail::ProgressTimer()
{
    CTraceLog trace(L"CDetail::ProgressTimer");
    const int tankControl = GetMonitorState().GetInkTankViewCtrl();
    ProgressJobInfo record = {};
    const int hasRecord = m_meter.GetJobStatus(&record);

    EnterCriticalSection(&m_lock);
    ProgressJobInfo shown = {};
    m_progress.GetProgressData(&shown, 1);
    const DWORD shownJob = shown.dwJobId;
    const int valid = m_progress.IsValid();
    const int complete = m_progress.IsComplete();
    const int enabled = m_progress.IsEnable();

    // The end of a job takes two passes. With job 5 on show and no record, the first pass marks it
    // complete, and the next finds it complete and clears it. A job disabled by the user's stop is
    // cleared at once, and progress and buttons are turned on again for the next one.
    if (!hasRecord || record.dwParam == 0) {
        bool buttonsOn = false;
        if (valid && !complete && enabled) {
            m_progress.SetComplete();
        } else {
            m_progress.Clear();
            if (!enabled) {
                m_progress.SetEnable(1);
                buttonsOn = true;
            }
        }
        LeaveCriticalSection(&m_lock);
        if (buttonsOn) m_view.EnableButtons(1);
    } else if (valid && !complete && enabled && shownJob != record.dwJobId) {
        // The shown job ended and the next one runs: show it complete first.
        m_progress.SetComplete();
        LeaveCriticalSection(&m_lock);
        trace.Printf(L"InkMonitor Disable Clear 1\n");
        CInkOrder().SetDisableState(m_printerKey, 0);
        // Stored now so that the next pass does not reset the disable state again. With job 7
        // shown and 8 running, this pass completes 7 and stores 8; the next one shows 8 and finds
        // m_lastJobId unchanged.
        m_lastJobId = record.dwJobId;
        m_view.SetInkTankViewCtrl(tankControl);
    } else {
        m_progress.SetProgressData(record);
        // shownJob was read before the new record went in, so it still names the old job. A new
        // job is enabled again in case the one before it was stopped.
        const bool changed = shownJob != record.dwJobId;
        if (changed) m_progress.SetEnable(1);
        LeaveCriticalSection(&m_lock);
        if (changed) {
            m_view.EnableButtons(1);
            m_view.SetInkTankViewCtrl(tankControl);
        }
        // Catches a new job that did not come through the branch above, for instance one that
        // starts after the last was cleared. 0 means that no job has been seen yet.
        if (m_lastJobId != 0 && m_lastJobId != record.dwJobId) {
            trace.Printf(L"InkMonitor Disable Clear 2\n");
            CInkOrder().SetDisableState(m_printerKey, 0);
        }
        m_lastJobId = record.dwJobId;
    }
    // Runs on each pass, whichever branch was taken, and after m_lock is released, since it does
    // registry work and takes the lock itself for a short copy.
    PopupInkMonitor();
    trace.Printf(L"CDetail::ProgressTimer : exit\n");
    return 1;
}

// ---- Wait dialogs -----------------------------------------------------------

void CDetail::OnProgressIFWait(WPARAM wParam, LPARAM lParam)
{
    CTraceLog trace(L"WM_PROGRESSIF_WAIT");
    trace.Printf(L"Enter CDetail::OnProgressIFWait wParam = %d, lParam = %#x\n", static_cast<int>(wParam),
                 static_cast<unsigned>(lParam));
    const DWORD jobId = static_cast<DWORD>(lParam);
    HWND hwnd = GetHandle();
    if (jobId == 0) {
        trace.Printf(L"Exit CDetail::OnProgressIFWait JobID = 0\n");
        return;
    }
    DWORD reason = 0;
    if (m_meter.GetWaitReason(&reason) && reason == QDM_WAIT_REMAINPAPER) return;
    if (m_moving) {
        // Opened once the user lets go of the window.
        m_waitJobId = jobId;
        if (!m_waitTimer) m_waitTimer = SetTimer(hwnd, kDetailWaitTimer, 100, nullptr);
        return;
    }

    // Set before any dialog opens, because OnProgressIFStatus must stay out for as long as one is
    // up.
    m_waitDialogRunning = 1;
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    const int nameKind = m_portOnly ? 0 : 1;
    const wchar_t* name = m_portOnly ? m_portName.GetText() : m_printerName.GetText();

    // A job can wait for several reasons in turn, so the meter is asked again after each one.
    // ClearWaitReason at the end of a pass removes the reason just handled; without it the same
    // one could come up again.
    while (m_meter.GetWaitReason(&reason)) {
        // Paper near its end is shown by the status road, not here.
        if (reason == QDM_WAIT_REMAINPAPER) break;
        int result = 0;
        if (reason == 0x1) {
            trace.Printf(L"*** DOLK check start ***\n");
            CDolkWaitDialog check;
            check.SetOwnerWindow(hwnd);
            result = check.DoModal(m_printerName, GetMonitorState().GetBaseInfo().GetProfileName(), &m_meter);
            trace.Printf(L"*** DOLK check end ***\niResult : %d\n", result);
            // The printer holds the job until it is told to go on: a check
            // that passed, was confirmed, was not due or could not run lets
            // the job go on; only the user's stop keeps it back.
            if (result != DOLKWAIT_CANCELLED && m_remote) m_remote->QueueExCommand();
        } else if (reason == 0x2 || reason == 0x4) {
            int expected = 0;
            if (!g_doubleSidesRunning.compare_exchange_strong(expected, 1)) {
                trace.Printf(L"WaitDialog is running. return 0\n");
                return;
            }
            EnterCriticalSection(&m_lock);
            const int alert = IsAlertStatus(m_current);
            const int real = m_current ? m_current->GetStatusInfo().realStatusNo : -1;
            LeaveCriticalSection(&m_lock);
            if (alert == 1) {
                // Offered again once the printer's error is gone.
                trace.Printf(L"Reserve processing (error status)\n");
                // Both flags are given back and the wait reason stays uncleared, so a later wait
                // request can find it and open the dialog.
                m_waitDialogRunning = 0;
                g_doubleSidesRunning.store(0);
                return;
            }
            m_waitJobId = 0;
            bool hidden = false;
            // The window makes way for the dialog, except with status 20 or 32 outside the
            // progress form: 20 in the pop-up form keeps it, 20 in the progress form hides it. The
            // hidden flag keeps a window that was already invisible from being shown afterwards.
            if (!((real == 20 || real == 32) && m_view.GetDialogType() != JOV_DLGTYPE_PROGRESS) &&
                IsWindowVisible(hwnd)) {
                trace.Printf(L"Main Dialog hides\n");
                ShowWindow(hwnd, SW_HIDE);
                hidden = true;
            }
            trace.Printf(L"*** double side printing dialog start ***\n");
            CDoubleSidesDlg dialog;
            dialog.SetForwardWindow(hwnd);
            result = dialog.Run(reason, &m_meter, nameKind, name, jobId);
            if (hidden) ShowWindow(hwnd, SW_SHOW);
            trace.Printf(L"*** double side printing dialog end ***\n");
            g_doubleSidesRunning.store(0);
        } else if (reason == QDM_WAIT_INKSET) {
            trace.Printf(L"*********CDetail::OnProgressIFWait dwWaitReason = QDM_WAIT_INKSET*********\n");
            m_waitJobId = 0;
            CInkSetDlg dialog;
            dialog.SetForwardWindow(hwnd);
            result = dialog.DoModal(reason, &m_meter, nameKind, name, jobId);
            trace.Printf(L"*******CDetail::OnProgressIFWait After InkSetDlg*******\n");
        }
        if (IsDialogReason(reason) && result == 2) {
            // The user stopped the job: it stays waiting and is not shown.
            EnterCriticalSection(&m_lock);
            // ProgressTimer and OnNotifyJobInit turn this on again for a later job. Leaving the
            // loop here also skips ClearWaitReason, which is what keeps the job waiting.
            m_progress.SetEnable(0);
            LeaveCriticalSection(&m_lock);
            break;
        }
        m_meter.ClearWaitReason(reason);
    }
    trace.Printf(L"CDetail::OnProgressIFWait: wait flag clear\n");
    // Has to come before the message below: SendMessageW runs OnProgressIFStatus at once, and with
    // the flag still 1 it would return without a refresh.
    m_waitDialogRunning = 0;
    trace.Printf(L"CDetail::OnProgressIFWait Enter SendMessage = WM_PROGRESSIF_STATUS\n");
    SendMessageW(hwnd, WM_PROGRESSIF_STATUS, 2, 0);
    trace.Printf(L"CDetail::OnProgressIFWait Exit SendMessage = WM_PROGRESSIF_STATUS\n");
    trace.Printf(L"Exit CDetail::OnProgressIFWait\n");
}

// ---- Pop-ups ----------------------------------------------------------------

void CDetail::PopupInkOrder()
{
    CTraceLog trace(L"CDetail::PopupInkOrder");
    CInkOrder order;
    if (order.IsEnablePopup() != 1) {
        trace.Printf(L"EnablePopup is 0\n");
        return;
    }
    EnterCriticalSection(&m_lock);
    const bool haveStatus = m_current != nullptr;
    StatusBuff record = haveStatus ? m_current->GetRecord() : StatusBuff();
    LeaveCriticalSection(&m_lock);
    if (!haveStatus) return;

    // Up to 10 inks count for the lowest level, but only the first 8 are compared with a stored
    // level to find a rise.
    const int inks = record.inkCount < 10 ? record.inkCount : 10;
    const int kept = inks < 8 ? inks : 8;
    if (inks == 0) return;
    bool rise = false;
    DWORD lowest = 0xFFFFFFFF;
    const CInkOrder::InkLevels last = order.ReadInkOrderLast(m_printerKey, kept);
    for (int i = 0; i < inks; ++i) {
        const DWORD level = record.inkRemain[i];
        if (level < lowest) lowest = level;
        if (i < kept && level > last.level[i]) rise = true;
    }
    // A rise is a new cartridge: the pop-up starts over from its level.
    if (rise) order.SetInkOrderLevel(m_printerKey, lowest);
    // Read after the possible reset above, so the new level counts at once. If levels 40 and 60
    // become 100 and 55, the first has risen and 55 is stored; 55 is not below 55, so no pop-up
    // comes. At 54 it would, with the border level for 54.
    const DWORD orderLevel = order.GetInkOrderLevel(m_printerKey);
    bool call = false;
    DWORD level = 0;
    if (lowest == 0) {
        call = true;
    } else if (lowest < orderLevel) {
        call = true;
        level = order.GetBorderLevel(lowest);
    }
    if (call && order.GetDisableState(m_printerKey) != 1 && order.CheckPopupState(m_printerKey) != 1)
        order.CallInkOrder(record, level);
    // Each ink's level as the last one seen (what is stored already is not
    // written again).
    order.StoreInkOrderLast(m_printerKey, last, record.inkRemain);
}

void CDetail::PopupInkMonitor()
{
    CTraceLog trace(L"CDetail::PopupInkMonitor");
    const CWideString driver = GetMonitorState().GetBaseInfo().GetDriverName();
    if (driver.IsEmpty() || m_printerKey.IsEmpty()) return;

    CWideString userPath = m_printerKey;
    userPath += L"\\IC_JP";
    CRegistryKey user;
    user.Create(HKEY_CURRENT_USER, userPath, nullptr, KEY_ALL_ACCESS);
    if (!user.IsOpen()) return;

    // The driver's switches are read only: a user's window never writes
    // the machine's key. Its Initialize is taken over when the user's key
    // has none and again whenever it differs from the one taken over last
    // (kept in the user's key), so a later reset by the driver reaches
    // every user while the bookkeeping is not wiped at every refresh.
    CWideString machinePath = L"software\\KAVRI\\";
    machinePath += driver;
    machinePath += L" IC_JP";
    CRegistryKey machine(HKEY_LOCAL_MACHINE, machinePath, 0, KEY_READ);
    if (machine.IsOpen()) {
        const DWORD machineReset = machine.GetDword(L"Initialize", 0);
        // A size of 0 means that the value is missing. With the machine's Initialize at 1 and an
        // empty user key, both values become 1, and the wipe below runs and sets Initialize to 0.
        // At the next refresh 1 equals 1, so the ink records stay.
        const bool taken = user.GetValueSize(kTakenInitialize) != 0 && user.GetValueSize(L"Initialize") != 0;
        if (!taken || user.GetDword(kTakenInitialize, 0) != machineReset) {
            user.SetDword(L"Initialize", machineReset);
            user.SetDword(kTakenInitialize, machineReset);
        }
        // Copied at each refresh, so a Disable set in the user's key alone lasts only while the
        // machine's key cannot be opened.
        user.SetDword(L"Disable", machine.GetDword(L"Disable", 0));
    }
    if (user.GetDword(L"Initialize", 0) != 0) {
        for (;;) {
            // Index 0 each time, because the remaining subkeys move down after a deletion. A
            // failed deletion ends the loop, which would otherwise meet the same subkey forever.
            CWideString first = user.EnumSubKey(0);
            if (first.IsEmpty() || !user.DeleteSubKeyTree(first)) break;
        }
        user.SetDword(L"Initialize", 0);
    }
    const DWORD disable = user.GetDword(L"Disable", 0);
    trace.Printf(L"InkMonitorPopup Disable    = %d\n", static_cast<int>(disable));
    if (disable == 1) return;

    EnterCriticalSection(&m_lock);
    const bool haveStatus = m_current != nullptr;
    StatusBuff record = haveStatus ? m_current->GetRecord() : StatusBuff();
    LeaveCriticalSection(&m_lock);
    if (!haveStatus) {
        trace.Printf(L"Don't Get Status\n");
        return;
    }

    // The count comes from the monitor state, not from the record, and is limited to the size of
    // known.
    int inks = GetMonitorState().GetInkColorNum();
    if (inks > 10) inks = 10;
    if (inks < 0) inks = 0;
    bool known[10] = {};
    for (int i = 0; i < inks; ++i) {
        // An ink whose colour the table does not know is left out; the
        // others are still kept.
        const wchar_t* letters = InkColorLetters(record.inkCode[i]);
        if (!letters) continue;
        known[i] = true;
        wchar_t tail[32];
        _snwprintf(tail, 32, L"\\PopupInk%.2d", i);
        CWideString inkPath = userPath;
        inkPath += tail;
        CRegistryKey ink;
        ink.Create(HKEY_CURRENT_USER, inkPath, nullptr, KEY_ALL_ACCESS);
        if (!ink.IsOpen()) continue;
        // A key made just now has no colour yet, so it gets its start values here, as does one
        // whose place now holds another colour.
        if (ink.GetString(L"Color", L"") != CWideString(letters)) {
            ink.SetDword(L"Popup", 0);
            ink.SetDword(L"InkRemain", 100);
            ink.SetDword(L"IsPopup", 0);
            ink.SetString(L"Color", letters);
        }
        const DWORD level = record.inkRemain[i];
        if (level < 253) {
            // The old level must be compared before it is overwritten. Going from 20 to 90 means a
            // renewed ink, so Popup goes back to 0; going from 90 to 20 leaves it alone.
            if (ink.GetDword(L"InkRemain", 100) < level) ink.SetDword(L"Popup", 0);
            ink.SetDword(L"InkRemain", level);
        }
    }
    trace.Printf(L"InkStatus Write Registry Complete\n");

    const CWideString& printer = m_printerName;
    CInkMonitor monitor;
    if (record.errorCode == 5) {
        for (int i = 0; i < inks; ++i)
            if (known[i] && record.inkRemain[i] == 0)
                monitor.InkMonitorExec(printer, driver, m_portName, m_modelId, L"E", i);
    }
    const int warnings = record.warningCount < 30 ? record.warningCount : 30;
    for (int w = 0; w < warnings; ++w) {
        // Codes from 0x10 on name an ink: 0x12 is ink 2. A smaller one such as 0x05 gives -11 and
        // fails the range test, as does one beyond the ink count.
        const int i = static_cast<int>(record.warningCode[w]) - 0x10;
        if (i >= 0 && i < inks && known[i]) monitor.InkMonitorExec(printer, driver, m_portName, m_modelId, L"L", i);
    }
}
