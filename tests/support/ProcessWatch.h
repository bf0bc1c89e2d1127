// Watching this test process from the test itself: a condition polled until
// it holds (nothing is pumped meanwhile; see MessagePump.h for waits that
// run this thread's windows), and the number of the process's threads.
#pragma once

#include <windows.h>

// Polls done() every pollMs milliseconds until it holds (true) or timeoutMs
// have passed (false); done() is asked first, before any wait.
template <class Pred>
bool WaitUntil(Pred done, DWORD timeoutMs, DWORD pollMs = 10)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= end)
            return false;
        Sleep(pollMs);
    }
    return true;
}

// The threads of this process now (a snapshot of the system's thread
// list); -1 when no snapshot could be taken.
int ThreadsOfThisProcess();
