/*
 * Collects the chip records of a printer's cartridges one request at a time and turns them into
 * per-slot error flags. CheckComInkStatus runs the status check first, because its RC code selects
 * the slots, then prepares the channel; OnInitDialog starts the worker and sends the first
 * request. From there the replies drive the work: OnResultCmdSendRev stores a record, clears that
 * slot's bit in m_pendingMask and sends the next request, until no bit is left and the logo texts
 * are judged. Whoever ends the check must set m_result before calling EndCheck, since the waiting
 * caller returns that value.
 */
#include "DolkIIStatusCheck.h"

#include "DolkInfoEntry.h"
#include "GenuineProof.h"
#include "InkInfoDlg.h"
#include "TraceLog.h"
#include "ZxCallGroup.h"
#include "ZxCmdChnl.h"
#include "ZxStatChannel.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

const int kSlots = 8;
// 8 slots of 4 bytes give 32, the exact size GetLogoErrorFlags asks for.
const int kFlagBytes = kSlots * static_cast<int>(sizeof(int32_t));
const DWORD kCommandChannel = 0x4;            // chosen when the printer offers it
const DWORD kLocalCommandChannel = 0x10000005; // otherwise
const WORD kModeNetwork = 0x8000;
const DWORD kWorkerPeriodMs = 500;
const DWORD kFirstRequestDelayMs = 800;
const DWORD kRetryDelayMs = 1500;
// Counts the first request too: the third unreadable reply for the same slot ends the check.
const int kMaxRequests = 3;
// A reply (or its failure) comes within the worker's pause, the send and
// the receive time-outs; a check that hears nothing for this long (a
// printer that stopped answering, a channel the worker cannot open again)
// ends with -65.
const DWORD kReplyLimitMs = 15000;
const DWORD kWatchStepMs = 250;
const UINT_PTR kWatchTimer = 1;

// The cartridge table: {bit mask, record index, request parameter}, ended by
// a row whose mask is -1.
struct CartridgeSlot {
    int mask;
    int recordIndex;
    int requestParameter;
};
// Keep mask equal to 1 << recordIndex. The reply handler clears the pending bit by record index,
// so a row breaking this would stay pending and be asked again and again.
const CartridgeSlot kCartridgeTable[] = {
    {1 << 0, 0, 0}, {1 << 1, 1, 1}, {1 << 2, 2, 2}, {1 << 3, 3, 3},
    {1 << 4, 4, 4}, {1 << 5, 5, 5}, {1 << 6, 6, 6}, {1 << 7, 7, 7},
    {-1, -1, -1},
};

// Numbers the keys upwards from 0 until one cannot be read. On false the name is left untouched,
// so the caller can pass the same string to a second search.
bool FindCartridgeName(const wchar_t* infoFile, const wchar_t* keyFormat, const InkInfoRecord& record,
                       CWideString& name)
{
    for (int n = 0;; ++n) {
        DolkInfoEntry entry;
        entry.Clear();
        wchar_t key[16];
        _snwprintf(key, 16, keyFormat, n);
        // _snwprintf writes no terminator when the text fills the buffer.
        key[15] = 0;
        if (!CInkInfoDlg::GetInfoFileDOLKData(infoFile, key, entry))
            return false;
        if (entry.IC1 == record.IC1 && entry.IC2 == record.IC2) {
            name = entry.name;
            return true;
        }
    }
    return false;
}

} // namespace

DolkIIStatusCheck::DolkIIStatusCheck(const wchar_t* infoFile, HWND parent)
    : CDialogBase(kCartridgeCheckDialog, parent), m_compared(0), m_infoFile(infoFile ? infoFile : L""),
      m_statusCheck(parent), m_useRC(0), m_allowMissingRC(0), m_requestState(0), m_result(0), m_finished(0),
      m_channel(nullptr), m_rcCode(-1), m_currentSlot(0), m_pendingMask(-1), m_requestCount(0), m_windowFlag(1), m_loopEnded(false), m_lastProgress(0),
      m_calls(CZxCallGroup::Current())
{
    // The group is chosen once, at construction, and this reference keeps it alive until the
    // destructor, where it is released after the worker that pauses on it has gone.
    if (m_calls)
        m_calls->AddRef();
    memset(m_logoErrors, 0, sizeof(m_logoErrors));
    memset(m_parseResults, 0, sizeof(m_parseResults));
    for (InkInfoRecord& record : m_records)
        record.Reset();
}

