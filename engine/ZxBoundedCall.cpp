#include "ZxBoundedCall.h"

#include "FaultGuard.h"
#include "ExportResult.h"
#include "ZxApiBase.h"
#include "ZxCallWorkers.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {
// Completion of bounded calls and abandonment of a user's calls are both
// told through this lock and condition: waits on them stay in the process
// (no kernel object per call).
SRWLOCK g_callLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_callChanged = CONDITION_VARIABLE_INIT;

// The calls in the library that are made on a channel handle, by handle;
// guarded by g_callLock.
std::multimap<int, CZxBoundedCall*>& CallsByHandle()
{
    static std::multimap<int, CZxBoundedCall*> calls;
    return calls;
}

void (*volatile g_beforeHandOver)() = nullptr;

// The query turns, guarded by g_callLock (their waits are told through
// g_callChanged like the calls', so an abandonment wakes them too).
bool g_turnHeld[2] = {false, false};

// The given-up calls by printer and the printer of each open channel; a
// leaf lock, never held across a call (taken inside g_callLock, never the
// other way round).
struct PrinterCalls {
    unsigned byKind[CZxGivenUpCalls::KindCount] = {};
    unsigned total = 0;
};
std::mutex& GivenUpLock()
{
    static std::mutex lock;
    return lock;
}
std::map<std::wstring, PrinterCalls>& GivenUp()
{
    static std::map<std::wstring, PrinterCalls> printers;
    return printers;
}
std::map<int, std::wstring>& ChannelPrinters()
{
    static std::map<int, std::wstring> printers;
    return printers;
}
} // namespace

std::wstring CZxGivenUpCalls::PrinterKey(int kind, const wchar_t* name)
{
    std::wstring key = kind == 0 ? L"port:" : L"printer:";
    const size_t prefix = key.size();
    key += name ? name : L"";
    // Printer and port names compare without case, as the spooler does.
    if (key.size() > prefix)
        CharUpperBuffW(&key[prefix], static_cast<DWORD>(key.size() - prefix));
    return key;
}

std::wstring CZxGivenUpCalls::ChannelKey(int handle)
{
    {
        std::lock_guard<std::mutex> hold(GivenUpLock());
        auto found = ChannelPrinters().find(handle);
        if (found != ChannelPrinters().end())
            return found->second;
    }
    return L"handle:" + std::to_wstring(handle);
}

namespace {
std::atomic<bool> g_failRecordsForTest(false);

// The key that an open's record holds; it throws without memory.
std::wstring RecordKey(int kind, const wchar_t* name)
{
    if (g_failRecordsForTest.load())
        throw std::bad_alloc();
    return CZxGivenUpCalls::PrinterKey(kind, name);
}
} // namespace

bool CZxGivenUpCalls::ChannelOpened(int handle, int kind, const wchar_t* name)
{
    if (handle <= 0)
        return false;
    try {
        std::wstring key = RecordKey(kind, name);
        std::lock_guard<std::mutex> hold(GivenUpLock());
        ChannelPrinters()[handle] = std::move(key);
        return true;
    } catch (...) {
        // Without memory the open is answered without a record: the
        // handle's calls count under the handle.
        return false;
    }
}

void CZxGivenUpCalls::FailRecordsForTest(bool fail) { g_failRecordsForTest.store(fail); }

void CZxGivenUpCalls::ChannelClosed(int handle)
{
    std::lock_guard<std::mutex> hold(GivenUpLock());
    ChannelPrinters().erase(handle);
}

void CZxGivenUpCalls::ForgetChannels()
{
    std::lock_guard<std::mutex> hold(GivenUpLock());
    ChannelPrinters().clear();
}

bool CZxGivenUpCalls::MayStart(const std::wstring& printer, Kind kind)
{
    CZxBoundedCall::CountOverdueCalls();
    std::lock_guard<std::mutex> hold(GivenUpLock());
    auto found = GivenUp().find(printer);
    if (found == GivenUp().end())
        return true;
    return found->second.byKind[kind] == 0 && found->second.total < PrinterShare;
}

bool CZxGivenUpCalls::Add(const std::wstring& printer, Kind kind)
{
    try {
        std::lock_guard<std::mutex> hold(GivenUpLock());
        PrinterCalls& calls = GivenUp()[printer];
        ++calls.byKind[kind];
        ++calls.total;
        return true;
    } catch (...) {
        // Without memory the call is not counted: the printer's later calls
        // keep only their own bounds.
        return false;
    }
}

void CZxGivenUpCalls::Drop(const std::wstring& printer, Kind kind)
{
    std::lock_guard<std::mutex> hold(GivenUpLock());
    auto found = GivenUp().find(printer);
    if (found == GivenUp().end() || found->second.byKind[kind] == 0)
        return;
    --found->second.byKind[kind];
    if (--found->second.total == 0)
        GivenUp().erase(found);
}

unsigned CZxGivenUpCalls::CountOf(const std::wstring& printer)
{
    CZxBoundedCall::CountOverdueCalls();
    std::lock_guard<std::mutex> hold(GivenUpLock());
    auto found = GivenUp().find(printer);
    return found == GivenUp().end() ? 0 : found->second.total;
}

