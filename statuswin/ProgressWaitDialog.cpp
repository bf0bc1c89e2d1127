/*
 * Runs a modal dialog that lasts until the print job's wait is over or fails. Run checks its
 * input, opens a status channel if wanted and enters the loop; OnInitDialog then redirects the
 * meter's notices and starts the status thread. Message handlers finish through End, which
 * releases everything before leaving the loop. Release can run twice, from End and again from
 * RunLoop, so each of its steps checks whether there is still something to undo.
 */
#include "ProgressWaitDialog.h"

#include "ProgressMeter.h"
#include "TraceLog.h"
#include "ZxStatChannel.h"

#include <new>

ProgressWaitDialog::ProgressWaitDialog(UINT templateId, HWND parent, int useStatusChannel)
    : CDialogBase(templateId, parent), m_savedNoticeWindow(nullptr), m_waitType(0), m_meter(nullptr), m_jobId(0),
      m_channel(nullptr), m_useStatusChannel(useStatusChannel), m_forwardWindow(parent), m_noticesTaken(false),
      m_ended(false)
{
}

ProgressWaitDialog::~ProgressWaitDialog()
{
    // Named with its class because a virtual call in a destructor cannot reach a derived override
    // anyway.
    ProgressWaitDialog::CloseStatusChannel();
}

void ProgressWaitDialog::CloseStatusChannel()
{
    CZxApiChannel::Dispose(m_channel);
    m_channel = nullptr;
}

int ProgressWaitDialog::Run(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId)
{
    CTraceLog trace(L"ProgressWaitDialog::Run");
    if (!meter || !printer || !printer[0] || jobId == 0) return 1;
    m_waitType = waitType;
    m_meter = meter;
    m_jobId = jobId;
    // Reset so that the same object can be run again; otherwise End would return at once and the
    // dialog could not close.
    m_ended = false;
    if (m_useStatusChannel != 1) return RunLoop();

    CZxStatChannel* channel = new (std::nothrow) CZxStatChannel(nameKind, printer);
    // m_channel is set only once the channel is open, so the other methods can take a non-null
    // pointer as usable. A channel that fails is disposed of here, and the 1 returned looks the
    // same as End(1).
    if (channel && channel->IsEnable() && channel->OpenStatusChannel() > 0) {
        m_channel = channel;
        return RunLoop();
    }
    trace.Printf(L"status channel not opened\n");
    CZxApiChannel::Dispose(channel);
    return 1;
}

int ProgressWaitDialog::RunLoop()
{
    int result = DoModal();
    // A dialog that could not be made, or that was destroyed from outside,
    // ends without End: its clean-up is still owed.
    Release();
    return result;
}

void ProgressWaitDialog::TakeOverNotices()
{
    // A second takeover would save this dialog as the previous owner, and the real one would be
    // lost.
    if (!m_meter || m_noticesTaken) return;
    LONG_PTR previous = 0;
    m_meter->GetNoticeOption(1, &previous);
    m_savedNoticeWindow = reinterpret_cast<HWND>(previous);
    m_meter->SetNoticeOption(1, reinterpret_cast<LONG_PTR>(m_hWnd));
    m_noticesTaken = true;
}

void ProgressWaitDialog::BringToFront()
{
    // Windows may refuse the foreground change. Making the window topmost and then not topmost
    // lifts it above the others without keeping it there.
    if (!SetForegroundWindow(m_hWnd)) {
        const UINT flags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    }
    ShowWindow(m_hWnd, SW_SHOW);
}

INT_PTR ProgressWaitDialog::OnInitDialog()
{
    CTraceLog trace(L"ProgressWaitDialog::OnInitDialog");
    // Done before asking for the wait reason, so a notice that comes in between already reaches
    // this dialog.
    TakeOverNotices();
    DWORD reason = 0;
    if (m_meter && m_meter->GetWaitReason(&reason)) {
        trace.Printf(L"wait reason = 0x%08X\n", reason);
        // Without a channel there is no status to read; the dialog just waits for the meter's
        // notices.
        if (!m_channel) return TRUE;
        if (m_channel->StartStatusThread(m_hWnd, nullptr, nullptr)) return TRUE;
        trace.Printf(L"status thread not started\n");
    }
    End(1);
    return TRUE;
}

void ProgressWaitDialog::Release()
{
    // The flag is set only when there is a meter, so m_meter needs no check here, but the meter
    // must outlive the run.
    if (m_noticesTaken) {
        m_meter->SetNoticeOption(1, reinterpret_cast<LONG_PTR>(m_savedNoticeWindow));
        m_noticesTaken = false;
    }
    // The thread uses the channel, so it is ended before the channel is deleted.
    if (m_channel) m_channel->EndStatusThread(1);
    CloseStatusChannel();
}

void ProgressWaitDialog::End(int result)
{
    CTraceLog trace(L"ProgressWaitDialog::End");
    if (m_ended) return;
    // Set before the clean-up, so an End that arrives during it returns at once and the first
    // result stands.
    m_ended = true;
    trace.Printf(L"result = %d\n", result);
    Release();
    EndDialogLoop(result);
}

INT_PTR ProgressWaitDialog::OnProgressIFStatus(WPARAM, LPARAM)
{
    End(2);
    return TRUE;
}

INT_PTR ProgressWaitDialog::OnProgressIFWait(WPARAM wParam, LPARAM lParam)
{
    // Posted, not sent, so the dialog ends without waiting for the other window to handle the
    // notice.
    if (m_forwardWindow) PostMessageW(m_forwardWindow, WM_PROGRESSIF_WAIT, wParam, lParam);
    End(1);
    return TRUE;
}

INT_PTR ProgressWaitDialog::OnResultZXStChannel(WPARAM, LPARAM)
{
    End(1);
    return TRUE;
}

INT_PTR ProgressWaitDialog::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The handler's own result is passed on, since for WM_INITDIALOG it decides whether the
        // system sets the default focus. The other cases ignore their handler's result and report
        // the message as handled.
        return OnInitDialog();
    case WM_PROGRESSIF_STATUS:
        OnProgressIFStatus(wParam, lParam);
        return TRUE;
    case WM_PROGRESSIF_WAIT:
        OnProgressIFWait(wParam, lParam);
        return TRUE;
    case WM_RESULT_ZXSTCHANNEL:
        OnResultZXStChannel(wParam, lParam);
        return TRUE;
    case WM_RESULT_ZXSTATUS:
        OnResultZXStatus(wParam, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}
