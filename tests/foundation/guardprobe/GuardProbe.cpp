// faultguard_probe.dll: a library with fault guards of its own, for the
// tests of guards whose exceptions a handler further up takes. The test
// loads it, lets its guards pass exceptions on, and unloads it.
#include "FaultGuard.h"

extern "C" {

// A guard for faults inside a guard for any exception, around a software
// exception: the inner guard passes it on and the outer one takes it.
// Result: the outer guard's -5.
LONG_PTR GuardProbeOuterTakes(DWORD code)
{
    return CFaultGuard::RunCall(
        [](void* context) -> LONG_PTR {
            const DWORD raised = *static_cast<DWORD*>(context);
            return CFaultGuard::Run([raised]() {
                RaiseException(raised, 0, 0, nullptr);
                return 1;
            });
        },
        &code, -5, CFaultGuard::AnyException);
}

// A guard for faults around a software exception: the guard passes it on,
// out of the library, to whatever handler the caller has.
LONG_PTR GuardProbePassesOn(DWORD code)
{
    return CFaultGuard::Run([code]() {
        RaiseException(code, 0, 0, nullptr);
        return 1;
    });
}

} // extern "C"