DolkIIStatusCheck::~DolkIIStatusCheck()
{
    // The worker is stopped (a receive in progress cancelled) before the
    // channel under it is closed.
    CZxApiChannel::Dispose(m_channel);
    m_channel = nullptr;
    if (m_calls)
        m_calls->Release();
}

int DolkIIStatusCheck::CheckComInkStatus(const wchar_t* printerName, int useRC, int allowMissingRC)
{
    CTraceLog trace(L"DolkIIStatusCheck::CheckComInkStatus");
    trace.Printf(L"PrinterName = %s\n", printerName ? printerName : L"");
    m_result = DOLK_OK;
    m_printerName = printerName ? printerName : L"";
    m_useRC = useRC;
    m_allowMissingRC = allowMissingRC;
    m_compared = 0;
    if (m_windowFlag == 0)
        m_statusCheck.SetWindowMode(0);

    // Must come first: OnInitDialog takes the RC code from the status read here. A failure ends
    // the run before any chip is asked.
    m_result = m_statusCheck.CheckPrnStatus(printerName, useRC);
    if (m_result != DOLK_OK)
        return m_result;
    if (Initialize() != 0)
        return m_result;

    if (m_windowFlag == 1) {
        // Unbinding first makes IsBound after the loop tell whether this run got a window. Only a
        // window that could not be created falls through to the windowless way; a dialog that ran
        // returns here.
        Bind(nullptr);
        m_loopEnded = false;
        const int exitCode = DoModal();
        const bool windowMade = IsBound();
        Bind(nullptr);
        if (windowMade) {
            if (exitCode != 1 && exitCode != 2)
                m_result = DOLK_ERR_DIALOG;
            return m_result;
        }
        trace.Printf(L"Failed to create window\n");
        // Stays 0 afterwards, so later runs of this object skip the attempt unless SetWindowMode
        // sets it again.
        m_windowFlag = 0;
    } else {
        trace.Printf(L"Not create window\n");
    }

    if (OnInitDialog() == 1) {
        HANDLE thread = nullptr;
        m_channel->IsCallbackMode(&thread);
        trace.Printf(L"Before WaitObject\n");
        if (thread) {
            // The worker ends by itself once the check is finished; until then each step looks for
            // a give-up or an overdue reply.
            while (WaitForSingleObject(thread, kWatchStepMs) == WAIT_TIMEOUT) {
                const bool givenUp = m_calls && m_calls->IsAbandoned();
                if (!givenUp && !ReplyOverdue())
                    continue;
                if (givenUp)
                    trace.Printf(L"the check was given up\n");
                else
                    trace.Printf(L"no reply within %u ms\n", static_cast<unsigned>(kReplyLimitMs));
                // Stops the worker (a call waiting for the printer is given
                // up); a reply that ended the check meanwhile keeps its result.
                m_channel->EndBlockingThread(1);
                if (!m_finished) {
                    m_finished = 1;
                    m_result = DOLK_ERR_COMMAND;
                }
                break;
            }
        }
        trace.Printf(L"After WaitObject\n");
    }
    return m_result;
}

// Returns 0 when the channel can be opened, else the error it also leaves in m_result. The channel
// object is created once and kept until the destructor.
int DolkIIStatusCheck::Initialize()
{
    CTraceLog trace(L"DolkIIStatusCheck::Initialize");
    if (m_printerName.IsEmpty()) {
        m_result = DOLK_ERR_NO_PRINTER;
        return m_result;
    }
    trace.Printf(L"Printer = %s\n", m_printerName.GetText());
    if (!m_channel) {
        m_channel = new (std::nothrow) CZxCmdChnl(1, m_printerName, kCommandChannel);
        if (!m_channel) {
            m_result = DOLK_ERR_NO_MEMORY;
            return m_result;
        }
    }
    if (!m_channel->IsEnable()) {
        m_result = DOLK_ERR_DISABLED;
        return m_result;
    }
    if (m_channel->IsChannelSelected() && m_channel->GetSelectedChannel() != 0)
        return 0;
    // The fallback must be selected, share a bit with the wanted channel and not be in network
    // mode: a mode of 0x8001 has bit 0x8000 set and is refused.
    if (m_channel->SelectChannel(kLocalCommandChannel, 3) != 1 ||
        (m_channel->GetSelectedChannel() & kLocalCommandChannel) == 0 ||
        (m_channel->GetSelectedMode() & kModeNetwork) != 0) {
        m_result = DOLK_ERR_CHANNEL;
        return m_result;
    }
    return 0;
}

