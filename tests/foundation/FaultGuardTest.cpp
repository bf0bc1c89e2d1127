// The fault guard is offered only what the guarded code leaves unhandled: a
// system function that handles its own fault inside a guarded call answers
// as it would without the guard; software exceptions are taken only by a
// guard that asks for them.
#include "ChildTest.h"
#include "FaultGuard.h"
#include "GuardPage.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets the thread's last taken code to a known value.
void TakeADivisionFault()
{
    static volatile int ten = 10, zero = 0;
    CFaultGuard::Run([]() { return ten / zero; });
    ASSERT_EQ(static_cast<DWORD>(EXCEPTION_INT_DIVIDE_BY_ZERO), CFaultGuard::GetLastFaultCode());
}

LONG_PTR CallBoth(int (*call)(const void*), const void* argument, CFaultGuard::Takes takes)
{
    struct Bound {
        int (*call)(const void*);
        const void* argument;
    } bound{call, argument};
    if (takes == CFaultGuard::HardwareFaults)
        return CFaultGuard::Run([&]() { return bound.call(bound.argument); });
    return CFaultGuard::RunCall(
        [](void* context) -> LONG_PTR {
            const Bound* b = static_cast<const Bound*>(context);
            return b->call(b->argument);
        },
        &bound, -99, takes);
}

TEST(FaultGuardOffer, FaultsThatTheCalleeHandlesItselfStayTheCallees)
{
    // Each system call touches the unreadable page and handles the fault
    // itself, answering as documented.
    const wchar_t text[] = {L'a', L'b'}; // no terminator: the text runs into the page
    CGuardPage page(text, sizeof(text));
    const struct {
        const char* label;
        int (*call)(const void*);
        int answer;
    } cases[] = {
        {"IsBadReadPtr", [](const void* p) -> int { return IsBadReadPtr(p, 16); }, TRUE},
        {"IsBadWritePtr", [](const void* p) -> int { return IsBadWritePtr(const_cast<void*>(p), 16); }, TRUE},
        {"lstrlenW", [](const void* p) -> int { return lstrlenW(static_cast<const wchar_t*>(p)); }, 0},
    };
    for (CFaultGuard::Takes takes : {CFaultGuard::HardwareFaults, CFaultGuard::AnyException}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (takes == CFaultGuard::HardwareFaults ? ", faults" : ", any"));
            TakeADivisionFault();
            EXPECT_EQ(c.answer, CallBoth(c.call, page.Data(), takes));
            EXPECT_EQ(static_cast<DWORD>(EXCEPTION_INT_DIVIDE_BY_ZERO), CFaultGuard::GetLastFaultCode())
                << "the guard was offered the fault";
        }
    }
}

TEST(FaultGuardOffer, SoftwareExceptionsAreTakenOnlyWhenAsked)
{
    // An error code raised as an exception, as the RPC run time reports a
    // failed remote call: a fault guard leaves it to the caller's handlers.
    auto raise = [](void*) -> LONG_PTR {
        RaiseException(0x000006BA, 0, 0, nullptr);
        return 1;
    };
    EXPECT_EQ(-3, CFaultGuard::RunCall(raise, nullptr, -3, CFaultGuard::AnyException));
    EXPECT_EQ(0x6BAu, CFaultGuard::GetLastFaultCode());
    LONG_PTR outer = CFaultGuard::RunCall(
        [](void* inner) -> LONG_PTR {
            return 10 + CFaultGuard::Run([&]() {
                       return static_cast<int>(CFaultGuard::RunCall(reinterpret_cast<LONG_PTR (*)(void*)>(inner),
                                                                    nullptr, 0, CFaultGuard::HardwareFaults));
                   });
        },
        reinterpret_cast<void*>(+raise), -1, CFaultGuard::AnyException);
    EXPECT_EQ(-1, outer) << "only the outer guard takes any exception";
    // The not-implemented exception of a system stub counts as a fault.
    EXPECT_EQ(-4, CFaultGuard::Run(
                      []() -> int {
                          RaiseException(0x80000100, EXCEPTION_NONCONTINUABLE, 0, nullptr);
                          return 1;
                      },
                      -4));
}

