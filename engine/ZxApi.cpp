#include "ZxApi.h"

#include "ExportResult.h"
#include "FaultGuard.h"
#include "TraceLog.h"
#include "ZxApiBase.h"
#include "ZxCallWorkers.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Completion of bounded calls and abandonment of a user's calls are both
// told through this lock and condition: waits on them stay in the process
// (no kernel object per call).
SRWLOCK g_callLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_callChanged = CONDITION_VARIABLE_INIT;

// One library call on a helper thread. The block is shared by the caller
// and the helper (two references); whoever lets go last frees it, so a
// caller that stops waiting leaves the helper with everything it uses.
struct BoundedCall {
    enum Kind { Status, Send, Receive };
    LONG refs = 2;
    Kind kind = Status;
    ZxApiEntryPoints entries = {};
    int handle = 0;
    int timeoutMs = 0;
    bool hasBuffer = false;
    std::vector<unsigned char> buffer;
    int size = 0;
    int result = ZX_ERR_FAULT;
    bool completed = false;    // guarded by g_callLock
    HMODULE library = nullptr; // held while the call runs

    void Release()
    {
        if (InterlockedDecrement(&refs) == 0)
            delete this;
    }
};

int RunCall(BoundedCall& call)
{
    unsigned char* data = call.hasBuffer ? call.buffer.data() : nullptr;
    switch (call.kind) {
    case BoundedCall::Status:
        return CFaultGuard::Run([&]() { return call.entries.GetStatus(call.handle, data, &call.size); },
                                ZX_ERR_FAULT);
    case BoundedCall::Send:
        return CFaultGuard::Run([&]() { return call.entries.Send(call.handle, data, call.size); }, ZX_ERR_FAULT);
    case BoundedCall::Receive:
        return CFaultGuard::Run(
            [&]() { return call.entries.Receive(call.handle, data, &call.size, call.timeoutMs); }, ZX_ERR_FAULT);
    }
    return ZX_ERR_FAULT;
}

void CallDone(BoundedCall& call)
{
    AcquireSRWLockExclusive(&g_callLock);
    call.completed = true;
    WakeAllConditionVariable(&g_callChanged);
    ReleaseSRWLockExclusive(&g_callLock);
}

// The helper's side (CZxCallWorkers task and finish).
void RunOnHelper(void* parameter)
{
    BoundedCall* call = static_cast<BoundedCall*>(parameter);
    call->result = RunCall(*call);
    // Out of the library now: its reference goes before the caller hears
    // of the end, so the last user's unload really unloads it.
    if (call->library)
        FreeLibrary(call->library);
    call->library = nullptr;
}

void FinishOnHelper(void* parameter)
{
    BoundedCall* call = static_cast<BoundedCall*>(parameter);
    CallDone(*call);
    call->Release();
}

HMODULE HoldModuleOf(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

// Runs the call on a helper and waits for it at most limitMs or until the
// user's calls are abandoned. The call's buffer (capacity *size when given)
// is copied in and out, so the caller's memory is never touched after this
// returns.
int Bounded(BoundedCall::Kind kind, const ZxApiEntryPoints& entries, const volatile LONG* abandoned, int handle,
            unsigned char* buffer, const unsigned char* input, int* size, int length, int timeoutMs, DWORD limitMs,
            const wchar_t* callName)
{
    if (*abandoned)
        return CZxApi::ZX_ERR_ABANDONED;
    BoundedCall* call = new (std::nothrow) BoundedCall;
    if (!call)
        return ZX_ERR_FAULT;
    call->kind = kind;
    call->entries = entries;
    call->handle = handle;
    call->timeoutMs = timeoutMs;
    const int capacity = kind == BoundedCall::Send ? length : (buffer && size && *size > 0 ? *size : 0);
    call->size = kind == BoundedCall::Send ? length : (size ? *size : 0);
    call->hasBuffer = kind == BoundedCall::Send ? input != nullptr : buffer != nullptr;
    try {
        call->buffer.assign(static_cast<size_t>(capacity > 0 ? capacity : 0) + 1, 0);
    } catch (...) {
        delete call;
        return ZX_ERR_FAULT;
    }
    if (kind == BoundedCall::Send && input && length > 0)
        memcpy(call->buffer.data(), input, static_cast<size_t>(length));
    const void* entry = kind == BoundedCall::Status ? reinterpret_cast<const void*>(entries.GetStatus)
                        : kind == BoundedCall::Send ? reinterpret_cast<const void*>(entries.Send)
                                                    : reinterpret_cast<const void*>(entries.Receive);
    call->library = HoldModuleOf(entry);
    if (!CZxCallWorkers::Run(&RunOnHelper, &FinishOnHelper, call)) {
        // No helper: the call runs here, unbounded but still guarded.
        if (call->library)
            FreeLibrary(call->library);
        call->library = nullptr;
        call->result = RunCall(*call);
        call->completed = true;
        InterlockedDecrement(&call->refs); // the helper's reference
    }
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    bool timedOut = false;
    AcquireSRWLockExclusive(&g_callLock);
    while (!call->completed && !*abandoned) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        SleepConditionVariableSRW(&g_callChanged, &g_callLock, static_cast<DWORD>(deadline - now), 0);
    }
    const bool completed = call->completed;
    ReleaseSRWLockExclusive(&g_callLock);
    int result;
    if (completed) {
        result = call->result;
        if (result == ZX_ERR_FAULT) {
            CTraceLog trace(L"CZxApi");
            trace.Printf(L"Exception Error : %s\n", callName);
        }
        if (kind != BoundedCall::Send && size) {
            if (buffer && capacity > 0)
                memcpy(buffer, call->buffer.data(), static_cast<size_t>(capacity));
            *size = call->size;
        }
    } else {
        CTraceLog trace(L"CZxApi");
        trace.Printf(L"%s : no answer %s; the call is left to end alone\n", callName,
                     timedOut ? L"within its limit" : L"before the stop");
        result = CZxApi::ZX_ERR_ABANDONED;
    }
    call->Release();
    return result;
}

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
} // namespace

