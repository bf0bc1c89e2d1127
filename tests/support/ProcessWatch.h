// Watching this test process from the test itself: a condition polled until
// it holds (nothing is pumped meanwhile; see MessagePump.h for waits that
// run this thread's windows), the number of the process's threads, and the
// start of the programs a test runs and the windows that processes show.
#pragma once

#include <windows.h>

#include <vector>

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

// Waits at most timeoutMs for the end of the thread whose handle the product
// holds (the handle is duplicated first: the product may close its own) and
// gives its exit code; STILL_ACTIVE when it did not end or could not be waited for.
DWORD ExitCodeOfThread(HANDLE held, DWORD timeoutMs);

// CreateProcessW (no security attributes, the caller's environment) for the
// programs a test starts. Under a loaded Wine a start now and then fails
// before the new process runs any of its code: no output, no exit code,
// nothing of the program under test. Such a start is tried again, up to
// three times in all; a missing, unreadable or malformed program fails at
// once, as it would on Windows. Each failed attempt is written to stderr
// with its error, so that a test's output says why a program never ran.
BOOL StartTestProcess(const wchar_t* program, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                      STARTUPINFOW* startup, PROCESS_INFORMATION* process);

// The visible top-level windows of a process (0: of every process), in the
// system's z-order.
std::vector<HWND> VisibleTopWindows(DWORD processId);