unsigned CZxGivenUpCalls::Count()
{
    CZxBoundedCall::CountOverdueCalls();
    std::lock_guard<std::mutex> hold(GivenUpLock());
    unsigned n = 0;
    for (const auto& printer : GivenUp())
        n += printer.second.total;
    return n;
}

bool CZxQueryTurn::Take(Kind kind, DWORD limitMs, const volatile LONG* abandoned)
{
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    AcquireSRWLockExclusive(&g_callLock);
    while (g_turnHeld[kind] && !(abandoned && *abandoned)) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        SleepConditionVariableSRW(&g_callChanged, &g_callLock, static_cast<DWORD>(deadline - now), 0);
    }
    const bool taken = !g_turnHeld[kind] && !(abandoned && *abandoned);
    if (taken)
        g_turnHeld[kind] = true;
    ReleaseSRWLockExclusive(&g_callLock);
    return taken;
}

void CZxQueryTurn::Give(Kind kind)
{
    AcquireSRWLockExclusive(&g_callLock);
    g_turnHeld[kind] = false;
    WakeAllConditionVariable(&g_callChanged);
    ReleaseSRWLockExclusive(&g_callLock);
}

void CZxBoundedCall::GiveTurnBack()
{
    const int turn = m_turn;
    m_turn = -1;
    if (turn >= 0)
        CZxQueryTurn::Give(static_cast<CZxQueryTurn::Kind>(turn));
}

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

void CZxBoundedCall::SetTestBeforeHandOver(void (*hook)()) { g_beforeHandOver = hook; }

void CZxBoundedCall::CountLocked(int kind)
{
    if (!m_counted && kind >= 0 && kind < CZxGivenUpCalls::KindCount) {
        m_kind = kind;
        m_counted = CZxGivenUpCalls::Add(m_printer, static_cast<CZxGivenUpCalls::Kind>(kind));
    }
}

void CZxBoundedCall::MarkStartedLocked()
{
    if (m_started)
        return;
    m_started = true;
    m_startedAt = GetTickCount64();
    if (m_handle > 0) {
        try {
            CallsByHandle().emplace(m_handle, this);
            m_listed = true;
        } catch (...) {
            // Without memory the call is not found by its handle: a teardown
            // of the handle goes its own way.
        }
    }
    // Its caller stopped waiting while it was being handed over.
    if (m_giveUpAsked)
        CountLocked(m_kind);
}

void CZxBoundedCall::RunOnHelper(void* self)
{
    CZxBoundedCall* call = static_cast<CZxBoundedCall*>(self);
    AcquireSRWLockExclusive(&g_callLock);
    call->MarkStartedLocked();
    ReleaseSRWLockExclusive(&g_callLock);
    const int result = CFaultGuard::Run([&]() { return call->m_work(*call); }, ZX_ERR_FAULT);
    call->GiveTurnBack();
    if (call->onReturn) {
        try {
            call->onReturn(*call);
        } catch (...) {
        }
    }
    std::vector<AfterStep> steps;
    AcquireSRWLockExclusive(&g_callLock);
    call->m_result = result;
    // The owner closed the channel (or a teardown came) while this call was
    // inside the library: the cancel and the close come now, after the call
    // and before the binding may go, still counted for the printer. A step
    // handed over meanwhile (the channel's close joining a stop's cancel)
    // comes after them, in the same way.
    while (call->TakeStepsLocked(steps)) {
        ReleaseSRWLockExclusive(&g_callLock);
        for (const AfterStep& step : steps) {
            const int handle = step.handle == 0 ? result : step.handle;
            if (handle <= 0)
                continue;
            if (step.cancel)
                CFaultGuard::Run([&]() { return step.cancel(handle); }, ZX_ERR_FAULT);
            if (step.close)
                CFaultGuard::Run([&]() { return step.close(handle); }, ZX_ERR_FAULT);
        }
        AcquireSRWLockExclusive(&g_callLock);
    }
    call->m_returned = true;
    // Out of the library: the printer may be asked again at once.
    if (call->m_counted)
        CZxGivenUpCalls::Drop(call->m_printer, static_cast<CZxGivenUpCalls::Kind>(call->m_kind));
    call->m_counted = false;
    if (call->m_listed) {
        auto range = CallsByHandle().equal_range(call->m_handle);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == call) {
                CallsByHandle().erase(it);
                break;
            }
        }
        call->m_listed = false;
    }
    ReleaseSRWLockExclusive(&g_callLock);
    // Out of the library: the last user's release and unload may run now
    // (on this helper, when the users are gone already).
    call->m_base->EndCall();
}

