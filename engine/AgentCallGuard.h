// CAgentCallGuard: runs one call into code outside the engine (the agent's
// library, the RPC run time) so that an exception that this code leaves
// unhandled becomes a fall-back result instead of ending the process. It is
// CFaultGuard taking every exception but C++ ones: the RPC run time reports
// a failed remote call by raising its error code, which the caller is meant
// to handle. Exceptions that the library or the run time handle themselves
// never reach the guard.
#pragma once

#include <windows.h>

class CAgentCallGuard {
public:
    typedef LONG_PTR (*CallFunction)(void* context);

    // Calls fn(context) and returns its result, or fallback when the call
    // raised an exception that it did not handle. A C++ exception goes on to
    // its own handler. Calls nest.
    static LONG_PTR Run(CallFunction fn, void* context, LONG_PTR fallback = 0);

    // The code of the last exception turned into a fall-back on this thread
    // (0 when none yet).
    static DWORD GetLastExceptionCode();
};
