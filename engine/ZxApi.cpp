#include "ZxApi.h"

#include "ExportResult.h"
#include "TraceLog.h"
#include "ZxApiBase.h"
#include "ZxBoundedCall.h"
#include "ZxCallGroup.h"

#include <cstring>
#include <vector>

namespace {
void TraceGivenUp(const wchar_t* callName, int result)
{
    CTraceLog trace(L"CZxApi");
    if (result == ZX_ERR_FAULT)
        trace.Printf(L"Exception Error : %s\n", callName);
    else if (result == CZxApi::ZX_ERR_ABANDONED)
        trace.Printf(L"%s : no answer; the call is left to end alone\n", callName);
}

// What a call copies between the caller and its block (see RunBounded):
// nothing, for a call that takes only a handle.
struct CNoCopies {
    void In(CZxBoundedCall&) const {}
    void Out(const CZxBoundedCall&) const {}
};

// A reply that the call reads into the block's own buffer (the caller's
// capacity and one byte more, the caller's size as the size in) and that is
// copied to the caller's buffer and size once the call has returned: the
// caller's buffer is never touched after the export returns.
class CReplyCopies {
public:
    CReplyCopies(unsigned char* buffer, int* size)
        : m_buffer(buffer), m_size(size), m_capacity(buffer && size && *size > 0 ? *size : 0)
    {
    }
    void In(CZxBoundedCall& call) const
    {
        call.buffer.assign(static_cast<size_t>(m_capacity) + 1, 0);
        call.size = m_size ? *m_size : 0;
    }
    void Out(const CZxBoundedCall& call) const
    {
        if (!m_size)
            return;
        if (m_buffer && m_capacity > 0)
            memcpy(m_buffer, call.buffer.data(), static_cast<size_t>(m_capacity));
        *m_size = call.size;
    }

private:
    unsigned char* m_buffer;
    int* m_size;
    int m_capacity;
};

// Bytes to send, copied into the block's own buffer (one byte more) before
// the call.
class CSendCopies {
public:
    CSendCopies(const unsigned char* bytes, int length) : m_bytes(bytes), m_length(length) {}
    void In(CZxBoundedCall& call) const
    {
        call.buffer.assign(static_cast<size_t>(m_length) + 1, 0);
        if (m_bytes && m_length > 0)
            memcpy(call.buffer.data(), m_bytes, static_cast<size_t>(m_length));
    }
    void Out(const CZxBoundedCall&) const {}

private:
    const unsigned char* m_bytes;
    int m_length;
};
} // namespace

CZxApi::CZxApi()
    : m_deviceIdResult(0), m_base(&CZxApiBase::Instance()), m_channelCount(-1), m_entries(), m_enabled(0),
      m_abandoned(0), m_group(CZxCallGroup::Current()), m_inLibrary(nullptr), m_cancelInLibrary(nullptr),
      m_closeInLibrary(nullptr)
{
    if (m_group)
        m_group->Join(this);
    m_enabled = m_base->Attach(&m_entries);
}

CZxApi::~CZxApi()
{
    // A given-up call keeps its own share and its count in the binding.
    if (m_inLibrary)
        m_inLibrary->Release();
    if (m_cancelInLibrary)
        m_cancelInLibrary->Release();
    if (m_closeInLibrary)
        m_closeInLibrary->Release();
    if (m_base)
        m_base->Detach();
    if (m_group)
        m_group->Leave(this);
}

int CZxApi::IsEnable() const
{
    return (m_base && m_enabled && m_base->IsEnable()) ? 1 : 0;
}

unsigned CZxApi::AddReference() { return m_base ? m_base->AddReference() : 0; }
unsigned CZxApi::ReleaseReference() { return m_base ? m_base->ReleaseReference() : 0; }

int CZxApi::ZXGetAvailableChannel(int kind, const wchar_t* name)
{
    if (!name || !m_base)
        return ZX_ERR_NO_LIBRARY;
    m_channelCount = m_base->ZXGetAvailableChannel(kind, name, &m_channelList, &m_abandoned);
    if (m_channelCount < 1)
        m_channelList.clear();
    return m_channelCount;
}

