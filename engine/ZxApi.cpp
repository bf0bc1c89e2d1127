#include "ZxApi.h"

#include "ExportResult.h"
#include "FaultGuard.h"
#include "TraceLog.h"
#include "ZxApiBase.h"
#include "ZxBoundedCall.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
template <class Proc, class F>
int GuardedCall(Proc proc, const wchar_t* callName, F&& call)
{
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    int result = CFaultGuard::Run(call, ZX_ERR_FAULT);
    if (result == ZX_ERR_FAULT) {
        CTraceLog trace(L"CZxApi");
        trace.Printf(L"Exception Error : %s\n", callName);
    }
    return result;
}

void TraceGivenUp(const wchar_t* callName, int result)
{
    CTraceLog trace(L"CZxApi");
    if (result == ZX_ERR_FAULT)
        trace.Printf(L"Exception Error : %s\n", callName);
    else if (result == CZxApi::ZX_ERR_ABANDONED)
        trace.Printf(L"%s : no answer; the call is left to end alone\n", callName);
}
} // namespace

CZxApi::CZxApi()
    : m_deviceIdResult(0), m_base(&CZxApiBase::Instance()), m_channelCount(-1), m_entries(), m_enabled(0),
      m_abandoned(0), m_inLibrary(nullptr), m_cancelInLibrary(nullptr), m_closeInLibrary(nullptr)
{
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

bool CZxApi::RunGated(CZxBoundedCall* call, CZxBoundedCall** slot, DWORD limitMs, bool abandonable, int* result)
{
    *result = ZX_ERR_ABANDONED;
    if (!call) {
        *result = ZX_ERR_FAULT;
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(m_gateLock);
        if (SlotBusy(slot)) {
            call->Release();
            return false;
        }
    }
    if (call->RunAndWait(*m_base, limitMs, abandonable ? &m_abandoned : nullptr)) {
        *result = call->Result();
        return true;
    }
    if (call->WasHandedOver()) {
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
    const int handle = m_base->ZXOpenChannel(kind, name, channel, &givenUp);
    if (givenUp) {
        std::lock_guard<std::mutex> hold(m_gateLock);
        if (!m_inLibrary)
            m_inLibrary = givenUp;
        else
            givenUp->Release();
    }
    return handle;
}

int CZxApi::ZXCloseChannel(int handle)
{
    ZXCloseChannelProc proc = m_entries.CloseChannel;
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    // Like a cancel, a close is what may free a call stuck in the library:
    // it has a slot of its own. The library's release waits for the stuck
    // call either way (it counts in the binding).
    CZxBoundedCall* call = CZxBoundedCall::Create([proc, handle](CZxBoundedCall&) { return proc(handle); });
    int result;
    if (RunGated(call, &m_closeInLibrary, CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs), false, &result))
        call->Release();
    TraceGivenUp(L"ZXCloseChannel", result);
    return result;
}

int CZxApi::ZXGetStatus(int handle, unsigned char* buffer, int* size)
{
    ZXGetStatusProc proc = m_entries.GetStatus;
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    // The call reads into its own copy: the caller's buffer is never
    // touched after this returns.
    const int capacity = buffer && size && *size > 0 ? *size : 0;
    const bool hasBuffer = buffer != nullptr;
    CZxBoundedCall* call = CZxBoundedCall::Create([proc, handle, hasBuffer](CZxBoundedCall& c) {
        return proc(handle, hasBuffer ? c.buffer.data() : nullptr, &c.size);
    });
    if (call) {
        try {
            call->buffer.assign(static_cast<size_t>(capacity) + 1, 0);
        } catch (...) {
            call->Release();
            return ZX_ERR_FAULT;
        }
        call->size = size ? *size : 0;
    }
    int result;
    if (RunGated(call, &m_inLibrary, CZxApiBase::CallLimit(StatusCallLimitMs), true, &result)) {
        if (size) {
            if (buffer && capacity > 0)
                memcpy(buffer, call->buffer.data(), static_cast<size_t>(capacity));
            *size = call->size;
        }
        call->Release();
    }
    TraceGivenUp(L"ZXGetStatus", result);
    return result;
}

int CZxApi::ZXSend(int handle, const unsigned char* bytes, int length)
{
    ZXSendProc proc = m_entries.Send;
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    if (length < 0)
        length = 0;
    const bool hasBytes = bytes != nullptr;
    CZxBoundedCall* call = CZxBoundedCall::Create([proc, handle, hasBytes, length](CZxBoundedCall& c) {
        return proc(handle, hasBytes ? c.buffer.data() : nullptr, length);
    });
    if (call) {
        try {
            call->buffer.assign(static_cast<size_t>(length) + 1, 0);
        } catch (...) {
            call->Release();
            return ZX_ERR_FAULT;
        }
        if (bytes && length > 0)
            memcpy(call->buffer.data(), bytes, static_cast<size_t>(length));
    }
    int result;
    if (RunGated(call, &m_inLibrary, CZxApiBase::CallLimit(SendCallLimitMs), true, &result))
        call->Release();
    TraceGivenUp(L"ZXSend", result);
    return result;
}

int CZxApi::ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs)
{
    ZXReceiveProc proc = m_entries.Receive;
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    const int capacity = buffer && size && *size > 0 ? *size : 0;
    const bool hasBuffer = buffer != nullptr;
    CZxBoundedCall* call = CZxBoundedCall::Create([proc, handle, hasBuffer, timeoutMs](CZxBoundedCall& c) {
        return proc(handle, hasBuffer ? c.buffer.data() : nullptr, &c.size, timeoutMs);
    });
    if (call) {
        try {
            call->buffer.assign(static_cast<size_t>(capacity) + 1, 0);
        } catch (...) {
            call->Release();
            return ZX_ERR_FAULT;
        }
        call->size = size ? *size : 0;
    }
    const DWORD limit =
        static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0) + CZxApiBase::CallLimit(ReceiveCallMarginMs);
    int result;
    if (RunGated(call, &m_inLibrary, limit, true, &result)) {
        if (size) {
            if (buffer && capacity > 0)
                memcpy(buffer, call->buffer.data(), static_cast<size_t>(capacity));
            *size = call->size;
        }
        call->Release();
    }
    TraceGivenUp(L"ZXReceive", result);
    return result;
}

void CZxApi::AbandonCalls()
{
    InterlockedExchange(&m_abandoned, 1);
    // Wakes a caller waiting for one of this user's calls.
    CZxBoundedCall::WakeWaiters();
}

void CZxApi::AllowCalls() { InterlockedExchange(&m_abandoned, 0); }

int CZxApi::ZXReceiveCancel(int handle)
{
    ZXReceiveCancelProc proc = m_entries.ReceiveCancel;
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    // A cancel is what may free a receive stuck in the library, so it has a
    // slot of its own and is not held back by the given-up call.
    CZxBoundedCall* call = CZxBoundedCall::Create([proc, handle](CZxBoundedCall&) { return proc(handle); });
    int result;
    if (RunGated(call, &m_cancelInLibrary, CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs), false, &result))
        call->Release();
    TraceGivenUp(L"ZXReceiveCancel", result);
    return result;
}