// Returns 1 when the first request is out, or 0 with the reason in m_result. Failures after the
// worker has started call EndCheck here, so that it does not run on.
int DolkIIStatusCheck::OnInitDialog()
{
    CTraceLog trace(L"DolkIIStatusCheck::OnInitDialog()");
    m_finished = 0;
    if (m_channel->OpenChannel() <= 0) {
        m_result = DOLK_ERR_CHANNEL;
        return 0;
    }
    if (m_channel->GetSelectedChannel() == kCommandChannel && m_channel->CheckPrintServer() != 1) {
        m_result = DOLK_ERR_CHANNEL;
        return 0;
    }
    // A slot that is not asked in this run keeps parse result 0 and is passed over when the texts
    // are judged.
    memset(m_parseResults, 0, sizeof(m_parseResults));
    memset(m_logoErrors, 0, sizeof(m_logoErrors));
    for (InkInfoRecord& record : m_records)
        record.Reset();

    if (!m_channel->StartBlockingThread(m_hWnd, kWorkerPeriodMs, &DolkIIStatusCheck::ChannelCallback, this)) {
        m_result = DOLK_ERR_COMMAND;
        return 0;
    }
    CZxCallGroup::Pause(m_calls, kFirstRequestDelayMs);

    if (m_useRC == 1) {
        m_rcCode = m_statusCheck.GetRCCode();
        if (m_rcCode == -1) {
            if (m_allowMissingRC == 0) {
                m_result = DOLK_ERR_NO_SLOT;
                EndCheck(1);
                return 0;
            }
            m_rcCode = 0;
        }
        // An RC code of 0 selects all eight slots. Otherwise its bits do: 0x0D asks slots 0, 2 and
        // 3.
        m_pendingMask = m_rcCode == 0 ? 0xFF : m_rcCode;
    } else {
        m_rcCode = 0;
        m_pendingMask = 0xFF;
    }

    const int row = FirstPendingRow();
    // Happens when the RC code has bits only above the table, such as 0x100.
    if (row < 0) {
        m_result = DOLK_ERR_NO_SLOT;
        EndCheck(1);
        return 0;
    }
    // Set before sending, because the reply may arrive on the worker before RequestRow returns,
    // and a reply in another state is dropped.
    m_requestState = 1;
    if (RequestRow(row) == 0) {
        m_requestState = 0;
        m_result = DOLK_ERR_COMMAND;
        // The worker started above is stopped here, not left running.
        EndCheck(1);
        return 0;
    }
    return 1;
}

bool DolkIIStatusCheck::ReplyOverdue() const
{
    // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x00000100
    // it gives 0x200, that is 512 ms.
    return GetTickCount() - m_lastProgress.load() >= kReplyLimitMs;
}

// Searches from the top each time, so slots are asked in ascending order: mask 0x0C gives row 2,
// and 0x08 then gives row 3.
int DolkIIStatusCheck::FirstPendingRow() const
{
    for (int row = 0; kCartridgeTable[row].mask != -1; ++row) {
        if (kCartridgeTable[row].mask & m_pendingMask)
            return row;
    }
    return -1;
}

int DolkIIStatusCheck::RequestRow(int row)
{
    // The slot is noted before the request goes out, since the reply handler files the record
    // under m_currentSlot.
    m_currentSlot = kCartridgeTable[row].recordIndex;
    ++m_requestCount;
    m_lastProgress = GetTickCount();
    return m_channel->RequestChipInfo(CZxCmdChnl::kChipInfoKind, kCartridgeTable[row].requestParameter);
}

