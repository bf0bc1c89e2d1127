#include "ZxApi.h"

#include "ExportResult.h"
#include "FaultGuard.h"
#include "TraceLog.h"
#include "ZxApiBase.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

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
    HANDLE done = nullptr;
    HMODULE library = nullptr; // held while the call runs
    HMODULE engine = nullptr;  // the code of the helper itself

    void Release()
    {
        if (InterlockedDecrement(&refs) == 0) {
            if (done)
                CloseHandle(done);
            delete this;
        }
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

DWORD WINAPI BoundedCallThread(void* parameter)
{
    BoundedCall* call = static_cast<BoundedCall*>(parameter);
    call->result = RunCall(*call);
    HMODULE library = call->library;
    HMODULE engine = call->engine;
    SetEvent(call->done);
    call->Release();
    if (library)
        FreeLibrary(library);
    if (engine)
        FreeLibraryAndExitThread(engine, 0);
    return 0;
}

HMODULE HoldModuleOf(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

// Runs the call on a helper and waits for it at most limitMs or until the
// abandon event is set. The call's buffer (capacity *size when given) is
// copied in and out, so the caller's memory is never touched after this
// returns.
int Bounded(BoundedCall::Kind kind, const ZxApiEntryPoints& entries, HANDLE abandon, int handle,
            unsigned char* buffer, const unsigned char* input, int* size, int length, int timeoutMs, DWORD limitMs,
            const wchar_t* callName)
{
    if (abandon && WaitForSingleObject(abandon, 0) == WAIT_OBJECT_0)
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
    call->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const void* entry = kind == BoundedCall::Status ? reinterpret_cast<const void*>(entries.GetStatus)
                        : kind == BoundedCall::Send ? reinterpret_cast<const void*>(entries.Send)
                                                    : reinterpret_cast<const void*>(entries.Receive);
    call->library = HoldModuleOf(entry);
    call->engine = HoldModuleOf(reinterpret_cast<const void*>(&BoundedCallThread));
    HANDLE thread = call->done ? CreateThread(nullptr, 0, &BoundedCallThread, call, 0, nullptr) : nullptr;
    if (!thread) {
        // No helper: the call runs here, unbounded but still guarded.
        if (call->library)
            FreeLibrary(call->library);
        if (call->engine)
            FreeLibrary(call->engine);
        call->library = call->engine = nullptr;
        call->result = RunCall(*call);
        SetEvent(call->done);
    } else {
        CloseHandle(thread);
    }
    HANDLE waits[2] = {call->done, abandon};
    const DWORD count = abandon ? 2 : 1;
    const DWORD woken = call->done ? WaitForMultipleObjects(count, waits, FALSE, limitMs) : WAIT_FAILED;
    int result;
    if (woken == WAIT_OBJECT_0) {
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
                     woken == WAIT_TIMEOUT ? L"within its limit" : L"before the stop");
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
      m_abandon(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    m_enabled = m_base->Attach(&m_entries);
}

CZxApi::~CZxApi()
{
    if (m_abandon)
        CloseHandle(m_abandon);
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
    return Bounded(BoundedCall::Status, m_entries, m_abandon, handle, buffer, nullptr, size, 0, 0, StatusCallLimitMs,
                   L"ZXGetStatus");
}

int CZxApi::ZXSend(int handle, const unsigned char* bytes, int length)
{
    if (!m_entries.Send)
        return ZX_ERR_NO_LIBRARY;
    return Bounded(BoundedCall::Send, m_entries, m_abandon, handle, nullptr, bytes, nullptr, length < 0 ? 0 : length,
                   0, SendCallLimitMs, L"ZXSend");
}

int CZxApi::ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs)
{
    if (!m_entries.Receive)
        return ZX_ERR_NO_LIBRARY;
    const DWORD limit = static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0) + ReceiveCallMarginMs;
    return Bounded(BoundedCall::Receive, m_entries, m_abandon, handle, buffer, nullptr, size, 0, timeoutMs, limit,
                   L"ZXReceive");
}

void CZxApi::AbandonCalls()
{
    if (m_abandon)
        SetEvent(m_abandon);
}

void CZxApi::AllowCalls()
{
    if (m_abandon)
        ResetEvent(m_abandon);
}

int CZxApi::ZXReceiveCancel(int handle)
{
    ZXReceiveCancelProc proc = m_entries.ReceiveCancel;
    return GuardedCall(proc, L"ZXReceiveCancel", [&]() { return proc(handle); });
}
