#include "FaultGuard.h"

#include "ThreadValue.h"

namespace {

// Raised by a system export that exists but is not implemented (Wine's
// stubs, for example the shell's printer command): the call never started
// its work, so the caller may go on as after a fault.
const DWORD kUnimplementedFunction = 0x80000100;

CThreadValue<DWORD> t_lastCode;

bool IsHardwareFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case kUnimplementedFunction:
        return true;
    default:
        return false;
    }
}

// Exceptions that belong to other handling and are never a guard's: C++
// exceptions (thrown, unwinding), debugger notices and thread names, and a
// stack overflow (nothing could run on the exhausted stack afterwards).
bool IsNeverTaken(DWORD code)
{
    if ((code & 0xFFFF0000u) == 0x40010000u) // DBG_PRINTEXCEPTION_C and the other debugger notices
        return true;
    switch (code) {
    case 0x406D1388u: // a thread's name for debuggers
    case 0x20474343u: // g++ throw
    case 0x21474343u: // g++ unwind
    case 0x22474343u: // g++ forced unwind
    case 0xE06D7363u: // Visual C++ throw
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
        return true;
    default:
        return false;
    }
}

bool GuardTakes(CFaultGuard::Takes takes, const EXCEPTION_RECORD* record)
{
    if (!record || (record->ExceptionFlags & EXCEPTION_UNWIND) != 0)
        return false; // an unwind passing through, this guard's own included
    const DWORD code = record->ExceptionCode;
    if (IsNeverTaken(code))
        return false;
    return takes == CFaultGuard::AnyException || IsHardwareFault(code);
}

// One guarded call of a thread: what its frame's handler needs, and the
// point to come back to (the jump buffer of RunCall's frame).
struct GuardPoint {
    LONG_PTR faultResult;
    CFaultGuard::Takes takes;
    void* jumpBuffer[5];
    GuardPoint* outer; // the enclosing guarded call of the thread
    bool taking;       // this guard's own handler is unwinding to its frame
    bool left;         // the call's bookkeeping is undone (LeaveGuard ran)
};

// The innermost guarded call of each thread.
CThreadValue<GuardPoint*> t_innermost;

// A system stub raises the not-implemented exception from code that has no
// unwind information (Wine's stubs), so the system cannot reach the guard's
// frame from there: the exception would end the process as unhandled. Nobody
// handles that exception and the stub has started no work, so a guard takes
// it as it is raised, through a process-wide handler that exists only while
// some thread is inside a guarded call, and resumes in its own frame.
SRWLOCK g_stubLock = SRWLOCK_INIT;
unsigned g_guardsRunning = 0;
PVOID g_stubHandler = nullptr;

// Entered on the stub's thread, on its stack a little below the raise, once
// the system has resumed it. Never returns.
__attribute__((noreturn, noinline)) void LandFromStub()
{
    __builtin_longjmp(t_innermost.Get()->jumpBuffer, 1);
}

