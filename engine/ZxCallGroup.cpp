/*
 * Keeps a thread's current group in a per-thread slot and a group's users in a set behind one
 * mutex. Abandon sets the flag and walks the set under that mutex, and Join inserts and then tests
 * the flag under it too, so a user joining at that moment is reached by one or the other.
 */
#include "ZxCallGroup.h"

#include "ThreadValue.h"
#include "ZxApi.h"

#include <new>

namespace {
CThreadValue<CZxCallGroup*> t_current;
const DWORD kPauseStepMs = 50;
} // namespace

CZxCallGroup* CZxCallGroup::Create() { return new (std::nothrow) CZxCallGroup; }

void CZxCallGroup::AddRef() { InterlockedIncrement(&m_refs); }

void CZxCallGroup::Release()
{
    if (InterlockedDecrement(&m_refs) == 0)
        delete this;
}

void CZxCallGroup::Abandon()
{
    // Held through the loop: Leave has to wait for it, so a user cannot finish leaving while it is
    // being called.
    std::lock_guard<std::mutex> hold(m_lock);
    m_abandoned.store(true);
    for (CZxApi* user : m_users)
        user->AbandonCalls();
}

bool CZxCallGroup::Pause(const CZxCallGroup* group, DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        if (group && group->IsAbandoned())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        const ULONGLONG left = end - now;
        // A wait of 120 ms sleeps about 50, 50 and 20, so abandoning is noticed within roughly one
        // step.
        Sleep(static_cast<DWORD>(left < kPauseStepMs ? left : kPauseStepMs));
    }
}

CZxCallGroup* CZxCallGroup::Current() { return t_current.Get(); }

bool CZxCallGroup::CurrentIsAbandoned()
{
    const CZxCallGroup* group = t_current.Get();
    return group && group->IsAbandoned();
}

// Takes no share: the group must outlive the scope.
CZxCallGroup::Scope::Scope(CZxCallGroup* group) : m_previous(t_current.Get())
{
    t_current.Set(group);
}

CZxCallGroup::Scope::~Scope() { t_current.Set(m_previous); }

void CZxCallGroup::Join(CZxApi* user)
{
    AddRef();
    std::lock_guard<std::mutex> hold(m_lock);
    try {
        m_users.insert(user);
    } catch (...) {
        // Without memory for the entry the user is not reached by Abandon:
        // its calls keep their own bounds.
    }
    if (IsAbandoned())
        user->AbandonCalls();
}

void CZxCallGroup::Leave(CZxApi* user)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Does nothing for a user whose insert failed; its share is still given back below.
        m_users.erase(user);
    }
    // Outside the lock's block, as the last share deletes the mutex too.
    Release();
}
