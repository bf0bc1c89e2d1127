#include "ZxApi.h"

#include "ExportResult.h"
#include "FaultGuard.h"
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
      m_abandoned(0), m_group(CZxCallGroup::Current())
{
    if (m_group)
        m_group->Join(this);
    m_enabled = m_base->Attach(&m_entries);
}

CZxApi::~CZxApi()
{
    // A given-up call keeps its own share and its count in the binding.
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

void CZxApi::NoteGivenUp(const std::wstring& printer)
{
    try {
        std::lock_guard<std::mutex> hold(m_gateLock);
        m_givenUpPrinter = printer;
    } catch (...) {
    }
}

bool CZxApi::HasCallInLibrary()
{
    std::wstring printer;
    {
        std::lock_guard<std::mutex> hold(m_gateLock);
        printer = m_givenUpPrinter;
    }
    return !printer.empty() && CZxGivenUpCalls::CountOf(printer) > 0;
}

bool CZxApi::RunGated(CZxBoundedCall* call, int kind, int handle, DWORD limitMs, bool abandonable, int* result)
{
    *result = ZX_ERR_ABANDONED;
    if (!call) {
        *result = ZX_ERR_FAULT;
        return false;
    }
    const CZxGivenUpCalls::Kind what = static_cast<CZxGivenUpCalls::Kind>(kind);
    std::wstring printer;
    try {
        printer = CZxGivenUpCalls::ChannelKey(handle);
        call->SetPlace(printer, what);
        call->OnChannel(handle, false); // a teardown of the handle may follow it
    } catch (...) {
        call->Release();
        *result = ZX_ERR_FAULT;
        return false;
    }
    // A call of this kind given up for the printer by any user (another
    // export's, most often, on an earlier handle) is still in the library,
    // or the printer's given-up calls take its share: answered at once.
    if (!CZxGivenUpCalls::MayStart(printer, what)) {
        call->Release();
        return false;
    }
    if (call->RunAndWait(*m_base, limitMs, abandonable ? &m_abandoned : nullptr)) {
        *result = call->Result();
        return true;
    }
    if (call->GiveUp())
        NoteGivenUp(printer);
    call->Release();
    return false;
}

int CZxApi::ZXOpenChannel(int kind, const wchar_t* name, DWORD channel)
{
    if (!name || !m_base)
        return ZX_ERR_BAD;
    if (!IsEnable())
        return ZX_ERR_BAD;
    if (m_abandoned)
        return ZX_ERR_ABANDONED;
    const int handle = m_base->ZXOpenChannel(kind, name, channel, &m_abandoned);
    if (handle == ZX_ERR_ABANDONED) {
        try {
            NoteGivenUp(CZxGivenUpCalls::PrinterKey(kind, name));
        } catch (...) {
        }
    }
    return handle;
}

template <class Proc, class Invoke, class Copies>
int CZxApi::RunBounded(const wchar_t* callName, Proc proc, Invoke invoke, const Copies& copies, int kind,
                       int handle, DWORD limitMs, bool abandonable)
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
    if (RunGated(call, kind, handle, limitMs, abandonable, &result)) {
        copies.Out(*call);
        call->Release();
    }
    TraceGivenUp(callName, result);
    return result;
}

int CZxApi::ZXCloseChannel(int handle)
{
    if (!m_entries.CloseChannel)
        return ZX_ERR_NO_LIBRARY;
    return RunTeardown(L"ZXCloseChannel", handle, nullptr, m_entries.CloseChannel);
}

int CZxApi::RunTeardown(const wchar_t* callName, int handle, ZXReceiveCancelProc cancel, ZXCloseChannelProc close)
{
    if (!m_base)
        return ZX_ERR_NO_LIBRARY;
    // Counted under the printer the handle was opened for. A close forgets
    // that record before it enters the library: once it has returned the
    // library may give the number to another open, whose record must stay.
    const std::wstring printer = TeardownPrinter(handle);
    const DWORD limit = CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs);
    if (close) {
        CZxGivenUpCalls::ChannelClosed(handle);
        // The handle's close is in the library already: it closes the
        // channel, and this close waits for its answer instead of closing
        // the number a second time.
        if (CZxBoundedCall* closing = CZxBoundedCall::FindClosing(handle)) {
            const int result = closing->Wait(limit, nullptr) ? closing->Result() : ZX_ERR_ABANDONED;
            closing->Release();
            TraceGivenUp(callName, result);
            return result;
        }
    }
    // A teardown is never held back by the printer's given-up calls: it is
    // what may free them, and every caller drops the handle after it.
    if (CZxBoundedCall* call = NewTeardown(handle, cancel, close, printer)) {
        if (call->RunAndWait(*m_base, limit, nullptr)) {
            const int result = call->Result();
            call->Release();
            TraceGivenUp(callName, result);
            return result;
        }
        if (call->WasHandedOver()) {
            // It stays in the library and counts for its printer until it
            // returns.
            if (call->GiveUp())
                NoteGivenUp(printer);
            call->Release();
            TraceGivenUp(callName, ZX_ERR_ABANDONED);
            return ZX_ERR_ABANDONED;
        }
        call->Release();
    }
    return TeardownWithoutHelper(callName, handle, cancel, close);
}

std::wstring CZxApi::TeardownPrinter(int handle)
{
    try {
        return CZxGivenUpCalls::ChannelKey(handle);
    } catch (...) {
        return std::wstring(); // not counted without memory; it is made all the same
    }
}

