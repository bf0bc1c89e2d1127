#include "ZxStatChannel.h"

#include "TraceLog.h"

#include <new>

namespace {
const DWORD kStatusChannels[] = {0x4, 0x10000005, 0x10010003};
const int kStatusChannelCount = sizeof(kStatusChannels) / sizeof(kStatusChannels[0]);

// A reply larger than this is a broken size answer, not a status.
const int kMaxReplySize = 1 << 20;

// The destructor's one last wait for a thread still inside its owner's
// callback (an owner that may see its stop run out uses Dispose instead).
const DWORD kLastWaitMs = 500;
} // namespace

CZxStatChannel::CZxStatChannel(int kind, const wchar_t* name)
    : CZxApiChannel(kind, name, 0, 3), m_reply(nullptr), m_replySize(0), m_callback(nullptr), m_context(nullptr),
      m_hWnd(nullptr), m_running(0)
{
}

CZxStatChannel::~CZxStatChannel()
{
    StopForDestruction();
    delete[] m_reply;
    m_reply = nullptr;
    m_replySize = 0;
}

void CZxStatChannel::StopForDestruction()
{
    if (EndStatusThread(1) || !m_worker.IsHeld())
        return;
    if (!m_worker.IsCurrent()) {
        // Deleted directly while its thread runs (an owner should Dispose):
        // one last bounded wait, then the thread is let go.
        CTraceLog trace(L"CZxStatChannel::StopForDestruction");
        trace.Printf(L"status thread still running; waiting for it\n");
        if (!m_worker.Join(kLastWaitMs))
            trace.Printf(L"status thread did not end within %u ms\n", static_cast<unsigned>(kLastWaitMs));
    }
    m_worker.Release();
}

int CZxStatChannel::StartStatusThread(HWND owner, ZxStatusCallback callback, void* context)
{
    CTraceLog trace(L"CZxStatChannel::StartStatusThread");
    if (m_running.load() == 1)
        return 0;
    // A thread that did not end keeps its place: no second one.
    if (!EndStatusThread(1))
        return 0;
    m_hWnd = owner;
    m_callback = callback;
    m_context = context;
    AllowCalls();
    // The flag is set before the thread exists so that its first test sees it.
    m_running.store(1);
    AddWorkerShare(); // the thread's share of this object
    if (!m_worker.Start(&CZxStatChannel::ThreadProc, this)) {
        m_running.store(0);
        trace.Printf(L"CreateThread failed : %u\n", static_cast<unsigned>(GetLastError()));
        DropShare();
        return 0;
    }
    return 1;
}

int CZxStatChannel::EndStatusThread(int wait)
{
    CTraceLog trace(L"CZxStatChannel::EndStatusThread");
    trace.Printf(L"Enter CZxStatChannel::EndStatusThread\n");
    int joined = m_worker.IsHeld() ? 0 : 1;
    if (wait != 1 || !m_worker.IsHeld()) {
        m_running.store(0);
        m_worker.RequestStop();
    } else if (m_worker.IsCurrent()) {
        // Called from a callback on the status thread: it cannot join
        // itself; it ends as soon as the callback returns.
        m_running.store(0);
        m_worker.RequestStop();
        trace.Printf(L"called on the status thread; not joined\n");
    } else {
        BeginWorkerStop();
        const bool ended = JoinWorker(kStopLimitMs);
        EndWorkerStop(ended);
        joined = ended ? 1 : 0;
    }
    trace.Printf(L"Exit CZxStatChannel::EndStatusThread\n");
    return joined;
}

void CZxStatChannel::BeginWorkerStop()
{
    m_running.store(0);
    m_worker.RequestStop();
    AbandonCalls(); // a call waiting for the printer is given up
}

bool CZxStatChannel::JoinWorker(DWORD ms)
{
    if (!m_worker.IsHeld())
        return true;
    if (m_worker.IsCurrent())
        return false;
    return m_worker.Join(ms);
}

void CZxStatChannel::EndWorkerStop(bool joined)
{
    if (joined) {
        AllowCalls(); // the thread is gone: calls of the owner go on
        return;
    }
    CTraceLog trace(L"CZxStatChannel::EndWorkerStop");
    trace.Printf(L"status thread does not end\n");
}

