/*
 * Dispatches the calling thread's messages while waiting for a condition or a time limit.
 */
#include "MessagePump.h"

void PumpPendingMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpMessagesUntil(const std::function<bool()>& pred, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        PumpPendingMessages();
        // Tested before the time limit, so a timeout of 0 still pumps and checks once.
        if (pred && pred())
            return true;
        // Unsigned subtraction stays right across a tick count wrap.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        // Short waits: pred may also change on other threads.
        const DWORD left = timeoutMs - elapsed;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 5 ? left : 5, QS_ALLINPUT);
    }
}

void PumpMessagesFor(DWORD ms)
{
    PumpMessagesUntil(nullptr, ms);
}
