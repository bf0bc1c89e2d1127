// Many threads binding, using and dropping the library at once: every
// start has its release, and nobody is left inside an unloaded library.
#include "SimPrinterSetup.h"

#include "ZxApiBase.h"
#include "ZxApiChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const char kPrinter[] = R"(
[printer]
name = Shared
deviceid = MFG:KAVRI;MDL:SHARED1;
channel = 0x10000005 0x0004

[state]
reads = forever
)";

TEST(ZxApiConcurrency, ThreadsBindAndUnloadWithoutLosingCalls)
{
    CSimPrinterSetup sim(kPrinter);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&]() {
            for (int i = 0; i < 15; ++i) {
                // Built and destroyed on each pass, so that users of the library come and go while
                // other threads are in the middle of their calls.
                CZxApiChannel channel(1, L"Shared", 0x10000005, 0x4);
                if (!channel.IsEnable() || channel.OpenChannel() <= 0) {
                    ++failures;
                    continue;
                }
                int size = 0;
                int first = channel.GetStatus(nullptr, &size);
                // The extra byte keeps data() from being null when size is 0, so the second call
                // still passes a buffer; a size of 12 gives 13 bytes.
                std::vector<unsigned char> reply(static_cast<size_t>(size > 0 ? size : 0) + 1);
                // Without a buffer, -4 is accepted as well as a positive result; with one, only a
                // positive result counts.
                if ((first != -4 && first <= 0) || channel.GetStatus(reply.data(), &size) <= 0)
                    ++failures;
                if (channel.ZXGetDeviceID(1, L"Shared").IsEmpty())
                    ++failures;
                channel.CloseChannel();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, failures.load());
    // The joined threads have destroyed their channels, so no reference may remain.
    EXPECT_EQ(0u, CZxApiBase::Instance().GetReferenceCount());
    EXPECT_FALSE(sim.IsLibraryLoaded());
    // How often the library starts depends on how the threads overlap, so only a minimum and the
    // match with the releases are checked.
    int starts = sim.Count("ZXInitialize");
    EXPECT_GE(starts, 1);
    EXPECT_EQ(starts, sim.Count("ZXRelease"));
    EXPECT_EQ(0, sim.Count("ZXRelease result=-2"));
}

} // namespace