// A library's guards whose exceptions a handler further up takes: an outer
// guard of the library, or the host's own guard. The library is unloaded
// afterwards, and the host's exceptions still reach the host's handlers: no
// guard of the library left its handler installed (it would be called in
// unmapped code) or its thread's innermost call naming a frame that is gone
// (its handler would jump there). A child process runs it, as a failure
// ends the process.
const wchar_t kProbeSwitch[] = L"JOVTEST_GUARD_PROBE";
const DWORD kProbeException = 0xE0004750;  // raised inside the library's guards
const DWORD kUnimplemented = 0x80000100;   // the stub exception, raised by the host outside any guard

enum ProbeResult : DWORD {
    kProbeOk = 100,
    kProbeNotLoaded = 101,
    kOuterGuardDidNotTake = 102,
    kHostGuardDidNotTake = 103,
    kHostHandlerMissedBeforeUnload = 104,
    kProbeStillLoaded = 105,
    kHostHandlerMissedAfterUnload = 106,
};

LONG g_hostHandlerCalls = 0;

LONG CALLBACK HostHandler(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != kUnimplemented && code != kProbeException)
        return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&g_hostHandlerCalls);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The stub exception as a system stub raises it: Wine reads its two
// parameters as the library's and the function's names.
void RaiseUnimplemented()
{
    static const char library[] = "jovtest.dll", function[] = "JovTestNotImplemented";
    const ULONG_PTR names[2] = {reinterpret_cast<ULONG_PTR>(library), reinterpret_cast<ULONG_PTR>(function)};
    RaiseException(kUnimplemented, 0, 2, names);
}

DWORD RunProbe()
{
    typedef LONG_PTR (*ProbeProc)(DWORD);
    const std::wstring path = CSimFixture::TestLibFile(L"faultguard_probe.dll");
    HMODULE probe = LoadLibraryW(path.c_str());
    auto outerTakes = reinterpret_cast<ProbeProc>(reinterpret_cast<void*>(GetProcAddress(probe, "GuardProbeOuterTakes")));
    auto passesOn = reinterpret_cast<ProbeProc>(reinterpret_cast<void*>(GetProcAddress(probe, "GuardProbePassesOn")));
    if (!outerTakes || !passesOn)
        return kProbeNotLoaded;
    if (outerTakes(kProbeException) != -5)
        return kOuterGuardDidNotTake;
    struct Call {
        ProbeProc passesOn;
    } call{passesOn};
    const LONG_PTR hostResult = CFaultGuard::RunCall(
        [](void* context) -> LONG_PTR { return static_cast<Call*>(context)->passesOn(kProbeException); }, &call, -6,
        CFaultGuard::AnyException);
    if (hostResult != -6)
        return kHostGuardDidNotTake;
    // Added last, so that a handler left behind by the library is called
    // first. The raise is continuable: the host's handler goes on after it.
    PVOID own = AddVectoredExceptionHandler(0, &HostHandler);
    RaiseUnimplemented();
    if (g_hostHandlerCalls != 1)
        return kHostHandlerMissedBeforeUnload;
    FreeLibrary(probe);
    if (GetModuleHandleW(path.c_str()))
        return kProbeStillLoaded;
    RaiseException(kProbeException, 0, 0, nullptr);
    RemoveVectoredExceptionHandler(own);
    if (g_hostHandlerCalls != 2)
        return kHostHandlerMissedAfterUnload;
    return kProbeOk;
}

TEST(FaultGuardChild, LibraryGuardsPassOnAndUnload)
{
    if (ChildTestValue(kProbeSwitch).empty())
        GTEST_SKIP() << "runs only as the child of the unload test";
    const DWORD result = RunProbe();
    fflush(stdout);
    ExitProcess(static_cast<UINT>(result));
}

TEST(FaultGuardOffer, AGuardThatAHandlerFurtherUpUnwindsLeavesNothingBehind)
{
    // The time limit is a safety net for a child that crashed.
    EXPECT_EQ(static_cast<DWORD>(kProbeOk),
              RunChildTest(kProbeSwitch, L"1", L"FaultGuardChild.LibraryGuardsPassOnAndUnload", 60000))
        << "101: the library did not load, 102/103: the outer guard or the host's guard did not take the exception, "
           "104/106: the host's own handler missed its exception before/after the unload, 105: the library stayed "
           "loaded, 1001: the child hung (crashed)";
}

} // namespace
