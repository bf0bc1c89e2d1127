#include "ZxCmdChnl.h"

#include "TraceLog.h"
#include "ZxBoundedCall.h"


namespace {
class CLockScope {
public:
    explicit CLockScope(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CLockScope() { LeaveCriticalSection(&m_cs); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

const unsigned char kPe[5] = {'p', 'e', 0x01, 0x00, 0x01};
const unsigned char kPj[5] = {'p', 'j', 0x01, 0x00, 0x01};
const unsigned char kRs[5] = {'r', 's', 0x01, 0x00, 0x01};
const unsigned char kEx[10] = {'E', 'X', 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00};
} // namespace

CZxCmdChnl::CZxCmdChnl(int kind, const wchar_t* name, DWORD channel)
    : CZxApiEx2(kind, name, channel), m_owner(nullptr), m_period(1000), m_running(0), m_callback(nullptr),
      m_context(nullptr), m_openHandle(-1)
{
    InitializeCriticalSection(&m_requestLock);
    InitializeCriticalSection(&m_replyLock);
}

CZxCmdChnl::~CZxCmdChnl()
{
    EndBlockingThread(1);
    if (m_worker.IsHeld() && !m_worker.IsCurrent()) {
        // Deleted directly while the worker runs (an owner should Dispose):
        // one last bounded wait.
        CTraceLog trace(L"CZxCmdChnl::~CZxCmdChnl");
        if (!m_worker.Join(kLastWaitMs))
            trace.Printf(L"worker still running\n");
    }
    m_worker.Release();
    DeleteCriticalSection(&m_requestLock);
    DeleteCriticalSection(&m_replyLock);
    m_channelTable.clear();
}

int CZxCmdChnl::StartBlockingThread(HWND owner, DWORD periodMs, ZxCmdCallback callback, void* context)
{
    CTraceLog trace(L"CZxCmdChnl::StartBlockingThread");
    if (m_running.load() == 1)
        return 0;
    if (!EndBlockingThread(1)) {
        // The old worker still runs and may still take a request: a second
        // one would send a command twice and drop another.
        trace.Printf(L"previous worker still running; not started\n");
        return 0;
    }
    m_owner = owner;
    m_period = periodMs;
    m_callback = callback;
    m_context = context;
    AllowCalls();
    m_running = 1;
    AddWorkerShare(); // the worker's share of this object
    if (!m_worker.Start(&CZxCmdChnl::ThreadEntry, this)) {
        m_running = 0;
        DropShare();
        return 0;
    }
    return m_running.load();
}

int CZxCmdChnl::StartBlockingThread(HWND owner, const DWORD* channels, int sizeBytes, DWORD periodMs,
                                    ZxCmdCallback callback, void* context)
{
    if (m_running.load() == 1)
        return 0;
    if (channels && sizeBytes > 0) {
        const int count = sizeBytes / static_cast<int>(sizeof(DWORD));
        for (int i = 0; i < count; ++i)
            m_channelTable.push_back(channels[i]);
    }
    return StartBlockingThread(owner, periodMs, callback, context);
}

int CZxCmdChnl::EndBlockingThread(int wait)
{
    CTraceLog trace(L"Enter CZxCmdChnl::EndBlockingThread");
    if (m_worker.IsCurrent()) {
        // Called from the worker's own callback: it cannot join itself; it
        // ends as soon as the callback returns.
        trace.Printf(L"called on the worker; not joined\n");
        wait = 0;
    }
    int gone;
    if (wait == 1 && m_worker.IsHeld()) {
        BeginWorkerStop();
        const bool joined = JoinWorker(kJoinLimitMs);
        EndWorkerStop(joined);
        gone = EmptyQueuesWhenGone() ? 1 : 0;
    } else {
        m_running = 0;
        m_worker.RequestStop();
        gone = EmptyQueuesWhenGone() ? 1 : 0;
        if (!gone) {
            // wait = 0: the queues are emptied all the same; the worker
            // takes the locks to touch them.
            CLockScope requests(m_requestLock);
            m_requests.RemoveAll();
            CLockScope replies(m_replyLock);
            m_replies.RemoveAll();
        }
    }
    trace.Printf(L"Exit CZxCmdChnl::EndBlockingThread\n");
    return gone;
}

void CZxCmdChnl::BeginWorkerStop()
{
    m_running = 0;
    m_worker.RequestStop();
    if (!m_worker.IsHeld())
        return;
    // A call waiting for the printer is given up at once (the worker then
    // sees the flag), and a receive stuck in the library is cancelled by a
    // helper that nobody waits for; the channel's close joins that cancel.
    AbandonCalls();
    const int handle = m_openHandle.load();
    if (handle > 0)
        HandOverStopCancel(handle);
}

bool CZxCmdChnl::JoinWorker(DWORD ms)
{
    if (!m_worker.IsHeld())
        return true;
    if (m_worker.IsCurrent())
        return false;
    return m_worker.Join(ms);
}

void CZxCmdChnl::EndWorkerStop(bool joined)
{
    CTraceLog trace(L"CZxCmdChnl::EndWorkerStop");
    if (joined) {
        AllowCalls(); // the worker is gone: calls of the owner go on
    } else {
        // Only a callback of the owner, or a call that cannot be given up,
        // holds the worker this long.
        trace.Printf(L"worker did not end within its limit\n");
    }
    EmptyQueuesWhenGone();
}

bool CZxCmdChnl::EmptyQueuesWhenGone()
{
    const bool gone = !m_worker.IsHeld() || m_worker.HasEnded();
    if (!gone)
        return false; // the worker still runs: the queues stay as they are
    m_worker.Release(); // a worker that ended on its own is let go here
    {
        CLockScope hold(m_requestLock);
        m_requests.RemoveAll();
    }
    {
        CLockScope hold(m_replyLock);
        m_replies.RemoveAll();
    }
    return true;
}

bool CZxCmdChnl::QueueRequest(const unsigned char* bytes, int length)
{
    ZxCmdRecord record;
    if (!record.SetCommand(bytes, length))
        return false;
    CLockScope hold(m_requestLock);
    return m_requests.Append(record) >= 0;
}

int CZxCmdChnl::PeekReply(ZxCmdRecord* out)
{
    if (!out)
        return 0;
    CLockScope hold(m_replyLock);
    return m_replies.CopyAt(0, *out) ? 1 : 0;
}

void CZxCmdChnl::PopReply()
{
    CLockScope hold(m_replyLock);
    m_replies.Remove(0, 1);
}

int CZxCmdChnl::GetRequestCount()
{
    CLockScope hold(m_requestLock);
    return m_requests.GetCount();
}

int CZxCmdChnl::GetReplyCount()
{
    CLockScope hold(m_replyLock);
    return m_replies.GetCount();
}

int CZxCmdChnl::IsCallbackMode(HANDLE* thread) const
{
    if (thread)
        *thread = m_worker.Handle();
    return m_owner ? 0 : 1;
}

int CZxCmdChnl::RequestChipInfo(int kind, int index)
{
    // The chip information of one cartridge: "ps", data length 1
    // (little-endian), the cartridge's index.
    if (kind != kChipInfoKind || index < 0 || index > 7)
        return 0;
    const unsigned char command[5] = {'p', 's', 0x01, 0x00, static_cast<unsigned char>(index)};
    return QueueWrapped(command, sizeof(command)) ? 1 : 0;
}

bool CZxCmdChnl::QueuePeCommand() { return QueueRequest(kPe, sizeof(kPe)); }
bool CZxCmdChnl::QueuePjCommand() { return QueueRequest(kPj, sizeof(kPj)); }
bool CZxCmdChnl::QueueRsCommand() { return QueueRequest(kRs, sizeof(kRs)); }

bool CZxCmdChnl::QueueExCommand() { return QueueWrapped(kEx, sizeof(kEx)); }

bool CZxCmdChnl::QueueWrapped(const unsigned char* bytes, int length)
{
    if (IsSnmpPrintServer()) {
        unsigned char packet[256];
        const int packetLength = MakeSnmpPacket(bytes, length, packet, sizeof(packet));
        return packetLength > 0 && QueueRequest(packet, packetLength);
    }
    return QueueRequest(bytes, length);
}

DWORD CZxCmdChnl::ThreadEntry(void* self)
{
    // The worker's share goes however the work ends, by an exception too
    // (an owner's callback that throws): when the owner let go already (its
    // stop ran out), the object goes with the worker.
    struct CWorkerShare {
        CZxCmdChnl* channel;
        ~CWorkerShare() { channel->DropShare(); }
    } share{static_cast<CZxCmdChnl*>(self)};
    share.channel->ZxBlockingThreadMain();
    return 0;
}

bool CZxCmdChnl::Pause(DWORD ms)
{
    return m_worker.WaitForStop(ms) || m_running.load() != 1;
}

bool CZxCmdChnl::OpenFromTable()
{
    CTraceLog trace(L"CZxCmdChnl::OpenFromTable");
    if (m_channelTable.empty()) {
        trace.Printf(L"Channel selected table NULL\n");
        return false;
    }
    for (DWORD id : m_channelTable) {
        if (id == 0)
            break;
        if (SelectChannel(id, ZX_MODE_COMMAND) == 1) {
            if (OpenChannel() > 0) {
                m_openHandle = m_hChannel.load();
                if (GetSelectedChannel() == PrintServerChannel)
                    CheckPrintServer();
                return true;
            }
            // A failed open leaves no handle behind, so the next id can be
            // selected.
            m_hChannel.store(-1);
        }
    }
    trace.Printf(L"Channel select error\n");
    return false;
}

void CZxCmdChnl::ZxBlockingThreadMain()
{
    CTraceLog trace(L"CZxCmdChnl::ZxBlockingThreadMain");
    if (IsChannelOpen())
        m_openHandle = m_hChannel.load();
    if (Pause(500) && m_running.load() != 1) {
        trace.Printf(L"Exit CZxCmdChnl::ZxBlockingThreadMain\n");
        return;
    }
    while (m_running.load() == 1) {
        bool leave = false;
        do {
            if (!IsChannelOpen() && !OpenFromTable())
                break;

            ZxCmdRecord request;
            bool found;
            {
                CLockScope hold(m_requestLock);
                found = m_requests.CopyAt(0, request);
            }
            if (!found)
                break;
            trace.Printf(L"send request is found !!\n");
            if (m_running.load() != 1) {
                leave = true;
                break;
            }
            trace.DumpBytes(request.command, request.commandLength, 0, L"send command data:");

            unsigned char* reply = nullptr;
            const int result = CommonZXSend(request.command, request.commandLength, &reply);

            ZxCmdRecord answer;
            answer.SetCommand(request.command, request.commandLength);
            if (result > 0)
                answer.SetReply(reply, result);
            answer.result = result;
            delete[] reply;
            {
                CLockScope hold(m_replyLock);
                m_replies.Append(answer);
            }
            if (m_running.load() != 1) {
                leave = true;
                break;
            }
            const WPARAM handle = static_cast<WPARAM>(GetChannelHandle());
            const LPARAM lresult = static_cast<LPARAM>(result);
            if (m_owner)
                PostMessageW(m_owner, WM_ZXCMD_REPLY, handle, lresult);
            else if (m_callback)
                m_callback(m_context, WM_ZXCMD_REPLY, handle, lresult);
            {
                CLockScope hold(m_requestLock);
                m_requests.Remove(0, 1);
            }
        } while (false);
        if (leave)
            break;
        if (Pause(m_period) && m_running.load() != 1)
            break;
    }
    trace.Printf(L"Exit CZxCmdChnl::ZxBlockingThreadMain\n");
}
