#include "ZxBoundedCall.h"

#include "FaultGuard.h"
#include "ExportResult.h"
#include "ZxApiBase.h"
#include "ZxCallWorkers.h"

#include <new>

namespace {
// Completion of bounded calls and abandonment of a user's calls are both
// told through this lock and condition: waits on them stay in the process
// (no kernel object per call).
SRWLOCK g_callLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_callChanged = CONDITION_VARIABLE_INIT;
} // namespace

CZxBoundedCall* CZxBoundedCall::Create(Work work)
{
    try {
        return new CZxBoundedCall(std::move(work));
    } catch (...) {
        return nullptr;
    }
}

void CZxBoundedCall::AddRef() { InterlockedIncrement(&m_refs); }

void CZxBoundedCall::Release()
{
    if (InterlockedDecrement(&m_refs) == 0)
        delete this;
}

void CZxBoundedCall::WakeWaiters()
{
    AcquireSRWLockExclusive(&g_callLock);
    WakeAllConditionVariable(&g_callChanged);
    ReleaseSRWLockExclusive(&g_callLock);
}

void CZxBoundedCall::RunOnHelper(void* self)
{
    CZxBoundedCall* call = static_cast<CZxBoundedCall*>(self);
    const int result = CFaultGuard::Run([&]() { return call->m_work(*call); }, ZX_ERR_FAULT);
    if (call->onReturn) {
        try {
            call->onReturn(*call);
        } catch (...) {
        }
    }
    ZXCloseChannelProc close = nullptr;
    int handle = 0;
    AcquireSRWLockExclusive(&g_callLock);
    call->m_result = result;
    call->m_returned = true;
    close = call->m_close;
    handle = call->m_closeHandle;
    call->m_close = nullptr;
    ReleaseSRWLockExclusive(&g_callLock);
    // The owner closed the channel while this call was inside the library:
    // the close comes now, after the call and before the binding may go.
    if (close && handle == 0)
        handle = result;
    if (close && handle > 0)
        CFaultGuard::Run([&]() { return close(handle); }, ZX_ERR_FAULT);
    // Out of the library: the last user's release and unload may run now
    // (on this helper, when the users are gone already).
    call->m_base->EndCall();
}

void CZxBoundedCall::FinishOnHelper(void* self)
{
    CZxBoundedCall* call = static_cast<CZxBoundedCall*>(self);
    AcquireSRWLockExclusive(&g_callLock);
    call->m_completed = true;
    WakeAllConditionVariable(&g_callChanged);
    ReleaseSRWLockExclusive(&g_callLock);
    call->Release(); // the helper's share
}

bool CZxBoundedCall::RunAndWait(CZxApiBase& base, DWORD limitMs, const volatile LONG* abandoned)
{
    if (abandoned && *abandoned)
        return false;
    if (!base.BeginCall())
        return false;
    m_base = &base;
    AddRef(); // the helper's share
    AcquireSRWLockExclusive(&g_callLock);
    m_started = true;
    ReleaseSRWLockExclusive(&g_callLock);
    if (!CZxCallWorkers::Run(&CZxBoundedCall::RunOnHelper, &CZxBoundedCall::FinishOnHelper, this)) {
        AcquireSRWLockExclusive(&g_callLock);
        m_started = false;
        ReleaseSRWLockExclusive(&g_callLock);
        base.EndCall();
        Release();
        return false;
    }
    return Wait(limitMs, abandoned);
}

bool CZxBoundedCall::Wait(DWORD limitMs, const volatile LONG* abandoned)
{
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    AcquireSRWLockExclusive(&g_callLock);
    while (!m_completed && !(abandoned && *abandoned)) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        SleepConditionVariableSRW(&g_callChanged, &g_callLock, static_cast<DWORD>(deadline - now), 0);
    }
    const bool completed = m_completed;
    ReleaseSRWLockExclusive(&g_callLock);
    return completed;
}

bool CZxBoundedCall::IsInFlight() const
{
    // Out of the library once it returned, even before its caller heard.
    AcquireSRWLockExclusive(&g_callLock);
    const bool running = m_started && !m_returned;
    ReleaseSRWLockExclusive(&g_callLock);
    return running;
}

bool CZxBoundedCall::IsCompleted() const
{
    AcquireSRWLockExclusive(&g_callLock);
    const bool done = m_completed;
    ReleaseSRWLockExclusive(&g_callLock);
    return done;
}

bool CZxBoundedCall::CloseAfterReturn(ZXCloseChannelProc close, int handle)
{
    AcquireSRWLockExclusive(&g_callLock);
    // Once the call has returned the helper no longer looks for a close.
    const bool inLibrary = m_started && !m_returned;
    if (inLibrary) {
        m_close = close;
        m_closeHandle = handle;
    }
    ReleaseSRWLockExclusive(&g_callLock);
    return inLibrary;
}