LONG CALLBACK StubHandler(EXCEPTION_POINTERS* info)
{
    if (!info || !info->ExceptionRecord || !info->ContextRecord ||
        info->ExceptionRecord->ExceptionCode != kUnimplementedFunction || !t_innermost.Get())
        return EXCEPTION_CONTINUE_SEARCH;
    t_lastCode.Set(kUnimplementedFunction);
    CONTEXT* ctx = info->ContextRecord;
#if defined(__x86_64__)
    const ULONG_PTR sp = (static_cast<ULONG_PTR>(ctx->Rsp) - 512) & ~static_cast<ULONG_PTR>(15);
    ctx->Rsp = sp - 8; // as at a function's entry
    ctx->Rip = reinterpret_cast<ULONG_PTR>(&LandFromStub);
#elif defined(__i386__)
    const ULONG_PTR sp = (static_cast<ULONG_PTR>(ctx->Esp) - 512) & ~static_cast<ULONG_PTR>(15);
    ctx->Esp = sp - 4;
    ctx->Eip = reinterpret_cast<ULONG_PTR>(&LandFromStub);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The bookkeeping of one guarded call: the stub handler exists while some
// thread is inside a guarded call, and the call is its thread's innermost.
void EnterGuard(GuardPoint* point)
{
    point->outer = t_innermost.Get();
    point->taking = false;
    point->left = false;
    AcquireSRWLockExclusive(&g_stubLock);
    if (g_guardsRunning++ == 0)
        g_stubHandler = AddVectoredExceptionHandler(1, &StubHandler);
    ReleaseSRWLockExclusive(&g_stubLock);
    t_innermost.Set(point);
}

// Undoes EnterGuard, once, whichever way the call ends: it returns, its
// guard takes an exception, or another handler (an outer guard, a host's
// __except or catch, a C++ catch further up) takes one and unwinds past the
// guard's frame. Were that last way missed, the stub handler would stay
// installed after the library's unload, and the thread's innermost call
// would name a frame that is gone.
void LeaveGuard(GuardPoint* point)
{
    if (point->left)
        return;
    point->left = true;
    t_innermost.Set(point->outer);
    AcquireSRWLockExclusive(&g_stubLock);
    if (--g_guardsRunning == 0 && g_stubHandler) {
        RemoveVectoredExceptionHandler(g_stubHandler);
        g_stubHandler = nullptr;
    }
    ReleaseSRWLockExclusive(&g_stubLock);
}

// Whether an unwind that the guard's handler is called for goes on past the
// guard's frame, started by another handler. The guard's own unwind ends at
// its frame and comes back into RunCall, which leaves the guard itself.
bool UnwindPassesGuard(const EXCEPTION_RECORD* record, const GuardPoint* point)
{
    return (record->ExceptionFlags & EXCEPTION_TARGET_UNWIND) == 0 && !point->taking;
}

} // namespace

#if defined(__x86_64__)

// The guarded call runs inside JovGuardFrame, a small function whose unwind
// information names JovGuardFrameHandler as its exception handler. The frame
// keeps the GuardPoint pointer 32 bytes above its stack pointer (above the
// callee's home space), which is the establisher frame the system passes to
// the handler. When the handler takes an exception it has the system unwind
// every frame below to JovGuardFrameResume, the instruction after the call,
// with the fault result in rax.
extern "C" LONG_PTR JovGuardFrame(LONG_PTR (*call)(void*), void* context, GuardPoint* point);
extern "C" char JovGuardFrameResume[];
extern "C" EXCEPTION_DISPOSITION JovGuardFrameHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                      void* dispatch);

__asm__(".text\n"
        ".p2align 4\n"
        ".globl JovGuardFrame\n"
        ".def JovGuardFrame; .scl 2; .type 32; .endef\n"
        ".seh_proc JovGuardFrame\n"
        "JovGuardFrame:\n"
        "    subq $40, %rsp\n"
        "    .seh_stackalloc 40\n"
        "    .seh_endprologue\n"
        "    movq %r8, 32(%rsp)\n"
        "    movq %rcx, %rax\n"
        "    movq %rdx, %rcx\n"
        "    callq *%rax\n"
        ".globl JovGuardFrameResume\n"
        "JovGuardFrameResume:\n"
        // Not the epilogue itself: the system does not hand an exception to
        // the handler of a frame whose return address lies in its epilogue.
        "    nop\n"
        "    addq $40, %rsp\n"
        "    ret\n"
        "    .seh_handler JovGuardFrameHandler, @except, @unwind\n"
        ".seh_endproc\n");

