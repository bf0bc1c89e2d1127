#include "ZxApiUseLock.h"

#include <mutex>

namespace {
const wchar_t kLockName[] = L"JOVPIC_MUTEX_ZXAPI";

// The process's one slot: the mutex handle while held, and its owner.
std::mutex g_slotLock;
HANDLE g_lockHandle = nullptr;
DWORD g_lockOwner = 0;
} // namespace

int TryLockZxApiUse(DWORD ownerId)
{
    std::lock_guard<std::mutex> hold(g_slotLock);
    HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kLockName);
    if (existing) {
        CloseHandle(existing);
        return 0;
    }
    if (g_lockHandle)
        return 0; // already held by this process (the name should have opened)
    HANDLE created = CreateMutexW(nullptr, FALSE, kLockName);
    if (!created)
        return 0;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(created);
        return 0;
    }
    g_lockHandle = created;
    g_lockOwner = ownerId;
    return 1;
}

void UnlockZxApiUse(DWORD ownerId)
{
    std::lock_guard<std::mutex> hold(g_slotLock);
    if (!g_lockHandle || g_lockOwner != ownerId)
        return;
    ReleaseMutex(g_lockHandle);
    CloseHandle(g_lockHandle);
    g_lockHandle = nullptr;
    g_lockOwner = 0;
}
