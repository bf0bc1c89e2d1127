// Runs a call so that an exception that the called code leaves unhandled (an
// access violation, an illegal instruction, a division by zero, in any
// module, including a library loaded from outside; the exception of a system
// export that is not implemented; or any C++ exception) becomes a result code
// instead of ending the process. C++ `catch (...)` cannot do that under
// mingw: faults and other system exceptions never reach it.
//
// The guard is an exception handler of the guarded call's own stack frame,
// as a compiler's __try/__except would register it, not a process-wide
// vectored handler: the system offers an exception to the guard only after
// every handler of the code below it (the callee's own, the loader's, the
// shell's) has declined it, and the guard then unwinds the frames in between
// with the system's unwinder, so the termination handlers that system and
// library code registered run. (g++ runs no destructors for such an unwind:
// guarded code of our own holds nothing that needs them.) Guards nest; the
// innermost one that is offered an exception takes it. An exception that a
// guard leaves to others may be taken further up (by an outer guard, a
// host's __except or catch): the unwind that follows passes the guard's
// frame, and the guard's handler ends the guarded call there as if it had
// returned.
//
// One exception is taken as it is raised instead: the not-implemented
// exception of a system stub, which comes from code that the system cannot
// unwind (so it would never reach the guard's frame), which nobody handles,
// and which is raised before the stub does anything. For that a process-wide
// handler exists while some thread is inside a guarded call, and only then.
// Nothing else is installed: the thread slots the guards use are given back
// when the library that holds them is unloaded.
#pragma once

#include <windows.h>

#include <type_traits>

class CFaultGuard {
public:
    // Which exceptions a guard takes once the code below it left them
    // unhandled. Neither takes C++ exceptions (Run catches those itself),
    // debugger notices or a stack overflow (no room left to go on).
    enum Takes {
        HardwareFaults, // faults of the processor and the not-implemented exception
        AnyException,   // also every software exception (RPC errors, for example)
    };

    // fn() -> int. Returns fn's result, or faultResult after a fault or any
    // C++ exception escaping fn.
    template <class F>
    static int Run(F&& fn, int faultResult = -99)
    {
        using Fn = typename std::remove_reference<F>::type;
        Bound<Fn> bound{&fn, faultResult};
        return static_cast<int>(RunCall(&Trampoline<Fn>, &bound, faultResult, HardwareFaults));
    }

    // call(context), with the exceptions of `takes` that the code below
    // leaves unhandled turned into faultResult; a C++ exception passes on to
    // its own handler.
    static LONG_PTR RunCall(LONG_PTR (*call)(void*), void* context, LONG_PTR faultResult, Takes takes);

    // Code of the last exception a guard took on this thread (0 when none).
    static DWORD GetLastFaultCode();

private:
    template <class Fn>
    struct Bound {
        Fn* fn;
        int faultResult;
    };
    template <class Fn>
    static LONG_PTR Trampoline(void* context)
    {
        Bound<Fn>* bound = static_cast<Bound<Fn>*>(context);
        try {
            return (*bound->fn)();
        } catch (...) {
            return bound->faultResult;
        }
    }
};