// Takes the channel handle in wParam and the reply length, or a failure code of 0 or less, in
// lParam. Each accepted reply leads to a repeat, the next slot or the end.
void DolkIIStatusCheck::OnResultCmdSendRev(WPARAM wParam, LPARAM lParam)
{
    CTraceLog trace(L"Enter DolkIIStatusCheck::OnResultCmdSendRev");
    m_lastProgress = GetTickCount();
    // A late reply must not change the result or the records. Calling EndCheck again is allowed,
    // as the dialog loop is ended once.
    if (m_finished) {
        EndCheck(1);
        return;
    }
    if (!m_channel || static_cast<int>(wParam) != m_channel->GetChannelHandle())
        return;
    const int length = static_cast<int>(lParam);
    if (length <= 0) {
        trace.Printf(L"ZXAPI function call error. return value = %d\n", length);
        m_result = DOLK_ERR_COMMAND;
        EndCheck(1);
        return;
    }
    if (m_requestState != 1) {
        trace.Printf(L"Exit DolkIIStatusCheck::OnResultCmdSendRev\n");
        return;
    }

    ZxCmdRecord reply;
    const int have = m_channel->PeekReply(&reply);
    const int replyLength = have ? reply.replyLength : 0;
    CWideString shown(have && reply.reply && replyLength > 0 ? reinterpret_cast<const char*>(reply.reply) : "NULL");
    trace.Printf(L"DOLK reply : %s\n", shown.GetText());
    trace.Printf(L"DOLK reply length : %d\n", replyLength);
    const int parsed = CInkInfoDlg::AnalyzeInfomationData(have ? reply.reply : nullptr, replyLength, m_records,
                                                          m_currentSlot);
    if (m_currentSlot >= 0 && m_currentSlot < kSlots)
        m_parseResults[m_currentSlot] = parsed;
    // Removed only after the parse, the last use of the peeked text.
    m_channel->PopReply();

    // Only behind a print server of type 1 is a reply that parsed to -1 asked for again. The
    // slot's bit is still set, so FirstPendingRow finds the same row. Elsewhere such a slot is
    // passed over and the next one is asked.
    if (m_channel->GetPrintServerType() == 1 && parsed == -1) {
        if (m_requestCount >= kMaxRequests) {
            m_result = DOLK_ERR_RETRIES;
            EndCheck(1);
            return;
        }
        CZxCallGroup::Pause(m_calls, kRetryDelayMs);
        const int row = FirstPendingRow();
        if (row < 0) {
            m_result = DOLK_ERR_NO_SLOT;
            EndCheck(1);
            return;
        }
        if (RequestRow(row) == 0) {
            // Nothing was queued, so no reply would ever come.
            m_result = DOLK_ERR_COMMAND;
            EndCheck(1);
        }
        return;
    }

    // Gives the next slot its own full count of requests.
    m_requestCount = 0;
    if (m_currentSlot >= 0 && m_currentSlot < kSlots)
        m_pendingMask &= ~(1 << m_currentSlot);
    const int next = FirstPendingRow();
    if (next >= 0) {
        if (RequestRow(next) == 0) {
            m_result = DOLK_ERR_COMMAND;
            EndCheck(1);
        }
        return;
    }
    m_requestState = 2;
    CheckLOGOstringErr(m_records, m_logoErrors, kFlagBytes);
    EndCheck(1);
    trace.Printf(L"Exit DolkIIStatusCheck::OnResultCmdSendRev\n");
}

// Flags 1 for a text that is not genuine. Slots whose parse result is below 1 keep 0 and are not
// counted; a record of format version 0 is counted but not judged, so it keeps 0 too.
void DolkIIStatusCheck::CheckLOGOstringErr(const InkInfoRecord* records, int32_t* errors, int sizeBytes)
{
    CTraceLog trace(L"DolkIIStatusCheck::CheckLOGOstringErr");
    if (sizeBytes > kFlagBytes)
        sizeBytes = kFlagBytes;
    memset(errors, 0, static_cast<size_t>(sizeBytes));
    const int mask = m_rcCode == 0 ? 0xFF : m_rcCode;
    for (int i = 0; i < kSlots; ++i) {
        if (m_parseResults[i] < 1)
            continue;
        if (!(mask & (1 << i))) {
            errors[i] = 0;
        } else {
            ++m_compared;
            trace.Printf(L"%d, Format version = %d\n", i, records[i].formatVersion);
            if (records[i].formatVersion == 0)
                continue;
            errors[i] = IsGenuineLogoText(records[i].LOG) ? 0 : 1;
        }
        trace.Printf(L"*** Bit %d   ink : %s\n", i, errors[i] ? L"Error ***" : L"Ok    ***");
    }
}