CWideString CZxApi::ZXGetDeviceID(int kind, const wchar_t* name)
{
    m_deviceIdResult = 0;
    if (!name || !m_base) {
        m_deviceId.Clear();
        return m_deviceId;
    }
    m_deviceId = m_base->ZXGetDeviceID(kind, name, &m_deviceIdResult, &m_abandoned);
    return m_deviceId;
}

bool CZxApi::SlotBusy(CZxBoundedCall** slot)
{
    // Called with m_gateLock held.
    if (!*slot)
        return false;
    if ((*slot)->IsInFlight())
        return true;
    (*slot)->Release();
    *slot = nullptr;
    return false;
}

bool CZxApi::HasCallInLibrary()
{
    std::lock_guard<std::mutex> hold(m_gateLock);
    return SlotBusy(&m_inLibrary);
}

bool CZxApi::RunGated(CZxBoundedCall* call, CZxBoundedCall** slot, int place, int handle, DWORD limitMs,
                      bool abandonable, int* result)
{
    *result = ZX_ERR_ABANDONED;
    if (!call) {
        *result = ZX_ERR_FAULT;
        return false;
    }
    const CZxGivenUpCalls::Place where = static_cast<CZxGivenUpCalls::Place>(place);
    {
        std::lock_guard<std::mutex> hold(m_gateLock);
        if (SlotBusy(slot)) {
            call->Release();
            return false;
        }
    }
    // A call given up on this channel by any user (another export's, most
    // often) is still in the library: answered at once.
    if (CZxGivenUpCalls::IsBusy(where, handle)) {
        call->Release();
        return false;
    }
    if (call->RunAndWait(*m_base, limitMs, abandonable ? &m_abandoned : nullptr)) {
        *result = call->Result();
        return true;
    }
    if (call->WasHandedOver()) {
        CZxGivenUpCalls::Keep(where, handle, 0, nullptr, call);
        std::lock_guard<std::mutex> hold(m_gateLock);
        if (!*slot) {
            *slot = call; // the caller's share, kept to know when it returns
            return false;
        }
    }
    call->Release();
    return false;
}

int CZxApi::ZXOpenChannel(int kind, const wchar_t* name, DWORD channel)
{
    if (!name || !m_base)
        return ZX_ERR_BAD;
    if (!IsEnable())
        return ZX_ERR_BAD;
    {
        std::lock_guard<std::mutex> hold(m_gateLock);
        if (SlotBusy(&m_inLibrary))
            return ZX_ERR_ABANDONED;
    }
    if (m_abandoned)
        return ZX_ERR_ABANDONED;
    CZxBoundedCall* givenUp = nullptr;
    const int handle = m_base->ZXOpenChannel(kind, name, channel, &givenUp, &m_abandoned);
    if (givenUp) {
        std::lock_guard<std::mutex> hold(m_gateLock);
        if (!m_inLibrary)
            m_inLibrary = givenUp;
        else
            givenUp->Release();
    }
    return handle;
}

template <class Proc, class Invoke, class Copies>
int CZxApi::RunBounded(const wchar_t* callName, Proc proc, Invoke invoke, const Copies& copies,
                       CZxBoundedCall** slot, int place, int handle, DWORD limitMs, bool abandonable)
{
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    CZxBoundedCall* call = CZxBoundedCall::Create([proc, invoke](CZxBoundedCall& c) { return invoke(proc, c); });
    if (call) {
        try {
            copies.In(*call);
        } catch (...) {
            call->Release();
            return ZX_ERR_FAULT;
        }
    }
    int result;
    if (RunGated(call, slot, place, handle, limitMs, abandonable, &result)) {
        copies.Out(*call);
        call->Release();
    }
    TraceGivenUp(callName, result);
    return result;
}

int CZxApi::ZXCloseChannel(int handle)
{
    // Like a cancel, a close is what may free a call stuck in the library:
    // it has a slot of its own. The library's release waits for the stuck
    // call either way (it counts in the binding).
    return RunBounded(
        L"ZXCloseChannel", m_entries.CloseChannel,
        [handle](ZXCloseChannelProc proc, CZxBoundedCall&) { return proc(handle); }, CNoCopies(),
        &m_closeInLibrary, CZxGivenUpCalls::CloseOnChannel, handle,
        CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs), false);
}

