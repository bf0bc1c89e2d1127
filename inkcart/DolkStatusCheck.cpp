/*
 * Reads the printer's status once on a channel thread, decodes it and derives the logo error flags
 * of the eight slots. CheckPrnStatus prepares the channel and lets OnInitDialog open it and start
 * the thread, either inside a dialog or directly; the reply reaches OnResultZXStatus as a window
 * message or through ChannelCallback. The decoded status stays in m_status after the run, where
 * the getters read it. Handlers set m_result before EndCheck, which stops the thread and releases
 * the waiting caller.
 */
#include "DolkStatusCheck.h"

#include "DolkWrDlg.h"
#include "PrinterStatus.h"
#include "TraceLog.h"
#include "ZxCallGroup.h"
#include "ZxStatChannel.h"

#include <cstring>
#include <new>

#ifndef WM_ZXCMD_REPLY
// Defined only if the headers above did not do so; DialogProc needs it.
#define WM_ZXCMD_REPLY (WM_USER + 20)
#endif

namespace {
const int kSlots = 8;
const int kFlagBytes = kSlots * static_cast<int>(sizeof(int32_t));
const int kMinStatusReply = 10; // a reply of this size or less holds no status
const DWORD kWatchStepMs = 100;  // how often the wait for the status thread looks for a give-up
} // namespace

DolkStatusCheck::DolkStatusCheck(HWND parent)
    : CDialogBase(kCartridgeCheckDialog, parent), m_logoFlagsValid(0), m_mode(0), m_state(0), m_status(nullptr),
      m_result(0), m_finished(0), m_channel(nullptr), m_rcByte(-1), m_windowFlag(1), m_loopEnded(false)
{
    memset(m_logoErrors, 0, sizeof(m_logoErrors));
}

DolkStatusCheck::~DolkStatusCheck()
{
    // The channel goes first, because its thread can still be delivering a status that replaces
    // m_status.
    CZxApiChannel::Dispose(m_channel);
    m_channel = nullptr;
    CStatusInfo::DeleteStatusObject(m_status);
    m_status = nullptr;
}

// Returns DOLK_OK also when the status holds no logo result; the flags are then all 0. Mode 1
// limits the comparison to the slots of the RC code, any other mode takes all eight.
int DolkStatusCheck::CheckPrnStatus(const wchar_t* printerName, int mode)
{
    CTraceLog trace(L"DolkStatusCheck::CheckPrnStatus");
    trace.Printf(L"PrinterName = %s\n", printerName ? printerName : L"");
    m_result = DOLK_OK;
    m_printerName = printerName ? printerName : L"";
    m_mode = mode;
    if (Initialize() != 0)
        return m_result;

    if (m_windowFlag == 1) {
        // Cleared so that IsBound after the loop shows whether a window was made in this run.
        Bind(nullptr);
        m_loopEnded = false;
        const int exitCode = DoModal();
        const bool windowMade = IsBound();
        Bind(nullptr); // the window is gone once the loop has ended
        if (windowMade) {
            if (exitCode != 1 && exitCode != 2)
                m_result = DOLK_ERR_DIALOG;
            return m_result;
        }
        trace.Printf(L"Faild to create window\n");
        // Remembered, so the next run goes straight to the windowless way.
        m_windowFlag = 0;
    } else {
        trace.Printf(L"Not create window\n");
    }

    if (OnInitDialog() == 1) {
        HANDLE thread = nullptr;
        m_channel->IsCallbackMode(&thread);
        trace.Printf(L"Before WaitObject\n");
        // The status thread's read is bounded; when the work this check
        // runs for is given up meanwhile, the read is given up with it and
        // the thread is stopped here.
        while (thread && WaitForSingleObject(thread, kWatchStepMs) == WAIT_TIMEOUT) {
            // Unlike the chip check, this asks for the current group at every step and holds no
            // reference, and it sets no time limit of its own.
            if (!CZxCallGroup::CurrentIsAbandoned())
                continue;
            trace.Printf(L"the check was given up\n");
            m_channel->EndStatusThread(1);
            // A status that arrived before the thread stopped keeps its result.
            if (!m_finished) {
                m_finished = 1;
                m_result = DOLK_ERR_STATUS;
            }
            break;
        }
        trace.Printf(L"After WaitObject\n");
    }
    return m_result;
}

