// The helper threads that run the communication library's waiting calls
// (status reads, sends, receives), so that a caller can stop waiting for a
// printer that does not answer. Starting a thread costs far more than a
// status read, so the helpers are kept: a call takes an idle helper or
// starts a new one, a helper still inside a call (one its caller gave up
// on) is not handed another, and an idle helper ends after IdleMs without
// work. Each helper holds a reference on the module of this code for its
// whole life and lets go of it as it ends, so the code it runs stays mapped.
//
// The helpers inside calls and the one-shot status workers (threads of
// their own, see ReserveThread) share one cap, MaxBusy: the threads that a
// library which never returns can keep. A thread is counted against it in
// the same hold of the lock that checks it, so concurrent callers never pass
// it; past it a call is refused at once.
//
// When the process's binding of the library unloads (the last user went),
// ReleaseAll ends the idle helpers and waits until they are gone: a host
// that frees the engine after that really unloads it, and a new load starts
// afresh. Busy helpers end after their call.
#pragma once

#include <windows.h>

class CZxCallWorkers {
public:
    typedef void (*Task)(void* context);

    // Runs task(context) and then finish(context) (when given) on a helper
    // thread; between the two the helper is idle again, so a call made as
    // soon as finish has told its caller finds it. False when no thread
    // could be had (none idle and MaxBusy helpers inside calls already, or
    // no thread could be made): nothing has run and nothing is kept.
    static bool Run(Task task, Task finish, void* context);

    // One place under the cap for a thread that the caller starts itself
    // (a one-shot status worker): false past the cap. The place is given
    // back by ReturnThread, from the thread as it ends (or by the caller
    // when no thread could be started).
    static bool ReserveThread();
    static void ReturnThread();

    // Ends every idle helper and waits at most waitMs until they have ended;
    // helpers inside a call end when it returns. Does not wait at process end.
    static void ReleaseAll(DWORD waitMs);

    // Helper threads started since the process began, alive now, and idle now.
    static unsigned StartedCount();
    static unsigned LiveCount();
    static unsigned IdleCount();
    // Threads counted against the cap now: helpers inside a call (given-up
    // ones included), helpers being started and reserved threads.
    static unsigned BusyCount();

    // How long an idle helper waits for work before it ends (tests shorten
    // it; 0 restores IdleMs).
    static void SetIdleTime(DWORD ms);

    enum : DWORD { IdleMs = 10000, ReleaseWaitMs = 5000, MaxBusy = 16 };
};