bool CZxBoundedCall::TakeStepsLocked(std::vector<AfterStep>& steps)
{
    steps.clear();
    steps.swap(m_after);
    if (steps.empty())
        return false;
    if (m_kind != CZxGivenUpCalls::Close) {
        // What is still to be made is a teardown: the call counts on as a
        // close of its printer (its own kind may start again).
        if (m_counted) {
            CZxGivenUpCalls::Drop(m_printer, static_cast<CZxGivenUpCalls::Kind>(m_kind));
            m_counted = false;
            CountLocked(CZxGivenUpCalls::Close);
        } else if (m_kind >= 0) {
            m_kind = CZxGivenUpCalls::Close;
        }
    }
    return true;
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
        return NotHandedOver(nullptr);
    if (!base.BeginCall())
        return NotHandedOver(nullptr);
    m_base = &base;
    AddRef(); // the helper's share
    // The call is in the library only once a helper has it: a caller that
    // gives up on it meanwhile (one waiting for the same query) has it
    // counted then, and not at all when no helper takes it.
    AcquireSRWLockExclusive(&g_callLock);
    m_handing = true;
    ReleaseSRWLockExclusive(&g_callLock);
    if (void (*hook)() = g_beforeHandOver)
        hook();
    const bool taken = CZxCallWorkers::Run(&CZxBoundedCall::RunOnHelper, &CZxBoundedCall::FinishOnHelper, this);
    AcquireSRWLockExclusive(&g_callLock);
    m_handing = false;
    if (taken)
        MarkStartedLocked();
    else
        m_giveUpAsked = false;
    ReleaseSRWLockExclusive(&g_callLock);
    if (!taken) {
        Release();
        return NotHandedOver(&base);
    }
    return Wait(limitMs, abandoned);
}

bool CZxBoundedCall::NotHandedOver(CZxApiBase* base)
{
    // Never in the library: its turn goes back now, and its count in the
    // binding (when it was taken) last.
    GiveTurnBack();
    if (base)
        base->EndCall();
    return false;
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

bool CZxBoundedCall::GiveUp()
{
    AcquireSRWLockExclusive(&g_callLock);
    const bool inLibrary = m_started && !m_returned;
    if (inLibrary)
        CountLocked(m_kind);
    else if (m_handing)
        m_giveUpAsked = true; // counted once a helper has it
    const bool result = inLibrary || m_handing;
    ReleaseSRWLockExclusive(&g_callLock);
    return result;
}

bool CZxBoundedCall::GiveUpAfter(DWORD limitMs)
{
    AcquireSRWLockExclusive(&g_callLock);
    const bool inLibrary = m_started && !m_returned;
    if (inLibrary && !m_counted) {
        const ULONGLONG at = m_startedAt + limitMs;
        // CountOverdueCalls finds the call by its handle; one that is not
        // listed counts now.
        if (!m_listed || GetTickCount64() >= at)
            CountLocked(m_kind);
        else if (m_countAt == 0 || at < m_countAt)
            m_countAt = at;
    }
    ReleaseSRWLockExclusive(&g_callLock);
    return inLibrary;
}

void CZxBoundedCall::CountOverdueCalls()
{
    AcquireSRWLockExclusive(&g_callLock);
    const ULONGLONG now = GetTickCount64();
    for (const auto& entry : CallsByHandle()) {
        CZxBoundedCall* call = entry.second;
        if (call->m_countAt != 0 && now >= call->m_countAt) {
            call->m_countAt = 0;
            call->CountLocked(call->m_kind);
        }
    }
    ReleaseSRWLockExclusive(&g_callLock);
}

bool CZxBoundedCall::AddAfterReturn(ZXReceiveCancelProc cancel, ZXCloseChannelProc close, int handle)
{
    AcquireSRWLockExclusive(&g_callLock);
    // Until the work and its steps have returned the helper looks for steps.
    bool added = m_started && !m_returned;
    if (added) {
        try {
            m_after.push_back(AfterStep{cancel, close, handle});
            if (close && handle > 0 && handle == m_handle)
                m_closesHandle = true;
        } catch (...) {
            added = false;
        }
    }
    ReleaseSRWLockExclusive(&g_callLock);
    return added;
}

CZxBoundedCall* CZxBoundedCall::FindClosing(int handle)
{
    CZxBoundedCall* found = nullptr;
    AcquireSRWLockExclusive(&g_callLock);
    auto range = CallsByHandle().equal_range(handle);
    for (auto it = range.first; it != range.second && !found; ++it) {
        if (it->second->m_closesHandle && !it->second->m_returned) {
            found = it->second;
            found->AddRef();
        }
    }
    ReleaseSRWLockExclusive(&g_callLock);
    return found;
}

CZxBoundedCall* CZxBoundedCall::TeardownAfterStuckCall(int handle, ZXReceiveCancelProc cancel,
                                                       ZXCloseChannelProc close)
{
    if (handle <= 0 || (!cancel && !close))
        return nullptr;
    CZxBoundedCall* holder = nullptr;
    AcquireSRWLockExclusive(&g_callLock);
    auto range = CallsByHandle().equal_range(handle);
    for (auto it = range.first; it != range.second && !holder; ++it) {
        CZxBoundedCall* call = it->second;
        if (!call->m_started || call->m_returned)
            continue;
        try {
            call->m_after.push_back(AfterStep{cancel, close, handle});
            if (close)
                call->m_closesHandle = true;
            holder = call;
            holder->AddRef();
        } catch (...) {
        }
    }
    ReleaseSRWLockExclusive(&g_callLock);
    return holder;
}