// Decodes a status the caller already holds, without a channel, and leaves m_result and the logo
// flags alone. Bit 15 of the connection mode is passed on as 0 or 1: 0x8000 gives 1, 0x0001 gives
// 0. The former status object is deleted, so pointers to it end here.
int DolkStatusCheck::CheckPrnStatus2(DWORD channel, int connectionMode, const BYTE* reply, int length)
{
    CStatusInfo::DeleteStatusObject(m_status);
    m_status = m_decoder.CreateStatusObject(channel, reply, length, 0, (connectionMode >> 15) & 1, 0);
    return m_status ? DOLK_OK : DOLK_ERR_STATUS;
}

int DolkStatusCheck::Initialize()
{
    CTraceLog trace(L"DolkStatusCheck::Initialize");
    if (m_printerName.IsEmpty()) {
        m_result = DOLK_ERR_NO_PRINTER;
        return m_result;
    }
    trace.Printf(L"Printer = %s\n", m_printerName.GetText());
    if (!m_channel) {
        m_channel = new (std::nothrow) CZxStatChannel(1, m_printerName);
        if (!m_channel) {
            m_result = DOLK_ERR_NO_MEMORY;
            return m_result;
        }
    }
    if (!m_channel->IsEnable()) {
        trace.Printf(L"Zxapi disabled\n");
        m_result = DOLK_ERR_DISABLED;
        return m_result;
    }
    return 0;
}

// Returns 1 when the thread runs, else 0 with the reason in m_result. The channel must be open
// before the thread reads from it.
int DolkStatusCheck::OnInitDialog()
{
    CTraceLog trace(L"DolkStatusCheck::OnInitDialog()");
    m_finished = 0;
    if (m_channel->OpenStatusChannel() <= 0) {
        m_result = DOLK_ERR_CHANNEL;
        return 0;
    }
    if (!m_channel->StartStatusThread(m_hWnd, &DolkStatusCheck::ChannelCallback, this)) {
        m_result = DOLK_ERR_STATUS;
        return 0;
    }
    return 1;
}

void DolkStatusCheck::OnResultZXStatus(WPARAM wParam)
{
    CTraceLog trace(L"DolkStatusCheck::OnResultZXStatus");
    trace.Printf(L"Enter DolkStatusCheck::OnResultZXStatus\n");
    if (m_finished) {
        EndCheck(1);
        return;
    }
    if (m_state != 0)
        return;
    // The casts bring back the sign that the unsigned WPARAM hides, so a failure code such as -1
    // is caught.
    if (static_cast<int>(static_cast<INT_PTR>(wParam)) <= 0) {
        m_result = DOLK_ERR_STATUS;
        EndCheck(1);
        return;
    }
    const BYTE* reply = nullptr;
    const int size = m_channel->GetStatusBuffer(&reply);
    // A reply of 10 bytes is refused, one of 11 goes on to the decoder.
    if (!reply || size <= kMinStatusReply) {
        m_result = DOLK_ERR_STATUS;
        EndCheck(1);
        return;
    }
    m_state = 2;
    CStatusInfo::DeleteStatusObject(m_status);
    m_status = m_decoder.CreateStatusObject(m_channel->GetSelectedChannel(), reply, size, 0,
                                            (m_channel->GetSelectedMode() >> 15) & 1, 0);
    // The flags are laid out for eight slots, so a status with another ink count cannot be used.
    if (!m_status || !m_status->IsValid() || m_status->GetRecord().inkCount != kSlots) {
        m_result = DOLK_ERR_STATUS;
        EndCheck(1);
        return;
    }
    const uint32_t logo = m_status->GetRecord().logoCheckResult;
    // All ones means the status has no logo result. The check still succeeds, and m_logoFlagsValid
    // is not set.
    if (logo == 0xFFFFFFFFu) {
        EndCheck(1);
        return;
    }
    m_logoFlagsValid = 1;
    if (m_mode == 1) {
        uint32_t rc = m_status->GetRecord().rcCode;
        if (rc == 0xFFFFFFFFu) {
            EndCheck(1);
            trace.Printf(L"Exit DolkWrDlg::OnResultZXStatus\n");
            return;
        }
        // An RC code of 0 stands for all slots; otherwise the low byte counts, so 0x1F3 becomes
        // 0xF3.
        if (rc == 0)
            rc = 0xFF;
        m_rcByte = static_cast<int>(rc & 0xFF);
        DolkWrDlg::CheckLOGOflagErr(logo, static_cast<uint32_t>(m_rcByte), m_logoErrors, kFlagBytes);
    } else {
        DolkWrDlg::CheckLOGOflagErr(logo, 0xFF, m_logoErrors, kFlagBytes);
    }
    EndCheck(1);
    trace.Printf(L"Exit DolkWrDlg::OnResultZXStatus\n");
}

