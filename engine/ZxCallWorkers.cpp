#include "ZxCallWorkers.h"

#include "MonitorState.h"

#include <new>

namespace {

// One helper thread. Every field is guarded by g_lock.
struct Worker {
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    CZxCallWorkers::Task task = nullptr; // handed over, not yet taken
    CZxCallWorkers::Task finish = nullptr;
    void* context = nullptr;
    HANDLE thread = nullptr;             // null once ReleaseAll took it to wait on
    HMODULE module = nullptr;            // this code's module, held for the thread's life
    bool idle = false;
    bool retire = false;                 // end instead of waiting for more work
    bool leaving = false;                // taken off the idle list to end (counts as idle)
    Worker* nextIdle = nullptr;
    Worker* nextLive = nullptr;
};

// Plain globals only (no constructors or destructors): the lists are linked
// through the workers themselves.
SRWLOCK g_lock = SRWLOCK_INIT;
Worker* g_idle = nullptr; // most recently idle first
Worker* g_live = nullptr;
unsigned g_started = 0;
unsigned g_liveCount = 0;
unsigned g_idleCount = 0;
unsigned g_starting = 0; // helpers counted against the cap, their thread not yet made
unsigned g_reserved = 0; // threads of callers' own (ReserveThread)
unsigned g_leaving = 0;  // idle helpers told to end, not yet ended
DWORD g_idleMs = CZxCallWorkers::IdleMs;

// Called with g_lock held.
unsigned CountedLocked() { return g_liveCount - g_idleCount - g_leaving + g_starting + g_reserved; }

void Unlink(Worker*& head, Worker* w, Worker* Worker::*next)
{
    for (Worker** link = &head; *link; link = &((*link)->*next)) {
        if (*link == w) {
            *link = w->*next;
            w->*next = nullptr;
            return;
        }
    }
}

void PushIdle(Worker* w)
{
    w->idle = true;
    w->nextIdle = g_idle;
    g_idle = w;
    ++g_idleCount;
}

void DropIdle(Worker* w)
{
    if (!w->idle)
        return;
    Unlink(g_idle, w, &Worker::nextIdle);
    w->idle = false;
    --g_idleCount;
}

// A task or its finish that throws ends neither the helper nor the process.
void RunCaught(CZxCallWorkers::Task task, void* context)
{
    try {
        task(context);
    } catch (...) {
    }
}

DWORD WINAPI WorkerMain(void* parameter)
{
    Worker* w = static_cast<Worker*>(parameter);
    AcquireSRWLockExclusive(&g_lock);
    for (;;) {
        if (w->task) {
            CZxCallWorkers::Task task = w->task;
            CZxCallWorkers::Task finish = w->finish;
            void* context = w->context;
            w->task = w->finish = nullptr;
            w->context = nullptr;
            ReleaseSRWLockExclusive(&g_lock);
            RunCaught(task, context);
            // Idle again before the caller hears of the end, so that its
            // next call finds this helper.
            AcquireSRWLockExclusive(&g_lock);
            if (!w->retire)
                PushIdle(w);
            ReleaseSRWLockExclusive(&g_lock);
            if (finish)
                RunCaught(finish, context);
            AcquireSRWLockExclusive(&g_lock);
        }
        const DWORD idleMs = g_idleMs;
        const ULONGLONG since = GetTickCount64();
        while (!w->task && !w->retire) {
            const ULONGLONG waited = GetTickCount64() - since;
            if (waited >= idleMs)
                break;
            SleepConditionVariableSRW(&w->wake, &g_lock, static_cast<DWORD>(idleMs - waited), 0);
        }
        // A task handed over before the helper was told to retire is run;
        // a retiring helper is on no idle list, so it is handed no more.
        if (!w->task)
            break;
    }
    DropIdle(w);
    if (w->leaving)
        --g_leaving;
    Unlink(g_live, w, &Worker::nextLive);
    --g_liveCount;
    HANDLE thread = w->thread;
    w->thread = nullptr;
    HMODULE module = w->module;
    ReleaseSRWLockExclusive(&g_lock);
    if (thread)
        CloseHandle(thread);
    delete w;
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

} // namespace

bool CZxCallWorkers::Run(Task task, Task finish, void* context)
{
    if (!task)
        return false;
    AcquireSRWLockExclusive(&g_lock);
    Worker* w = g_idle;
    if (w) {
        DropIdle(w);
        w->task = task;
        w->finish = finish;
        w->context = context;
        WakeConditionVariable(&w->wake);
        ReleaseSRWLockExclusive(&g_lock);
        return true;
    }
    // Every helper is inside a call: past the cap they are calls that a
    // library which does not return keeps, and no more threads are given to
    // it (the caller answers at once as if the printer had not answered).
    // The place is taken in the same hold that checks it.
    const bool capped = CountedLocked() >= CZxCallWorkers::MaxBusy;
    if (!capped)
        ++g_starting;
    ReleaseSRWLockExclusive(&g_lock);
    if (capped)
        return false;

    w = new (std::nothrow) Worker;
    if (w && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WorkerMain),
                                 &w->module)) {
        delete w;
        w = nullptr;
    }
    if (!w) {
        AcquireSRWLockExclusive(&g_lock);
        --g_starting;
        ReleaseSRWLockExclusive(&g_lock);
        return false;
    }
    w->task = task;
    w->finish = finish;
    w->context = context;
    AcquireSRWLockExclusive(&g_lock);
    --g_starting;
    HANDLE thread = CreateThread(nullptr, 0, &WorkerMain, w, 0, nullptr);
    if (!thread) {
        ReleaseSRWLockExclusive(&g_lock);
        FreeLibrary(w->module);
        delete w;
        return false;
    }
    // The new thread waits for the lock before it looks at itself.
    w->thread = thread;
    w->nextLive = g_live;
    g_live = w;
    ++g_liveCount;
    ++g_started;
    ReleaseSRWLockExclusive(&g_lock);
    return true;
}