int CZxStatChannel::GetStatusBuffer(const BYTE** reply) const
{
    if (reply)
        *reply = m_reply;
    return m_reply ? m_replySize : 0;
}

int CZxStatChannel::IsCallbackMode(HANDLE* thread) const
{
    if (thread)
        *thread = m_worker.Handle();
    return m_hWnd ? 0 : 1;
}

DWORD CZxStatChannel::EnumChannel(int index)
{
    if (index < 0 || index >= kStatusChannelCount)
        return 0;
    return kStatusChannels[index];
}

int CZxStatChannel::OpenStatusChannel()
{
    CTraceLog trace(L"CZxStatChannel::OpenStatusChannel");
    DWORD selected = 0;
    for (int index = 0;; ++index) {
        DWORD id = EnumChannel(index);
        if (!id)
            break;
        int r = SelectChannel(id, ZX_MODE_STATUS);
        if (r == 1) {
            selected = id;
            break;
        }
        if (r == -1)
            break;
    }
    trace.Printf(L"SelChannelNo. = %#x\n", static_cast<unsigned>(selected));
    if (!selected)
        return -1;
    if (OpenChannel() > 0)
        return 1;
    // No usable handle: forget it, so that a later attempt may open again.
    m_hChannel.store(-1);
    return 0;
}

int CZxStatChannel::GetPrinterStatus()
{
    CTraceLog trace(L"Enter CZxStatChannel::GetPrinterStatus");
    int result = 0;
    int size = 0;
    if (!HasOpenChannel()) {
        result = -1;
    } else {
        int r = GetStatus(nullptr, &size);
        trace.Printf(L"ZXGetStatus(1st) : %d\n", r);
        if (r == 0) {
            result = 0;
        } else if (r < 0 && r != -4) {
            result = r;
        } else if (size <= 0) {
            result = 0; // nothing to read, whatever the library says
        } else if (size > kMaxReplySize) {
            result = -2;
        } else {
            const int capacity = size;
            BYTE* buffer = new (std::nothrow) BYTE[capacity + 1]();
            if (!buffer) {
                result = -2;
            } else {
                int r2 = GetStatus(buffer, &size);
                trace.Printf(L"ZXGetStatus(2nd) : %d\n", r2);
                if (r2 <= 0) {
                    delete[] buffer;
                    result = r2;
                } else {
                    if (size < 0 || size > capacity)
                        size = capacity;
                    delete[] m_reply;
                    m_reply = buffer;
                    m_replySize = size;
                    result = 1;
                }
            }
        }
    }
    trace.Printf(L"Exit CZxStatChannel::GetPrinterStatus\n");
    return result;
}

void CZxStatChannel::Deliver(UINT message, int code)
{
    HWND window = m_hWnd;
    ZxStatusCallback callback = m_callback;
    void* context = m_context;
    if (window)
        PostMessageW(window, message, static_cast<WPARAM>(static_cast<LONG_PTR>(code)), 0);
    else if (callback)
        callback(context, message, static_cast<WPARAM>(static_cast<LONG_PTR>(code)), 0);
}

bool CZxStatChannel::SleepOrStop(DWORD ms)
{
    m_worker.WaitForStop(ms);
    return m_running.load() == 0;
}

DWORD CZxStatChannel::ThreadProc(void* parameter)
{
    // The thread's share goes however the work ends, by an exception too
    // (an owner's callback that throws): when the owner let go already (its
    // stop ran out), the object goes with the thread.
    struct CThreadShare {
        CZxStatChannel* channel;
        ~CThreadShare() { channel->DropShare(); }
    } share{static_cast<CZxStatChannel*>(parameter)};
    return share.channel->ZxStatusThreadMain();
}

DWORD CZxStatChannel::ZxStatusThreadMain()
{
    CTraceLog trace(L"CZxStatChannel::ZxStatusThreadMain");
    if (SleepOrStop(500))
        return 0;
    if (!HasOpenChannel()) {
        int r = OpenStatusChannel();
        if (r <= 0) {
            Deliver(WM_RESULT_ZXSTCHANNEL, r);
            return 0;
        }
    }
    if (m_running.load() == 0)
        return 0;
    int w = GetPrinterStatus();
    if (m_running.load() == 0)
        return 0;
    trace.Printf(L"CZxStatChannel::Status loop end\n");
    Deliver(WM_RESULT_ZXSTATUS, w);
    return 0;
}