void DolkStatusCheck::OnResultZXStChannel()
{
    CTraceLog trace(L"DolkStatusCheck::OnResultZXStChannel");
    m_result = DOLK_ERR_CHANNEL;
    EndCheck(1);
}

// Can be reached again by a late status: m_finished is already set then, and m_loopEnded keeps the
// dialog loop from being ended twice. Without a window only the thread is stopped.
void DolkStatusCheck::EndCheck(int exitCode)
{
    if (m_finished == 0)
        m_finished = 1;
    // On the status thread itself (callback mode) the thread is not joined.
    if (m_channel)
        m_channel->EndStatusThread(1);
    if (m_hWnd && !m_loopEnded) {
        m_loopEnded = true;
        EndDialogLoop(exitCode);
    }
}

// One guard for the three getters below. Without a valid status they return all ones, which as an
// int is -1, the value the chip check takes for a missing RC code.
uint32_t DolkStatusCheck::RecordWord(uint32_t StatusBuff::*field) const
{
    if (!m_status || !m_status->IsValid())
        return 0xFFFFFFFFu;
    return m_status->GetRecord().*field;
}

int DolkStatusCheck::GetRCCode() const { return static_cast<int>(RecordWord(&StatusBuff::rcCode)); }
int DolkStatusCheck::GetLogoResult() const { return static_cast<int>(RecordWord(&StatusBuff::logoCheckResult)); }
int DolkStatusCheck::GetGenuineResult() const { return static_cast<int>(RecordWord(&StatusBuff::field29Value)); }

void DolkStatusCheck::GetLogoErrorFlags(int32_t* buffer, int size) const
{
    // Copies only for a size of exactly 32; otherwise the buffer keeps what it had.
    if (buffer && size == kFlagBytes)
        memcpy(buffer, m_logoErrors, sizeof(m_logoErrors));
}

INT_PTR DolkStatusCheck::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // The thread may not have started, so no message would come to end the loop.
        if (OnInitDialog() == 0)
            EndCheck(1);
        return 1;
    case WM_ZXCMD_REPLY:
        return 1;
    case WM_RESULT_ZXSTCHANNEL:
        OnResultZXStChannel();
        return 1;
    case WM_RESULT_ZXSTATUS:
        OnResultZXStatus(wParam);
        return 1;
    default:
        return 0;
    }
}

// The windowless counterpart of DialogProc: the same two handlers, reached through the callback.
int DolkStatusCheck::OnChannelMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_RESULT_ZXSTCHANNEL:
        OnResultZXStChannel();
        return 1;
    case WM_RESULT_ZXSTATUS:
        OnResultZXStatus(wParam);
        return 1;
    default:
        return 0;
    }
}

// The context is the object passed to StartStatusThread, so it must live until that thread has
// ended.
void CALLBACK DolkStatusCheck::ChannelCallback(void* context, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (context)
        static_cast<DolkStatusCheck*>(context)->OnChannelMessage(message, wParam, lParam);
}
