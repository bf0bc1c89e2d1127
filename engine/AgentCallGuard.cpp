#include "AgentCallGuard.h"

#include <setjmp.h>

namespace {

struct RecoveryPoint {
    jmp_buf jump;
    RecoveryPoint* outer;
};

thread_local RecoveryPoint* t_innermost = nullptr;
thread_local DWORD t_lastCode = 0;

// Exceptions that are part of normal operation of other code and must keep
// their own handling: debugger notices, thread naming, C++ exceptions.
bool IsPassThrough(DWORD code)
{
    if ((code & 0xFFFF0000u) == 0x40010000u) // DBG_PRINTEXCEPTION_C and friends
        return true;
    switch (code) {
    case 0x406D1388u: // thread name for debuggers
    case 0x20474343u: // g++ throw
    case 0x21474343u: // g++ unwind
    case 0x22474343u: // g++ forced unwind
    case 0xE06D7363u: // Visual C++ throw
        return true;
    default:
        return false;
    }
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info)
{
    RecoveryPoint* point = t_innermost;
    if (!point || !info || !info->ExceptionRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (IsPassThrough(code))
        return EXCEPTION_CONTINUE_SEARCH;
    t_lastCode = code;
    // longjmp unwinds the frames between the fault and the recovery point,
    // so the finally blocks of the RPC run time still run.
    longjmp(point->jump, 1);
}

BOOL CALLBACK InstallHandler(PINIT_ONCE, PVOID, PVOID*)
{
    AddVectoredExceptionHandler(1, GuardHandler);
    return TRUE;
}

void EnsureHandler()
{
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(&once, InstallHandler, nullptr, nullptr);
}

// The call itself, in a frame of its own: a C++ exception passing through
// restores the thread's chain before it goes on to its handler.
__attribute__((noinline)) LONG_PTR CallWithChain(CAgentCallGuard::CallFunction fn, void* context,
                                                 RecoveryPoint* point)
{
    try {
        return fn(context);
    } catch (...) {
        t_innermost = point->outer;
        throw;
    }
}

} // namespace

LONG_PTR CAgentCallGuard::Run(CallFunction fn, void* context, LONG_PTR fallback)
{
    EnsureHandler();
    RecoveryPoint point;
    point.outer = t_innermost;
    volatile LONG_PTR result = fallback;
    if (setjmp(point.jump) == 0) {
        t_innermost = &point;
        result = CallWithChain(fn, context, &point);
    } else {
        result = fallback;
    }
    t_innermost = point.outer;
    return result;
}

bool CAgentCallGuard::IsGuarding()
{
    return t_innermost != nullptr;
}

DWORD CAgentCallGuard::GetLastExceptionCode()
{
    return t_lastCode;
}