void DolkIIStatusCheck::OnResultZXStChannel()
{
    CTraceLog trace(L"DolkIIStatusCheck::OnResultZXStChannel");
    m_result = DOLK_ERR_CHANNEL;
    EndCheck(1);
}

// May run more than once and from either thread. m_finished is set before the worker is stopped,
// so that a reply delivered meanwhile is treated as late.
void DolkIIStatusCheck::EndCheck(int exitCode)
{
    if (m_finished == 0)
        m_finished = 1;
    if (m_channel) {
        // The worker is joined unless this runs on the worker itself (a
        // callback).
        HANDLE worker = nullptr;
        // A worker waiting for its own end would never return.
        const bool onWorker = m_channel->IsCallbackMode(&worker) && worker && GetThreadId(worker) == GetCurrentThreadId();
        m_channel->EndBlockingThread(onWorker ? 0 : 1);
    }
    if (m_hWnd && !m_loopEnded) {
        KillTimer(m_hWnd, kWatchTimer);
        m_loopEnded = true;
        EndDialogLoop(exitCode);
    }
}

// Any other size leaves the buffer untouched without a sign to the caller.
void DolkIIStatusCheck::GetLogoErrorFlags(int32_t* buffer, int size) const
{
    if (buffer && size == kFlagBytes)
        memcpy(buffer, m_logoErrors, sizeof(m_logoErrors));
}

int DolkIIStatusCheck::GetInkInfoRecords(InkInfoRecord* records, int count) const
{
    if (!records || count != kSlots)
        return 0;
    for (int i = 0; i < kSlots; ++i)
        records[i] = m_records[i];
    return 1;
}

CWideString DolkIIStatusCheck::GetCartridgeName(const InkInfoRecord& record) const
{
    CWideString name;
    const wchar_t* file = m_infoFile.IsEmpty() ? nullptr : m_infoFile.GetText();
    if (!FindCartridgeName(file, L"BLACK%02d", record, name))
        FindCartridgeName(file, L"COLOR%02d", record, name);
    return name;
}

INT_PTR DolkIIStatusCheck::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // Also covers failures before the worker started, which do not end the dialog loop
        // themselves. The timer is set only once a request is out.
        if (OnInitDialog() == 0)
            EndCheck(1);
        else if (m_hWnd)
            SetTimer(m_hWnd, kWatchTimer, kWatchStepMs, nullptr);
        return 1;
    case WM_TIMER:
        if (wParam != kWatchTimer)
            return 0;
        // The dialog's counterpart of the windowless wait; the m_finished test keeps the result of
        // a check that has already ended.
        if (!m_finished && ReplyOverdue()) {
            m_result = DOLK_ERR_COMMAND;
            EndCheck(1);
        }
        return 1;
    case WM_ZXCMD_REPLY:
        OnResultCmdSendRev(wParam, lParam);
        return 1;
    case WM_RESULT_ZXSTCHANNEL:
        OnResultZXStChannel();
        return 1;
    case WM_RESULT_ZXSTATUS:
        return 1;
    default:
        return 0;
    }
}

int DolkIIStatusCheck::OnChannelMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_ZXCMD_REPLY)
        return 0;
    OnResultCmdSendRev(wParam, lParam);
    return 1;
}

// The context is the object given to StartBlockingThread, which must outlive the worker; the
// destructor sees to that by disposing of the channel.
void CALLBACK DolkIIStatusCheck::ChannelCallback(void* context, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (context)
        static_cast<DolkIIStatusCheck*>(context)->OnChannelMessage(message, wParam, lParam);
}
