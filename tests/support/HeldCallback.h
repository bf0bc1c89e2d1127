// An owner's callback of a command channel that holds the worker in its
// first reply until the test lets it go: the worker outlives a stop's bound
// for as long as the test needs. Header only: it is used by the test
// programs that link the engine.
#pragma once

#include "ZxCmdChnl.h"

#include <windows.h>

struct HeldCallback {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG calls = 0;
    HeldCallback() = default;
    HeldCallback(const HeldCallback&) = delete;
    HeldCallback& operator=(const HeldCallback&) = delete;
    ~HeldCallback() { CloseHandle(release); }
};

// The callback: context is the HeldCallback.
inline void CALLBACK HoldInCallback(void* context, UINT message, WPARAM, LPARAM)
{
    HeldCallback* held = static_cast<HeldCallback*>(context);
    if (message == WM_ZXCMD_REPLY && InterlockedIncrement(&held->calls) == 1)
        WaitForSingleObject(held->release, 20000);
}
