// CAgentCallGuard: runs one call into code outside the engine (the agent's
// library, the RPC run time) so that any exception raised inside it becomes
// a fall-back result instead of ending the process. Works in both builds: a
// vectored handler sends the thread back to the recovery point of the
// innermost guarded call on that thread, unwinding the frames in between.
#pragma once

#include <windows.h>

class CAgentCallGuard {
public:
    typedef LONG_PTR (*CallFunction)(void* context);

    // Calls fn(context) and returns its result, or fallback when the call
    // raised an exception. Calls nest; each thread has its own chain.
    static LONG_PTR Run(CallFunction fn, void* context, LONG_PTR fallback = 0);

    // Whether this thread is inside a guarded call.
    static bool IsGuarding();

    // The code of the last exception turned into a fall-back on this thread
    // (0 when none yet).
    static DWORD GetLastExceptionCode();
};