CZxApi::CZxApi()
    : m_deviceIdResult(0), m_base(&CZxApiBase::Instance()), m_channelCount(-1), m_entries(), m_enabled(0),
      m_abandoned(0)
{
    m_enabled = m_base->Attach(&m_entries);
}

CZxApi::~CZxApi()
{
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
    m_channelCount = m_base->ZXGetAvailableChannel(kind, name, &m_channelList);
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
    m_deviceId = m_base->ZXGetDeviceID(kind, name, &m_deviceIdResult);
    return m_deviceId;
}

int CZxApi::ZXOpenChannel(int kind, const wchar_t* name, DWORD channel)
{
    if (!name || !m_base)
        return ZX_ERR_BAD;
    if (!IsEnable())
        return ZX_ERR_BAD;
    return m_base->ZXOpenChannel(kind, name, channel);
}

int CZxApi::ZXCloseChannel(int handle)
{
    ZXCloseChannelProc proc = m_entries.CloseChannel;
    return GuardedCall(proc, L"ZXCloseChannel", [&]() { return proc(handle); });
}

int CZxApi::ZXGetStatus(int handle, unsigned char* buffer, int* size)
{
    if (!m_entries.GetStatus)
        return ZX_ERR_NO_LIBRARY;
    return Bounded(BoundedCall::Status, m_entries, &m_abandoned, handle, buffer, nullptr, size, 0, 0, StatusCallLimitMs,
                   L"ZXGetStatus");
}

int CZxApi::ZXSend(int handle, const unsigned char* bytes, int length)
{
    if (!m_entries.Send)
        return ZX_ERR_NO_LIBRARY;
    return Bounded(BoundedCall::Send, m_entries, &m_abandoned, handle, nullptr, bytes, nullptr, length < 0 ? 0 : length,
                   0, SendCallLimitMs, L"ZXSend");
}

int CZxApi::ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs)
{
    if (!m_entries.Receive)
        return ZX_ERR_NO_LIBRARY;
    const DWORD limit = static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0) + ReceiveCallMarginMs;
    return Bounded(BoundedCall::Receive, m_entries, &m_abandoned, handle, buffer, nullptr, size, 0, timeoutMs, limit,
                   L"ZXReceive");
}

void CZxApi::AbandonCalls()
{
    InterlockedExchange(&m_abandoned, 1);
    // Taken so that a caller between its check and its sleep hears it.
    AcquireSRWLockExclusive(&g_callLock);
    WakeAllConditionVariable(&g_callChanged);
    ReleaseSRWLockExclusive(&g_callLock);
}

void CZxApi::AllowCalls() { InterlockedExchange(&m_abandoned, 0); }

int CZxApi::ZXReceiveCancel(int handle)
{
    ZXReceiveCancelProc proc = m_entries.ReceiveCancel;
    return GuardedCall(proc, L"ZXReceiveCancel", [&]() { return proc(handle); });
}
