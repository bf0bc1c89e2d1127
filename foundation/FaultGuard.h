// Runs a call so that a hardware fault inside it (an access violation, an
// illegal instruction, a division by zero, in any module, including a
// library loaded from outside), the exception of a system export that is
// not implemented, or any C++ exception becomes a result code
// instead of ending the process. C++ `catch (...)` cannot do that under
// mingw: faults raised in another module never reach it.
//
// A vectored exception handler looks for a recovery point armed by this
// thread. When one is armed it lets the system resume the thread in a small
// landing routine, which jumps back to the guarded call's frame; the call
// then returns the fault result. Guards nest; each thread has its own.
#pragma once

#include <windows.h>

#include <type_traits>

class CFaultGuard {
public:
    // fn() -> int. Returns fn's result, or faultResult after a fault or any
    // C++ exception escaping fn.
    template <class F>
    static int Run(F&& fn, int faultResult = -99)
    {
        using Fn = typename std::remove_reference<F>::type;
        return RunCall(&Trampoline<Fn>, const_cast<void*>(static_cast<const void*>(&fn)), faultResult);
    }

    // Code of the last fault this thread recovered from (0 when none).
    static DWORD GetLastFaultCode();

    // Removes the process's handler for good (library unload); later guards
    // still run their call and catch C++ exceptions.
    static void Shutdown();

private:
    template <class Fn>
    static int Trampoline(void* context, int faultResult)
    {
        try {
            return (*static_cast<Fn*>(context))();
        } catch (...) {
            return faultResult;
        }
    }
    static int RunCall(int (*call)(void*, int), void* context, int faultResult);
};