extern "C" EXCEPTION_DISPOSITION JovGuardFrameHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                      void* dispatch)
{
    GuardPoint* point = *reinterpret_cast<GuardPoint* const*>(static_cast<char*>(frame) + 32);
    if (!point || !record)
        return ExceptionContinueSearch;
    if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0) {
        // Called as the frame's unwind handler: an exception taken further
        // up, or a C++ exception on its way to its catch, ends the call.
        if (UnwindPassesGuard(record, point))
            LeaveGuard(point);
        return ExceptionContinueSearch;
    }
    if (!dispatch || !GuardTakes(point->takes, record))
        return ExceptionContinueSearch;
    t_lastCode.Set(record->ExceptionCode);
    point->taking = true;
    DISPATCHER_CONTEXT* dc = static_cast<DISPATCHER_CONTEXT*>(dispatch);
    RtlUnwindEx(frame, JovGuardFrameResume, record, reinterpret_cast<PVOID>(point->faultResult), dc->ContextRecord,
                dc->HistoryTable);
    return ExceptionContinueSearch; // not reached: the unwind resumes in the guard frame
}

LONG_PTR CFaultGuard::RunCall(LONG_PTR (*call)(void*), void* context, LONG_PTR faultResult, Takes takes)
{
    GuardPoint point;
    point.faultResult = faultResult;
    point.takes = takes;
    EnterGuard(&point);
    volatile LONG_PTR result = faultResult;
    if (__builtin_setjmp(point.jumpBuffer) == 0)
        result = JovGuardFrame(call, context, &point);
    else
        result = faultResult; // back from a stub's exception
    LeaveGuard(&point);
    return result;
}

#elif defined(__i386__)

namespace {

// The guard's registration on the thread's chain of exception handlers
// (fs:0).
struct GuardRecord {
    EXCEPTION_REGISTRATION_RECORD link; // first: the chain points here
    GuardPoint* point;
};

EXCEPTION_REGISTRATION_RECORD* ChainHead()
{
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(EXCEPTION_REGISTRATION_RECORD* head)
{
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

EXCEPTION_DISPOSITION NTAPI GuardRecordHandler(EXCEPTION_RECORD* record, PVOID frame, CONTEXT*, PVOID)
{
    GuardRecord* guard = static_cast<GuardRecord*>(frame);
    if (!record)
        return ExceptionContinueSearch;
    if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0) {
        // An outer handler unwinds the chain past this record (the system
        // takes the record off the chain itself): the call ends here.
        if (UnwindPassesGuard(record, guard->point))
            LeaveGuard(guard->point);
        return ExceptionContinueSearch;
    }
    if (!GuardTakes(guard->point->takes, record))
        return ExceptionContinueSearch;
    t_lastCode.Set(record->ExceptionCode);
    guard->point->taking = true;
    // Calls the handlers of the records above this one to unwind (the
    // callee's frames), leaving this record at the chain's head, then goes
    // back to the guarded call's frame.
    RtlUnwind(frame, nullptr, record, nullptr);
    __builtin_longjmp(guard->point->jumpBuffer, 1);
}

// A C++ exception passing through takes this guard's record off the chain
// and ends the guarded call before it goes on to its handler (C++
// exceptions do not unwind through the chain here).
__attribute__((noinline)) LONG_PTR CallKeepingChain(LONG_PTR (*call)(void*), void* context, GuardRecord* guard)
{
    try {
        return call(context);
    } catch (...) {
        SetChainHead(guard->link.Next);
        LeaveGuard(guard->point);
        throw;
    }
}

} // namespace

LONG_PTR CFaultGuard::RunCall(LONG_PTR (*call)(void*), void* context, LONG_PTR faultResult, Takes takes)
{
    GuardPoint point;
    point.faultResult = faultResult;
    point.takes = takes;
    EnterGuard(&point);
    GuardRecord guard;
    guard.point = &point;
    guard.link.Handler = &GuardRecordHandler;
    guard.link.Next = ChainHead();
    volatile LONG_PTR result = faultResult;
    if (__builtin_setjmp(point.jumpBuffer) == 0) {
        SetChainHead(&guard.link);
        result = CallKeepingChain(call, context, &guard);
    } else {
        result = faultResult;
    }
    SetChainHead(guard.link.Next);
    LeaveGuard(&point);
    return result;
}

#else
#error "unsupported architecture"
#endif

DWORD CFaultGuard::GetLastFaultCode()
{
    return t_lastCode.Get();
}
