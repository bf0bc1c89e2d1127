// A start (ZXInitialize) or a release (ZXRelease) of the library that does
// not come back holds up no other thread past the bound of a call: the
// binding's lock is not held across it. Another user meanwhile gets a
// disabled binding within the bound, and once the library comes back the
// binding is usable again.
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"

#include "ZxApi.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const char kEvent[] = "JovZxApiLifeStallRelease";

std::string Description(const char* entry)
{
    return std::string("stall = ") + entry + "\nstall-ms = 60000\nstall-event = " + kEvent +
           "\n[printer]\nname = Steady\ndeviceid = MFG:KAVRI;MDL:STEADY1;\nchannel = 0x10000005 0x0004\n"
           "[state]\nreads = forever\n";
}

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ZxApiBindingLock, AStartOrAReleaseThatBlocksHoldsUpNoOtherUser)
{
    const char* const entries[] = {"ZXInitialize", "ZXRelease"};
    const DWORD limitMs = 500;
    CZxApiBase& base = CZxApiBase::Instance();
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        CSimPrinterSetup sim(Description(entry).c_str());
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, kEvent);
        ASSERT_NE(nullptr, release);
        CZxApiBase::SetTestCallLimit(limitMs);
        // A user on a thread of its own: its start, or the release at its
        // end, is the call that stalls.
        std::thread user([]() { CZxApi api; });
        const std::string begun = std::string(entry) + " note=stall-begin";
        const bool stalled = WaitUntil([&]() { return sim.Journal().find(begun) != std::string::npos; }, 5000);
        // Should the lock be held across the stalled call, the library is
        // let go after a while so that the test ends.
        HANDLE measured = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(nullptr, measured);
        std::thread safety([&]() {
            WaitForSingleObject(measured, 6000);
            SetEvent(release);
        });
        EXPECT_TRUE(stalled) << sim.Journal();

        const ULONGLONG start = GetTickCount64();
        base.GetReferenceCount();
        base.GetCallsInFlight();
        {
            CZxApi other;
            EXPECT_FALSE(other.IsEnable()) << "the library is not usable while it starts or goes";
        }
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_LT(took, limitMs + 1500u) << "held up by the stalled call";

        SetEvent(measured);
        user.join();
        safety.join();
        CloseHandle(measured);
        {
            CZxApi again;
            EXPECT_TRUE(again.IsEnable()) << "usable once the library came back";
        }
        EXPECT_EQ(nullptr, base.GetModule());
        const std::string journal = sim.Journal();
        EXPECT_EQ(Occurrences(journal, "ZXInitialize result=0"), Occurrences(journal, "ZXRelease result=0")) << journal;
        CZxApiBase::SetTestCallLimit(0);
        CloseHandle(release);
    }
}

} // namespace
