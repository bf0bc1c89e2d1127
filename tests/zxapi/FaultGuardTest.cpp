// Faults inside the communication library, and inside guarded code of our
// own, become -99 and the thread goes on; the binding stays usable.
#include "SimPrinterSetup.h"
#include "StatusRead.h"

#include "ExportGuard.h"
#include "GuardPage.h"
#include "HostMemory.h"
#include "FaultGuard.h"
#include "ZxApi.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kCrashing[] = R"(
[printer]
name = Steady
deviceid = MFG:KAVRI;MDL:STEADY1;
channel = 0x10000005 0x0004

[state]
reads = forever

[printer]
name = Crashy
deviceid = MFG:KAVRI;MDL:CRASHY1;
channel = 0x10000005 0x0004
crash = ZXGetStatus ZXGetDeviceID ZXGetAvailableChannel

[state]
reads = forever

[printer]
name = CrashOnOpen
deviceid = MFG:KAVRI;MDL:CRASHY2;
channel = 0x10000005 0x0004
crash = ZXOpenChannel

[state]
reads = forever
)";

TEST(FaultGuard, FaultInsideTheLibraryBecomesMinus99)
{
    CSimPrinterSetup sim(kCrashing);
    CZxApi api;
    ASSERT_EQ(1, api.IsEnable());

    EXPECT_TRUE(api.ZXGetDeviceID(1, L"Crashy").IsEmpty());
    EXPECT_EQ(-99, api.GetDeviceIDResult()); // caught on the helper thread that made the call
    EXPECT_EQ(-99, api.ZXGetAvailableChannel(1, L"Crashy"));

    // Open works on this printer; the status read faults.
    CZxApiBase& base = CZxApiBase::Instance();
    int handle = base.ZXOpenChannel(1, L"Crashy", 0x10000005);
    ASSERT_GT(handle, 0);
    int size = 0;
    EXPECT_EQ(-99, api.ZXGetStatus(handle, nullptr, &size));
    EXPECT_EQ(0, api.ZXCloseChannel(handle));

    CZxApiChannel opening(1, L"CrashOnOpen", 0x10000005, ZX_MODE_STATUS);
    ASSERT_EQ(1, opening.IsChannelSelected());
    EXPECT_EQ(-99, opening.OpenChannel());
    EXPECT_EQ(0, opening.IsChannelOpen());

    // The library and the thread go on working after the faults.
    CZxApiChannel steady(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(steady.OpenChannel(), 0);
    EXPECT_GT(ReadStatus(steady), 0);
    steady.CloseChannel();
    EXPECT_STREQ(L"MFG:KAVRI;MDL:STEADY1;", api.ZXGetDeviceID(1, L"Steady").GetText());
}

TEST(FaultGuard, FaultInInitializeLeavesTheLibraryDisabled)
{
    std::string description = std::string("crash = ZXInitialize\n") + kCrashing;
    CSimPrinterSetup sim(description.c_str());
    {
        CZxApi api;
        EXPECT_EQ(0, api.IsEnable());
    }
    EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
}

volatile int* g_nowhere = nullptr;

int WriteThroughNull()
{
    *g_nowhere = 1;
    return 5;
}

int DivideByZero(volatile int divisor) { return 10 / divisor; }

TEST(FaultGuard, OwnCodeFaultsExceptionsAndNesting)
{
    EXPECT_EQ(7, CFaultGuard::Run([]() { return 7; }));
    EXPECT_EQ(-99, CFaultGuard::Run([]() { return WriteThroughNull(); }));
    EXPECT_EQ(-42, CFaultGuard::Run([]() { return DivideByZero(0); }, -42));
    EXPECT_EQ(EXCEPTION_INT_DIVIDE_BY_ZERO, CFaultGuard::GetLastFaultCode());
    EXPECT_EQ(-99, CFaultGuard::Run([]() -> int { throw std::runtime_error("x"); }));

    // An inner guard recovers its own fault; the outer call completes.
    int inner = 0;
    int outer = CFaultGuard::Run([&]() {
        inner = CFaultGuard::Run([]() { return WriteThroughNull(); }, -1);
        return 3;
    });
    EXPECT_EQ(-1, inner);
    EXPECT_EQ(3, outer);
    // After the inner guard ends, a fault goes to the outer one.
    EXPECT_EQ(-99, CFaultGuard::Run([&]() {
        CFaultGuard::Run([]() { return 0; });
        return WriteThroughNull();
    }));
}

TEST(FaultGuard, ExportBoundaryMapsIntegersAndEverythingElse)
{
    EXPECT_EQ(0, CExportGuard::Run([]() { return 0; }));
    EXPECT_EQ(-57, CExportGuard::Run([]() -> int { throw -57; }));
    EXPECT_EQ(-99, CExportGuard::Run([]() -> int { throw std::runtime_error("boom"); }));
}

// A fault in host memory ends an export through its normal way out: what
// the export owned when it copied out is let go (nothing is jumped over).
TEST(FaultGuard, HostMemoryFaultsEndTheExportWithDestructorsRun)
{
    struct Owner {
        int& released;
        ~Owner() { ++released; }
    };
    const wchar_t text[] = {L'a', L'b'}; // no terminator: the text runs into the guard page
    CGuardPage unreadable(text, sizeof(text));
    CGuardPage empty(nullptr, 0);
    int released = 0;
    EXPECT_EQ(-99, CExportGuard::Run([&]() -> int {
        Owner owner{released};
        const CHostText copy(reinterpret_cast<const wchar_t*>(unreadable.Data()));
        return 0;
    }));
    EXPECT_EQ(1, released);
    EXPECT_EQ(-99, CExportGuard::Run([&]() -> int {
        Owner owner{released};
        DWORD value = 7;
        CHostMemory::Write(const_cast<BYTE*>(empty.GuardStart()), &value, sizeof(value));
        return 0;
    }));
    EXPECT_EQ(2, released);
    // Readable host memory is copied whole.
    const wchar_t whole[] = L"JOV";
    CGuardPage readable(whole, sizeof(whole));
    EXPECT_EQ(3, CExportGuard::Run([&]() -> int {
        const CHostText copy(reinterpret_cast<const wchar_t*>(readable.Data()));
        return static_cast<int>(wcslen(copy.Get()));
    }));
}

TEST(FaultGuard, ThreadsRecoverIndependently)
{
    std::atomic<int> recovered{0};
    std::atomic<int> completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 50; ++i) {
                if ((i + t) % 2)
                    recovered += CFaultGuard::Run([]() { return WriteThroughNull(); }) == -99;
                else
                    completed += CFaultGuard::Run([]() { return 1; });
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(150, recovered.load());
    EXPECT_EQ(150, completed.load());
}

} // namespace
