// The fault guard is offered only what the guarded code leaves unhandled: a
// system function that handles its own fault inside a guarded call answers
// as it would without the guard; software exceptions are taken only by a
// guard that asks for them.
#include "FaultGuard.h"
#include "GuardPage.h"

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

} // namespace
