#include "ZxStatChannel.h"

#include "TraceLog.h"

#include <new>

namespace {
const DWORD kStatusChannels[] = {0x4, 0x10000005, 0x10010003};
const int kStatusChannelCount = sizeof(kStatusChannels) / sizeof(kStatusChannels[0]);

// A reply larger than this is a broken size answer, not a status.
const int kMaxReplySize = 1 << 20;

// Bounded waits of a stop. The thread's call into the library is given up
// at once, so it normally ends within the first; the others follow the
// cancel and the close of the channel. The destructor adds one last wait
// for a thread still inside its owner's callback.
const DWORD kJoinWaitMs = 500;
const DWORD kCancelWaitMs = 500;
const DWORD kCloseWaitMs = 1000;
const DWORD kLastWaitMs = 5000;
} // namespace

CZxStatChannel::CZxStatChannel(int kind, const wchar_t* name)
    : CZxApiChannel(kind, name, 0, 3), m_reply(nullptr), m_replySize(0), m_callback(nullptr), m_context(nullptr),
      m_hWnd(nullptr), m_hThread(nullptr), m_running(0), m_threadId(0), m_hStopEvent(nullptr)
{
}

CZxStatChannel::~CZxStatChannel()
{
    StopForDestruction();
    if (m_hStopEvent) {
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
    }
    delete[] m_reply;
    m_reply = nullptr;
    m_replySize = 0;
}

void CZxStatChannel::StopForDestruction()
{
    if (EndStatusThread(1) || !m_hThread)
        return;
    if (GetCurrentThreadId() != m_threadId) {
        // Its library call was given up, so only the owner's callback can
        // still hold the thread: one last bounded wait.
        CTraceLog trace(L"CZxStatChannel::StopForDestruction");
        trace.Printf(L"status thread still running; waiting for it\n");
        if (WaitForSingleObject(m_hThread, kLastWaitMs) != WAIT_OBJECT_0)
            trace.Printf(L"status thread did not end within %u ms\n", static_cast<unsigned>(kLastWaitMs));
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_threadId = 0;
}

int CZxStatChannel::StartStatusThread(HWND owner, ZxStatusCallback callback, void* context)
{
    CTraceLog trace(L"CZxStatChannel::StartStatusThread");
    if (m_running.load() == 1)
        return 0;
    if (!EndStatusThread(1))
        return 0;
    m_hWnd = owner;
    m_callback = callback;
    m_context = context;
    if (!m_hStopEvent)
        m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(m_hStopEvent);
    AllowCalls();
    // The flag is set before the thread exists so that its first test sees it.
    m_running.store(1);
    DWORD threadId = 0;
    // Started suspended so that its id is known before it can call back.
    HANDLE thread = CreateThread(nullptr, 0, &CZxStatChannel::ThreadProc, this, CREATE_SUSPENDED, &threadId);
    if (!thread) {
        m_running.store(0);
        trace.Printf(L"CreateThread failed : %u\n", static_cast<unsigned>(GetLastError()));
        return 0;
    }
    m_hThread = thread;
    m_threadId = threadId;
    ResumeThread(thread);
    return 1;
}

int CZxStatChannel::EndStatusThread(int wait)
{
    CTraceLog trace(L"CZxStatChannel::EndStatusThread");
    trace.Printf(L"Enter CZxStatChannel::EndStatusThread\n");
    m_running.store(0);
    if (m_hStopEvent)
        SetEvent(m_hStopEvent);
    int joined = m_hThread ? 0 : 1;
    if (wait == 1 && m_hThread) {
        if (GetCurrentThreadId() != m_threadId)
            AbandonCalls(); // a read waiting for the printer is given up
        if (GetCurrentThreadId() == m_threadId) {
            // Called from a callback on the status thread: it cannot join
            // itself; it ends as soon as the callback returns.
            trace.Printf(L"called on the status thread; not joined\n");
        } else if (JoinStatusThread()) {
            CloseHandle(m_hThread);
            m_hThread = nullptr;
            m_threadId = 0;
            joined = 1;
            AllowCalls(); // the thread is gone: calls of the owner go on
        }
    }
    trace.Printf(L"Exit CZxStatChannel::EndStatusThread\n");
    return joined;
}

bool CZxStatChannel::JoinStatusThread()
{
    if (WaitForSingleObject(m_hThread, kJoinWaitMs) == WAIT_OBJECT_0)
        return true;
    CTraceLog trace(L"CZxStatChannel::JoinStatusThread");
    int handle = m_hChannel;
    if (handle > 0) {
        trace.Printf(L"status thread busy; cancel the receive of %d\n", handle);
        ZXReceiveCancel(handle);
        if (WaitForSingleObject(m_hThread, kCancelWaitMs) == WAIT_OBJECT_0)
            return true;
        trace.Printf(L"still busy; close the channel\n");
        CloseChannel();
    }
    if (WaitForSingleObject(m_hThread, kCloseWaitMs) == WAIT_OBJECT_0)
        return true;
    trace.Printf(L"status thread does not end\n");
    return false;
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
        *thread = m_hThread;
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
    m_hChannel = -1;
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
    if (m_hStopEvent)
        WaitForSingleObject(m_hStopEvent, ms);
    else
        Sleep(ms);
    return m_running.load() == 0;
}

DWORD WINAPI CZxStatChannel::ThreadProc(void* parameter)
{
    // Nothing of the object is touched after the thread main returns: an
    // owner may delete the channel from inside the last callback.
    return static_cast<CZxStatChannel*>(parameter)->ZxStatusThreadMain();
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