CZxBoundedCall* CZxApi::NewTeardown(int handle, ZXReceiveCancelProc cancel, ZXCloseChannelProc close,
                                    const std::wstring& printer)
{
    CZxBoundedCall* call = CZxBoundedCall::Create([cancel, close, handle](CZxBoundedCall&) {
        return RunTeardownSteps(cancel, close, handle);
    });
    if (call) {
        if (!printer.empty())
            call->SetPlace(printer, close ? CZxGivenUpCalls::Close : CZxGivenUpCalls::Cancel);
        call->OnChannel(handle, close != nullptr);
    }
    return call;
}

int CZxApi::RunTeardownSteps(ZXReceiveCancelProc cancel, ZXCloseChannelProc close, int handle)
{
    // Each step guarded: a cancel that faults still lets the channel be
    // closed.
    int result = 0;
    if (cancel)
        result = CFaultGuard::Run([&]() { return cancel(handle); }, ZX_ERR_FAULT);
    if (close)
        result = CFaultGuard::Run([&]() { return close(handle); }, ZX_ERR_FAULT);
    return result;
}

int CZxApi::TeardownWithoutHelper(const wchar_t* callName, int handle, ZXReceiveCancelProc cancel,
                                  ZXCloseChannelProc close, CZxBoundedCall** holder)
{
    CTraceLog trace(L"CZxApi::TeardownWithoutHelper");
    // No helper could be had (every thread the library may keep is inside a
    // call, or none could be made). A call of the handle that is stuck in
    // the library makes the teardown once it returns; else the teardown is
    // made here, on the caller's thread.
    if (CZxBoundedCall* stuck = CZxBoundedCall::TeardownAfterStuckCall(handle, cancel, close)) {
        trace.Printf(L"%s : handed to the helper of a call stuck on the handle\n", callName);
        if (holder)
            *holder = stuck;
        else
            stuck->Release();
        return ZX_ERR_ABANDONED;
    }
    if (!m_base || !m_base->BeginCall())
        return ZX_ERR_NO_LIBRARY;
    trace.Printf(L"%s : no helper; made on the caller's thread\n", callName);
    const int result = RunTeardownSteps(cancel, close, handle);
    m_base->EndCall();
    TraceGivenUp(callName, result);
    return result;
}

int CZxApi::ZXGetStatus(int handle, unsigned char* buffer, int* size)
{
    const bool hasBuffer = buffer != nullptr;
    return RunBounded(
        L"ZXGetStatus", m_entries.GetStatus,
        [handle, hasBuffer](ZXGetStatusProc proc, CZxBoundedCall& c) {
            return proc(handle, hasBuffer ? c.buffer.data() : nullptr, &c.size);
        },
        CReplyCopies(buffer, size), CZxGivenUpCalls::OnChannel, handle,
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
        CSendCopies(bytes, length), CZxGivenUpCalls::OnChannel, handle,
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
        CReplyCopies(buffer, size), CZxGivenUpCalls::OnChannel, handle, limit, true);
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
    // A cancel is what may free a receive stuck in the library: it is never
    // held back by the printer's given-up calls.
    if (!m_entries.ReceiveCancel)
        return ZX_ERR_NO_LIBRARY;
    return RunTeardown(L"ZXReceiveCancel", handle, m_entries.ReceiveCancel, nullptr);
}

CZxBoundedCall* CZxApi::HandOverCancelAndClose(int handle, bool close, bool watched, CZxBoundedCall* cancelled)
{
    if (handle <= 0 || !m_base)
        return nullptr;
    ZXReceiveCancelProc cancelProc = m_entries.ReceiveCancel;
    ZXCloseChannelProc closeProc = close ? m_entries.CloseChannel : nullptr;
    if (!cancelProc && !closeProc)
        return nullptr;
    const std::wstring printer = TeardownPrinter(handle);
    if (close) {
        CZxGivenUpCalls::ChannelClosed(handle);
        // The handle's close is in the library already: that block is this
        // teardown.
        if (CZxBoundedCall* closing = CZxBoundedCall::FindClosing(handle)) {
            if (watched)
                return closing;
            closing->Release();
            return nullptr;
        }
        // The cancel that the stop of the channel's worker handed over is
        // still in the library: the close joins the block that holds it
        // (its own, or the worker's call stuck on the handle when no helper
        // was free at the stop) and comes once the cancel has returned,
        // never beside or before it.
        if (cancelled && cancelled->Handle() == handle && cancelled->AddAfterReturn(nullptr, closeProc, handle)) {
            cancelled->AddRef();
            if (!watched) {
                NobodyWaitsFor(cancelled);
                cancelled->Release();
                return nullptr;
            }
            return cancelled;
        }
    }
    // The cancel, then the close, on the one helper. A teardown that stays
    // in the library counts for its printer once it has been there longer
    // than the call limit, whether nobody waits for it or its watcher stops
    // waiting sooner (CZxApiChannel::DisposeAll).
    if (CZxBoundedCall* call = NewTeardown(handle, cancelProc, closeProc, printer)) {
        // A limit of 0: the helper takes the call and the caller goes on.
        if (call->RunAndWait(*m_base, 0, nullptr) || call->WasHandedOver()) {
            if (!watched) {
                NobodyWaitsFor(call);
                call->Release();
                return nullptr;
            }
            return call;
        }
        call->Release();
    }
    CZxBoundedCall* holder = nullptr;
    TeardownWithoutHelper(close ? L"ZXReceiveCancel, ZXCloseChannel" : L"ZXReceiveCancel", handle, cancelProc,
                          closeProc, watched ? &holder : nullptr);
    return holder;
}

void CZxApi::NobodyWaitsFor(CZxBoundedCall* teardown)
{
    if (teardown)
        teardown->GiveUpAfter(CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs));
}