int CZxApi::ZXGetStatus(int handle, unsigned char* buffer, int* size)
{
    const bool hasBuffer = buffer != nullptr;
    return RunBounded(
        L"ZXGetStatus", m_entries.GetStatus,
        [handle, hasBuffer](ZXGetStatusProc proc, CZxBoundedCall& c) {
            return proc(handle, hasBuffer ? c.buffer.data() : nullptr, &c.size);
        },
        CReplyCopies(buffer, size), &m_inLibrary, CZxGivenUpCalls::OnChannel, handle,
        CZxApiBase::CallLimit(StatusCallLimitMs), true);
}

int CZxApi::ZXSend(int handle, const unsigned char* bytes, int length)
{
    if (length < 0)
        length = 0;
    const bool hasBytes = bytes != nullptr;
    return RunBounded(
        L"ZXSend", m_entries.Send,
        [handle, hasBytes, length](ZXSendProc proc, CZxBoundedCall& c) {
            return proc(handle, hasBytes ? c.buffer.data() : nullptr, length);
        },
        CSendCopies(bytes, length), &m_inLibrary, CZxGivenUpCalls::OnChannel, handle,
        CZxApiBase::CallLimit(SendCallLimitMs), true);
}

int CZxApi::ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs)
{
    const bool hasBuffer = buffer != nullptr;
    const DWORD limit =
        static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0) + CZxApiBase::CallLimit(ReceiveCallMarginMs);
    return RunBounded(
        L"ZXReceive", m_entries.Receive,
        [handle, hasBuffer, timeoutMs](ZXReceiveProc proc, CZxBoundedCall& c) {
            return proc(handle, hasBuffer ? c.buffer.data() : nullptr, &c.size, timeoutMs);
        },
        CReplyCopies(buffer, size), &m_inLibrary, CZxGivenUpCalls::OnChannel, handle, limit, true);
}

void CZxApi::AbandonCalls()
{
    InterlockedExchange(&m_abandoned, 1);
    // Wakes a caller waiting for one of this user's calls.
    CZxBoundedCall::WakeWaiters();
}

void CZxApi::AllowCalls()
{
    InterlockedExchange(&m_abandoned, 0);
    // The work that this user belongs to was given up, before or while
    // this ran: its calls stay abandoned.
    if (m_group && m_group->IsAbandoned())
        AbandonCalls();
}

int CZxApi::ZXReceiveCancel(int handle)
{
    // A cancel is what may free a receive stuck in the library, so it has a
    // slot of its own and is not held back by the given-up call.
    return RunBounded(
        L"ZXReceiveCancel", m_entries.ReceiveCancel,
        [handle](ZXReceiveCancelProc proc, CZxBoundedCall&) { return proc(handle); }, CNoCopies(),
        &m_cancelInLibrary, CZxGivenUpCalls::CancelOnChannel, handle,
        CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs), false);
}

void CZxApi::HandOverCancelAndClose(int handle, CZxBoundedCall** cancel, CZxBoundedCall** close)
{
    *cancel = nullptr;
    if (close)
        *close = nullptr;
    if (handle <= 0 || !m_base)
        return;
    auto handOver = [this](const wchar_t* callName, CZxBoundedCall::Work work) -> CZxBoundedCall* {
        CZxBoundedCall* call = CZxBoundedCall::Create(std::move(work));
        if (!call)
            return nullptr;
        // A limit of 0: the helper takes the call and the caller goes on.
        if (call->RunAndWait(*m_base, 0, nullptr) || call->WasHandedOver())
            return call;
        CTraceLog trace(L"CZxApi::HandOverCancelAndClose");
        trace.Printf(L"%s : no helper could take it\n", callName);
        call->Release();
        return nullptr;
    };
    ZXReceiveCancelProc cancelProc = m_entries.ReceiveCancel;
    ZXCloseChannelProc closeProc = m_entries.CloseChannel;
    if (cancelProc)
        *cancel = handOver(L"ZXReceiveCancel",
                           [cancelProc, handle](CZxBoundedCall&) { return cancelProc(handle); });
    if (close && closeProc)
        *close = handOver(L"ZXCloseChannel", [closeProc, handle](CZxBoundedCall&) { return closeProc(handle); });
}
