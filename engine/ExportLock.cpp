#include "ExportLock.h"

#include "ThreadValue.h"

namespace {

// Lock state; a waiter polls it in short steps in which messages sent to
// its thread are delivered (no kernel object on the way in or out).
SRWLOCK g_lock = SRWLOCK_INIT;
int g_sharedHolders = 0; // threads that hold the lock shared
DWORD g_aloneOwner = 0;  // the thread that holds it alone, 0 when none

// Shared holds of this thread (the first one is counted in g_sharedHolders).
CThreadValue<int> t_sharedDepth;

const DWORD kWaitStepMs = 5;

// One step of a wait: the lock is let go for up to ms while messages sent
// to this thread are delivered, then taken again.
void WaitStep(DWORD ms)
{
    ReleaseSRWLockExclusive(&g_lock);
    MsgWaitForMultipleObjectsEx(0, nullptr, ms < kWaitStepMs ? ms : kWaitStepMs, QS_SENDMESSAGE,
                                MWMO_INPUTAVAILABLE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    AcquireSRWLockExclusive(&g_lock);
}

// Milliseconds left of a wait of waitMs that started at start; 0 when over.
DWORD Left(ULONGLONG start, DWORD waitMs)
{
    const ULONGLONG passed = GetTickCount64() - start;
    return passed >= waitMs ? 0 : static_cast<DWORD>(waitMs - passed);
}

} // namespace

CExportLockCaller CExportLock::Caller()
{
    CExportLockCaller caller = {GetCurrentThreadId(), false};
    AcquireSRWLockExclusive(&g_lock);
    caller.holdsShared = t_sharedDepth.Get() > 0;
    ReleaseSRWLockExclusive(&g_lock);
    return caller;
}

CExportLock::CExportLock(Mode mode, DWORD waitMs) : m_taken(0), m_held(false), m_thread(GetCurrentThreadId())
{
    AcquireSRWLockExclusive(&g_lock);
    if (g_aloneOwner == m_thread) {
        m_held = true;
    } else if (mode == Shared) {
        if (t_sharedDepth.Get() == 0) {
            const ULONGLONG start = GetTickCount64();
            while (g_aloneOwner != 0) {
                const DWORD left = Left(start, waitMs);
                if (left == 0)
                    break;
                WaitStep(left);
            }
            if (g_aloneOwner == 0) {
                ++g_sharedHolders;
                t_sharedDepth.Set(t_sharedDepth.Get() + 1);
                m_taken = 1;
                m_held = true;
            }
        } else {
            t_sharedDepth.Set(t_sharedDepth.Get() + 1);
            m_taken = 3;
            m_held = true;
        }
    } else {
        // This thread's own shared hold (an export that runs the check on
        // its own thread) does not keep it out; every other holder does.
        TakeAlone(waitMs, t_sharedDepth.Get() > 0 ? 1 : 0);
    }
    ReleaseSRWLockExclusive(&g_lock);
}

CExportLock::CExportLock(DWORD waitMs, const CExportLockCaller& caller)
    : m_taken(0), m_held(false), m_thread(GetCurrentThreadId())
{
    AcquireSRWLockExclusive(&g_lock);
    if (g_aloneOwner == m_thread) {
        m_held = true;
    } else {
        // The waiting caller's shared hold counts as this worker's own,
        // and so does the worker's own (it has none, normally).
        const int own = (t_sharedDepth.Get() > 0 ? 1 : 0) + (caller.holdsShared && caller.thread != m_thread ? 1 : 0);
        TakeAlone(waitMs, own);
    }
    ReleaseSRWLockExclusive(&g_lock);
}

void CExportLock::TakeAlone(DWORD waitMs, int ownShared)
{
    // Called with g_lock held.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (g_aloneOwner == 0 && g_sharedHolders == ownShared) {
            g_aloneOwner = m_thread;
            m_taken = 2;
            m_held = true;
            return;
        }
        const DWORD left = Left(start, waitMs);
        if (left == 0)
            return;
        WaitStep(left);
    }
}

CExportLock::~CExportLock()
{
    AcquireSRWLockExclusive(&g_lock);
    if (m_taken == 1 || m_taken == 3)
        t_sharedDepth.Set(t_sharedDepth.Get() - 1);
    if (m_taken == 1)
        --g_sharedHolders;
    else if (m_taken == 2)
        g_aloneOwner = 0;
    ReleaseSRWLockExclusive(&g_lock);
}
