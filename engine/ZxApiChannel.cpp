#include "ZxApiChannel.h"

#include "SrwHold.h"
#include "TraceLog.h"
#include "WorkerThread.h"
#include "ZxApiBase.h"
#include "ZxBoundedCall.h"

#include <vector>

namespace {
struct StatusChannelRow {
    int category;
    DWORD channel;
};
const StatusChannelRow kStatusChannels[] = {
    {1, 0x4}, {1, 0x10000005}, {1, 0x10010003}, {1, 0x10000003}, {2, 0x02000001}, {0, 0},
};
const int kStatusChannelRows = sizeof(kStatusChannels) / sizeof(kStatusChannels[0]);

// Waits until every block has returned from the library or ms have passed,
// delivering messages sent to this thread meanwhile.
void WaitForCalls(const std::vector<CZxBoundedCall*>& calls, DWORD ms)
{
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
        bool pending = false;
        for (CZxBoundedCall* call : calls)
            pending = pending || call->IsInFlight();
        const ULONGLONG now = GetTickCount64();
        if (!pending || now >= deadline)
            return;
        const DWORD step = static_cast<DWORD>(deadline - now < 5 ? deadline - now : 5);
        MsgWaitForMultipleObjectsEx(0, nullptr, step, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

DWORD Remaining(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}
} // namespace

CZxApiChannel::CZxApiChannel(int kind, const wchar_t* name, DWORD channel, WORD modeMask)
    : m_kind(kind), m_list(nullptr), m_listCount(-1), m_hChannel(-1), m_memberLock(SRWLOCK_INIT), m_selected(0),
      m_selectedChannel(0), m_selectedMode(0), m_shares(1), m_closeAtEnd(0),
      m_stopCancel(nullptr), m_stopAsked(0)
{
    if (!IsEnable() || (kind != 0 && kind != 1))
        return;
    if (name)
        m_name = name;
    if (channel)
        SelectChannel(channel, modeMask);
}

CZxApiChannel::~CZxApiChannel()
{
    if (CZxBoundedCall* cancel = static_cast<CZxBoundedCall*>(InterlockedExchangePointer(
            reinterpret_cast<void* volatile*>(&m_stopCancel), nullptr)))
        cancel->Release();
}

void CZxApiChannel::HandOverStopCancel(int handle)
{
    // A stop made again (the owner's teardown after a stop that ran out)
    // while the first stop's cancel is still in the library makes no cancel
    // of its own: the first one stands for both, and the channel's close
    // keeps joining its block, so the close never comes beside a cancel of
    // the handle. Only the owner's thread stops the worker, and the block is
    // taken only by the last share, after the owner's stops.
    if (CZxBoundedCall* earlier = m_stopCancel) {
        if (earlier->Handle() == handle && earlier->IsInFlight())
            return;
    }
    // The block that holds the cancel: its own, or that of the worker's call
    // stuck on the handle when no helper was free.
    CZxBoundedCall* cancel = HandOverCancelAndClose(handle, false, true);
    NobodyWaitsFor(cancel);
    if (CZxBoundedCall* old = static_cast<CZxBoundedCall*>(InterlockedExchangePointer(
            reinterpret_cast<void* volatile*>(&m_stopCancel), cancel)))
        old->Release();
}

void CZxApiChannel::Dispose(CZxApiChannel* channel) { DisposeAll(&channel, 1); }

void CZxApiChannel::RequestStopAll(CZxApiChannel* const* channels, int count)
{
    if (!channels)
        return;
    // Every worker hears of the stop before any is waited for.
    for (int i = 0; i < count; ++i) {
        CZxApiChannel* channel = channels[i];
        if (!channel || channel->m_stopAsked)
            continue;
        InterlockedExchange(&channel->m_closeAtEnd, 1);
        channel->m_stopAsked = GetTickCount64();
        channel->BeginWorkerStop();
    }
}

void CZxApiChannel::DisposeAll(CZxApiChannel* const* channels, int count)
{
    if (!channels || count <= 0)
        return;
    RequestStopAll(channels, count);
    // The workers' limit counts from the first stop request.
    ULONGLONG asked = GetTickCount64();
    for (int i = 0; i < count; ++i)
        if (channels[i] && channels[i]->m_stopAsked && channels[i]->m_stopAsked < asked)
            asked = channels[i]->m_stopAsked;
    const ULONGLONG deadline = asked + DisposeLimitMs - CloseGraceMs;
    std::vector<CZxBoundedCall*> closes;
    for (int i = 0; i < count; ++i) {
        CZxApiChannel* channel = channels[i];
        if (!channel)
            continue;
        const bool joined = channel->JoinWorker(Remaining(deadline));
        channel->EndWorkerStop(joined);
        if (!joined) {
            CTraceLog trace(L"CZxApiChannel::DisposeAll");
            trace.Printf(L"worker still running; it closes and frees the channel when it ends\n");
        }
        CZxBoundedCall* close = nullptr;
        channel->DropShare(&close);
        if (close)
            closes.push_back(close);
    }
    // A close normally returns at once; one that the library holds is left
    // to its helper, and counts for its printer as a given-up call once it
    // has been in the library longer than the call limit, until it returns.
    WaitForCalls(closes, CloseGraceMs);
    for (CZxBoundedCall* close : closes) {
        NobodyWaitsFor(close);
        close->Release();
    }
}

void CZxApiChannel::DropShare() { DropShare(nullptr); }

void CZxApiChannel::DropShare(CZxBoundedCall** close)
{
    if (InterlockedDecrement(&m_shares) != 0)
        return;
    const int handle = m_closeAtEnd ? m_hChannel.exchange(-1) : -1;
    if (handle > 0) {
        // A receive still waiting in the library is cancelled and then the
        // channel closed, on a helper: nobody waits for a library that has
        // stopped answering. When the worker's stop handed a cancel over
        // that is still in the library (on its own helper, or on that of the
        // worker's call stuck on the handle), the close comes after it on
        // that helper. Without a caller that watches it, the teardown counts
        // for its printer once it has been in the library longer than the
        // call limit. The binding is released only after the calls have
        // returned.
        CZxBoundedCall* cancelled = static_cast<CZxBoundedCall*>(
            InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&m_stopCancel), nullptr));
        CZxBoundedCall* closeCall = HandOverCancelAndClose(handle, true, close != nullptr, cancelled);
        if (cancelled)
            cancelled->Release();
        if (closeCall && close)
            *close = closeCall;
        else if (closeCall)
            closeCall->Release();
    }
    delete this;
}