bool CZxCallWorkers::ReserveThread()
{
    AcquireSRWLockExclusive(&g_lock);
    const bool capped = CountedLocked() >= MaxBusy;
    if (!capped)
        ++g_reserved;
    ReleaseSRWLockExclusive(&g_lock);
    return !capped;
}

void CZxCallWorkers::ReturnThread()
{
    AcquireSRWLockExclusive(&g_lock);
    if (g_reserved > 0)
        --g_reserved;
    ReleaseSRWLockExclusive(&g_lock);
}

void CZxCallWorkers::ReleaseAll(DWORD waitMs)
{
    HANDLE threads[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    AcquireSRWLockExclusive(&g_lock);
    for (Worker* w = g_live; w; w = w->nextLive) {
        w->retire = true;
        if (w->idle) {
            // Off the idle list at once: a call made meanwhile (a load on
            // another thread) is never handed to a helper that is ending,
            // which this wait would then have to sit out.
            DropIdle(w);
            w->leaving = true;
            ++g_leaving;
            WakeConditionVariable(&w->wake);
            if (w->thread && count < MAXIMUM_WAIT_OBJECTS) {
                threads[count++] = w->thread;
                w->thread = nullptr;
            }
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
    // An idle helper ends at once; once its thread has ended it no longer
    // holds this module.
    if (count && !IsProcessEnding())
        WaitForMultipleObjects(count, threads, TRUE, waitMs);
    for (DWORD i = 0; i < count; ++i)
        CloseHandle(threads[i]);
}

unsigned CZxCallWorkers::StartedCount()
{
    AcquireSRWLockShared(&g_lock);
    unsigned n = g_started;
    ReleaseSRWLockShared(&g_lock);
    return n;
}

unsigned CZxCallWorkers::LiveCount()
{
    AcquireSRWLockShared(&g_lock);
    unsigned n = g_liveCount;
    ReleaseSRWLockShared(&g_lock);
    return n;
}

unsigned CZxCallWorkers::BusyCount()
{
    AcquireSRWLockShared(&g_lock);
    unsigned n = CountedLocked();
    ReleaseSRWLockShared(&g_lock);
    return n;
}

unsigned CZxCallWorkers::IdleCount()
{
    AcquireSRWLockShared(&g_lock);
    unsigned n = g_idleCount;
    ReleaseSRWLockShared(&g_lock);
    return n;
}

void CZxCallWorkers::SetIdleTime(DWORD ms)
{
    AcquireSRWLockExclusive(&g_lock);
    g_idleMs = ms ? ms : static_cast<DWORD>(IdleMs);
    // Waiting helpers keep the time they started with.
    ReleaseSRWLockExclusive(&g_lock);
}
