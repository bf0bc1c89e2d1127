#include "FaultGuard.h"

#include <mutex>

namespace {

// One armed recovery point of a thread: the jump buffer of the guarded
// call's frame, the guard it encloses, and on i686 the SEH chain head at the
// time of arming (records of the abandoned frames must be dropped).
struct RecoveryPoint {
    void* jumpBuffer[5];
    RecoveryPoint* outer;
    void* sehChain;
};

DWORD g_tlsPoint = TLS_OUT_OF_INDEXES;
DWORD g_tlsLastCode = TLS_OUT_OF_INDEXES;
PVOID g_handler = nullptr;
bool g_shutDown = false; // the module is being unloaded: add no handler again
std::mutex g_handlerLock;

// Raised by a system export that exists but is not implemented (Wine's
// stubs, for example the shell's printer command): the call never started
// its work, so the caller may go on as after a fault.
const DWORD kUnimplementedFunction = 0x80000100;

bool IsRecoverableFault(DWORD code)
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
        // Stack overflow is left alone: there is no room to run the landing
        // routine. C++ exceptions and debugger events are not faults.
        return false;
    }
}

void* CurrentSehChain()
{
#if defined(__i386__)
    void* chain;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(chain));
    return chain;
#else
    return nullptr;
#endif
}

void RestoreSehChain(void* chain)
{
#if defined(__i386__)
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(chain) : "memory");
#else
    (void)chain;
#endif
}

// Entered with a fresh stack position below the faulting frame once the
// system has finished dispatching the fault. Never returns.
__attribute__((noreturn, noinline)) void LandFromFault()
{
    RecoveryPoint* point = static_cast<RecoveryPoint*>(TlsGetValue(g_tlsPoint));
    RestoreSehChain(point->sehChain);
    __builtin_longjmp(point->jumpBuffer, 1);
}

LONG CALLBACK FaultHandler(PEXCEPTION_POINTERS info)
{
    if (g_tlsPoint == TLS_OUT_OF_INDEXES || !info || !info->ExceptionRecord || !info->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!IsRecoverableFault(code))
        return EXCEPTION_CONTINUE_SEARCH;
    RecoveryPoint* point = static_cast<RecoveryPoint*>(TlsGetValue(g_tlsPoint));
    if (!point)
        return EXCEPTION_CONTINUE_SEARCH;
    TlsSetValue(g_tlsLastCode, reinterpret_cast<void*>(static_cast<ULONG_PTR>(code)));

    // Resume in the landing routine on the faulting thread's stack, a little
    // below where it faulted, aligned as at a function's entry.
    CONTEXT* ctx = info->ContextRecord;
#if defined(__x86_64__)
    ULONG_PTR sp = (static_cast<ULONG_PTR>(ctx->Rsp) - 512) & ~static_cast<ULONG_PTR>(15);
    ctx->Rsp = sp - 8;
    ctx->Rip = reinterpret_cast<ULONG_PTR>(&LandFromFault);
#elif defined(__i386__)
    ULONG_PTR sp = (static_cast<ULONG_PTR>(ctx->Esp) - 512) & ~static_cast<ULONG_PTR>(15);
    ctx->Esp = sp - 4;
    ctx->Eip = reinterpret_cast<ULONG_PTR>(&LandFromFault);
#else
#error "unsupported architecture"
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

bool EnsureHandler()
{
    std::lock_guard<std::mutex> hold(g_handlerLock);
    if (g_tlsPoint == TLS_OUT_OF_INDEXES) {
        g_tlsPoint = TlsAlloc();
        g_tlsLastCode = TlsAlloc();
        if (g_tlsPoint == TLS_OUT_OF_INDEXES || g_tlsLastCode == TLS_OUT_OF_INDEXES)
            return false;
    }
    if (g_shutDown)
        return false;
    if (!g_handler)
        g_handler = AddVectoredExceptionHandler(1, &FaultHandler);
    return g_handler != nullptr;
}

// Removes the handler when the module holding it is unloaded, so that no
// later fault of the process is sent to code that is gone.
struct HandlerRemover {
    ~HandlerRemover() { CFaultGuard::Shutdown(); }
} g_remover;

} // namespace

DWORD CFaultGuard::GetLastFaultCode()
{
    if (g_tlsLastCode == TLS_OUT_OF_INDEXES)
        return 0;
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(TlsGetValue(g_tlsLastCode)));
}

void CFaultGuard::Shutdown()
{
    std::lock_guard<std::mutex> hold(g_handlerLock);
    g_shutDown = true;
    if (g_handler) {
        RemoveVectoredExceptionHandler(g_handler);
        g_handler = nullptr;
    }
}

int CFaultGuard::RunCall(int (*call)(void*, int), void* context, int faultResult)
{
    if (!EnsureHandler()) {
        // Without a handler the call still runs; only C++ exceptions are caught.
        return call(context, faultResult);
    }
    TlsSetValue(g_tlsLastCode, nullptr);
    RecoveryPoint point;
    point.outer = static_cast<RecoveryPoint*>(TlsGetValue(g_tlsPoint));
    point.sehChain = CurrentSehChain();
    volatile int result = faultResult;
    if (__builtin_setjmp(point.jumpBuffer) == 0) {
        TlsSetValue(g_tlsPoint, &point);
        result = call(context, faultResult);
    } else {
        result = faultResult;
    }
    TlsSetValue(g_tlsPoint, point.outer);
    return result;
}