DWORD CZxApiChannel::EnumStatusChannel(int index)
{
    if (index < 0 || index >= kStatusChannelRows)
        return 0;
    return kStatusChannels[index].channel;
}

int CZxApiChannel::GetStatusChannelCategory(DWORD channel)
{
    for (int i = 0; i < kStatusChannelRows && kStatusChannels[i].channel; ++i)
        if (kStatusChannels[i].channel == channel)
            return kStatusChannels[i].category;
    return 0;
}

int CZxApiChannel::ZXGetAvailableChannel()
{
    if (m_name.IsEmpty())
        return 0;
    int count = CZxApi::ZXGetAvailableChannel(m_kind, m_name);
    if (count <= 0) {
        m_listCount = -1;
        m_list = nullptr;
        return 0;
    }
    m_list = GetChannelList();
    m_listCount = count;
    if (GetTraceEnable()) {
        CTraceLog trace(L"CZxApiChannel::ZXGetAvailableChannel");
        for (int i = 0; i < m_listCount; ++i)
            trace.Printf(L"Channel = %#x, Mode = %#x\n", static_cast<unsigned>(m_list[i].Channel),
                         static_cast<unsigned>(m_list[i].Mode));
    }
    return 1;
}

DWORD CZxApiChannel::GetSelectedChannel() const
{
    CSrwHold hold(m_memberLock, CSrwHold::Shared);
    return SelectedChannelLocked();
}

WORD CZxApiChannel::GetSelectedMode() const
{
    CSrwHold hold(m_memberLock, CSrwHold::Shared);
    return (m_selected && m_selectedChannel) ? m_selectedMode : 0;
}

int CZxApiChannel::IsChannelSelected() const
{
    CSrwHold hold(m_memberLock, CSrwHold::Shared);
    return m_selected;
}

int CZxApiChannel::SelectChannel(DWORD channel, WORD modeMask)
{
    CTraceLog trace(L"CZxApiChannel::SelectChannel");
    trace.Printf(L"SelChannel = %#x, SelMode = %#x\n", static_cast<unsigned>(channel), static_cast<unsigned>(modeMask));
    if (m_hChannel.load() >= 0)
        return -1;
    if (!m_list || m_listCount < 1) {
        if (!ZXGetAvailableChannel()) {
            trace.Printf(L"failed ZXGetAvailableChannel()\n");
            CSrwHold hold(m_memberLock, CSrwHold::Alone);
            m_selected = 0;
            return -1;
        }
    }
    DWORD found = 0;
    WORD foundMode = 0;
    m_list = GetChannelList();
    int count = m_list ? m_listCount : 0;
    if (count > static_cast<int>(m_channelList.size()))
        count = static_cast<int>(m_channelList.size());
    for (int i = 0; i < count; ++i) {
        if (m_list[i].Channel != channel)
            continue;
        if ((m_list[i].Mode & modeMask) == modeMask) {
            found = channel;
            foundMode = m_list[i].Mode;
        }
        break;
    }
    trace.Printf(L"result get channel: Channel = %#x, Mode = %#x\n", static_cast<unsigned>(found),
                 static_cast<unsigned>(foundMode));
    CSrwHold hold(m_memberLock, CSrwHold::Alone);
    m_selectedChannel = found;
    m_selectedMode = foundMode;
    m_selected = (found == channel && channel != 0) ? 1 : 0;
    return m_selected;
}

int CZxApiChannel::OpenChannel()
{
    CTraceLog trace(L"CZxApiChannel::OpenChannel");
    const DWORD selected = GetSelectedChannel();
    if (!selected)
        return 0;
    const int handle = ZXOpenChannel(m_kind, m_name, selected);
    m_hChannel.store(handle);
    trace.Printf(L"m_hChannel : %d\n", handle);
    return handle;
}

void CZxApiChannel::CloseChannel()
{
    // One closer only, whoever comes first.
    const int handle = m_hChannel.exchange(-1);
    if (handle < 0)
        return;
    ZXCloseChannel(handle);
}

int CZxApiChannel::GetStatus(unsigned char* buffer, int* size) { return ZXGetStatus(m_hChannel, buffer, size); }
int CZxApiChannel::Send(const unsigned char* bytes, int length) { return ZXSend(m_hChannel, bytes, length); }
int CZxApiChannel::Receive(unsigned char* buffer, int* size, int timeoutMs)
{
    return ZXReceive(m_hChannel, buffer, size, timeoutMs);
}
int CZxApiChannel::ReceiveCancel() { return ZXReceiveCancel(m_hChannel); }
