// The cross-process lock on the communication library that the ink and
// JovSpec exports take: the life of the named mutex
// "JOVPIC_MUTEX_ZXAPI" is the lock, so it excludes every other thread and
// process until the owner that took it releases it. Taking it never waits.
#pragma once

#include <windows.h>

// 1 when the lock was taken for this owner (a thread id), 0 when someone
// holds it (including this process) or the mutex cannot be made.
int TryLockZxApiUse(DWORD ownerId);
// Releases the lock when this owner holds it; else nothing.
void UnlockZxApiUse(DWORD ownerId);
