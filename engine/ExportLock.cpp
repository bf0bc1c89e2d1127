#include "ExportLock.h"

#include "ThreadValue.h"

namespace {

// Lock state; waits use the condition, so no kernel object is needed.
SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_changed = CONDITION_VARIABLE_INIT;
int g_sharedHolders = 0; // threads that hold the lock shared
DWORD g_aloneOwner = 0;  // the thread that holds it alone, 0 when none

// Shared holds of this thread (the first one is counted in g_sharedHolders).
CThreadValue<int> t_sharedDepth;

} // namespace

CExportLock::CExportLock(Mode mode, DWORD waitMs) : m_taken(0), m_held(false)
{
    const DWORD me = GetCurrentThreadId();
    AcquireSRWLockExclusive(&g_lock);
    if (g_aloneOwner == me) {
        m_held = true;
    } else if (mode == Shared) {
        if (t_sharedDepth.Get() == 0) {
            while (g_aloneOwner != 0)
                SleepConditionVariableSRW(&g_changed, &g_lock, INFINITE, 0);
            ++g_sharedHolders;
            m_taken = 1;
        } else {
            m_taken = 3;
        }
        t_sharedDepth.Set(t_sharedDepth.Get() + 1);
        m_held = true;
    } else {
        // This thread's own shared hold (an export that runs the check on
        // its own thread) does not keep it out; every other holder does.
        const int own = t_sharedDepth.Get() > 0 ? 1 : 0;
        const DWORD start = GetTickCount();
        for (;;) {
            if (g_aloneOwner == 0 && g_sharedHolders == own) {
                g_aloneOwner = me;
                m_taken = 2;
                m_held = true;
                break;
            }
            DWORD wait = INFINITE;
            if (waitMs != INFINITE) {
                const DWORD passed = GetTickCount() - start;
                if (passed >= waitMs)
                    break;
                wait = waitMs - passed;
            }
            SleepConditionVariableSRW(&g_changed, &g_lock, wait, 0);
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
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
    if (m_taken == 1 || m_taken == 2)
        WakeAllConditionVariable(&g_changed);
}
