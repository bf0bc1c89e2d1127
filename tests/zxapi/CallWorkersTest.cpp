// The helper threads of the waiting library calls: kept and handed the next
// call, never handed one while stuck in a call its caller gave up on, ended
// when idle too long and when the last user of the library goes.
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"
#include "StatusRead.h"

#include "ZxApi.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"
#include "ZxCallWorkers.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

const char kPrinters[] = R"(
[printer]
name = Steady
deviceid = MFG:KAVRI;MDL:STEADY1;
channel = 0x10000005 0x0004

[state]
reads = forever

[printer]
name = Stuck
deviceid = MFG:KAVRI;MDL:STUCK1;
channel = 0x10000005 0x0004
stop-answering = block
stop-answering-ms = 1500

[state]
reads = forever

# A command channel on which nothing is ever answered: a receive waits in
# the library until its time-out, a cancel or a close.
[printer]
name = Silent
deviceid = MFG:KAVRI;MDL:SILENT1;
channel = 0x10010003 0x0003

[state]
reads = forever
)";

class CallWorkers : public ::testing::Test {
protected:
    void TearDown() override
    {
        CZxCallWorkers::SetIdleTime(0);
        // No user is left: the library is gone and so is every helper.
        EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
        EXPECT_TRUE(WaitUntil([] { return CZxCallWorkers::LiveCount() == 0; }, 3000));
    }
};

TEST_F(CallWorkers, CallsOfOneThreadShareOneHelperThatEndsWithTheLastUser)
{
    CSimPrinterSetup sim(kPrinters);
    const unsigned started = CZxCallWorkers::StartedCount();
    {
        CZxApiChannel channel(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
        ASSERT_GT(channel.OpenChannel(), 0);
        for (int i = 0; i < 25; ++i)
            ASSERT_GT(ReadStatus(channel), 0) << i;
        EXPECT_EQ(started + 1, CZxCallWorkers::StartedCount());
        EXPECT_EQ(1u, CZxCallWorkers::IdleCount());
        channel.CloseChannel();
    }
    // The unload waited for the idle helper to end.
    EXPECT_EQ(0u, CZxCallWorkers::LiveCount());
    EXPECT_EQ(50, sim.Count("ZXGetStatus", "Steady"));
}

TEST_F(CallWorkers, HelperStuckInAGivenUpCallIsNotHandedTheNextOne)
{
    CSimPrinterSetup sim(kPrinters);
    CZxApiChannel steady(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(steady.OpenChannel(), 0);
    ASSERT_GT(ReadStatus(steady), 0);
    const unsigned started = CZxCallWorkers::StartedCount();

    CZxApiChannel stuck(1, L"Stuck", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(stuck.OpenChannel(), 0);
    int stuckResult = 0;
    ULONGLONG stuckMs = 0;
    std::thread caller([&]() {
        const ULONGLONG start = GetTickCount64();
        int size = 0;
        stuckResult = stuck.GetStatus(nullptr, &size);
        stuckMs = GetTickCount64() - start;
    });
    ASSERT_TRUE(WaitUntil([&] { return sim.Journal().find("note=stopped-block") != std::string::npos; }, 3000));
    stuck.AbandonCalls();
    caller.join();
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, stuckResult);
    EXPECT_LT(stuckMs, 1200u) << "the caller did not wait for the library";

    // The helper of the stuck call is still inside the library: the next
    // call gets another one and answers at once.
    const ULONGLONG start = GetTickCount64();
    EXPECT_GT(ReadStatus(steady), 0);
    EXPECT_LT(GetTickCount64() - start, 500u);
    EXPECT_EQ(started + 1, CZxCallWorkers::StartedCount());

    // Once the library lets it go, the stuck helper waits for work again
    // and both serve later calls: no further thread is started.
    ASSERT_TRUE(WaitUntil([] { return CZxCallWorkers::IdleCount() == 2; }, 5000));
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(ReadStatus(steady), 0);
    EXPECT_EQ(started + 1, CZxCallWorkers::StartedCount());
    stuck.AllowCalls();
    stuck.CloseChannel();
    steady.CloseChannel();
}

// A receive given up while it waits in the library is what a cancel or a
// close of its channel is for: each is a kind of call of its own, so the
// given-up receive does not hold it back, and it reaches the library and
// frees the receive.
TEST_F(CallWorkers, ACancelOrACloseReachesTheLibraryPastAGivenUpReceive)
{
    CSimPrinterSetup sim(kPrinters);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        CZxApiChannel channel(1, L"Silent", 0x10010003, ZX_MODE_COMMAND);
        ASSERT_GT(channel.OpenChannel(), 0);
        int received = 0;
        const unsigned busy = CZxCallWorkers::BusyCount();
        std::thread caller([&]() {
            unsigned char reply[64];
            int size = sizeof reply;
            received = channel.Receive(reply, &size, 8000);
        });
        // Given up only once a helper has taken the receive: a give-up that
        // came first would refuse the call before it reached the library.
        EXPECT_TRUE(WaitUntil([&] { return CZxCallWorkers::BusyCount() > busy; }, 8000));
        channel.AbandonCalls();
        caller.join();
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, received);
        ASSERT_TRUE(channel.HasCallInLibrary());

        const ULONGLONG start = GetTickCount64();
        if (close) {
            channel.CloseChannel();
        } else {
            // A cancel that comes before the receive waits in the library
            // cancels nothing: it is given again until the receive ends.
            do
                EXPECT_EQ(0, channel.ReceiveCancel());
            while (!WaitUntil([&] { return !channel.HasCallInLibrary(); }, 250) && GetTickCount64() - start < 3000);
        }
        EXPECT_TRUE(WaitUntil([&] { return !channel.HasCallInLibrary(); }, 3000)) << sim.Journal();
        EXPECT_LT(GetTickCount64() - start, 3000u);
        EXPECT_NE(std::string::npos, sim.Journal().find(close ? "note=closed" : "note=cancelled")) << sim.Journal();
        channel.AllowCalls();
        channel.CloseChannel();
    }
}

TEST_F(CallWorkers, IdleHelperEndsAfterItsIdleTime)
{
    CSimPrinterSetup sim(kPrinters);
    CZxCallWorkers::SetIdleTime(200);
    CZxApiChannel channel(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(channel.OpenChannel(), 0);
    ASSERT_GT(ReadStatus(channel), 0);
    EXPECT_EQ(1u, CZxCallWorkers::LiveCount());
    EXPECT_TRUE(WaitUntil([] { return CZxCallWorkers::LiveCount() == 0; }, 3000));
    // A later call starts a helper again.
    const unsigned started = CZxCallWorkers::StartedCount();
    EXPECT_GT(ReadStatus(channel), 0);
    EXPECT_EQ(started + 1, CZxCallWorkers::StartedCount());
    channel.CloseChannel();
}

// The one-shot workers (threads of their own) and the helpers share one
// cap: with its places taken, a call that needs a new helper answers -10
// at once and starts none; a place given back serves the next call.
TEST_F(CallWorkers, OneShotWorkersAndHelpersShareOneCap)
{
    CSimPrinterSetup sim(kPrinters);
    CZxCallWorkers::SetIdleTime(1);
    CZxApiChannel channel(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(channel.OpenChannel(), 0);
    ASSERT_TRUE(WaitUntil([] { return CZxCallWorkers::LiveCount() == 0; }, 3000)) << "no idle helper to take it";
    unsigned reserved = 0;
    while (reserved <= CZxCallWorkers::MaxBusy && CZxCallWorkers::ReserveThread())
        ++reserved;
    EXPECT_EQ(static_cast<unsigned>(CZxCallWorkers::MaxBusy), reserved);
    const unsigned started = CZxCallWorkers::StartedCount();
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, ReadStatus(channel));
    EXPECT_LT(GetTickCount64() - start, 500u);
    EXPECT_EQ(started, CZxCallWorkers::StartedCount());
    CZxCallWorkers::ReturnThread();
    EXPECT_GT(ReadStatus(channel), 0);
    for (unsigned i = 1; i < reserved; ++i)
        CZxCallWorkers::ReturnThread();
    EXPECT_EQ(0u, CZxCallWorkers::BusyCount());
    channel.CloseChannel();
}

// The unload tells the idle helpers to end while one of them is still
// finishing its last call; a call made then (a load on another thread)
// goes to a new helper at once instead of to the ending one, which would
// make the caller wait for that helper's last step and the unload wait for
// the new call.
TEST_F(CallWorkers, AHelperToldToEndIsHandedNoFurtherCall)
{
    struct Steps {
        HANDLE inFinish;
        HANDLE gate;
        HANDLE done;
        DWORD firstThread;
        DWORD secondThread;
    } steps = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
               CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0};
    ASSERT_TRUE(steps.inFinish && steps.gate && steps.done);
    auto first = [](void* p) { static_cast<Steps*>(p)->firstThread = GetCurrentThreadId(); };
    auto finishFirst = [](void* p) {
        Steps* s = static_cast<Steps*>(p);
        SetEvent(s->inFinish);
        WaitForSingleObject(s->gate, INFINITE);
    };
    auto second = [](void* p) {
        Steps* s = static_cast<Steps*>(p);
        s->secondThread = GetCurrentThreadId();
        SetEvent(s->done);
    };
    ASSERT_TRUE(CZxCallWorkers::Run(first, finishFirst, &steps));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(steps.inFinish, 10000));
    EXPECT_EQ(1u, CZxCallWorkers::IdleCount()) << "idle again while it finishes";
    CZxCallWorkers::ReleaseAll(0);
    EXPECT_EQ(0u, CZxCallWorkers::IdleCount()) << "an ending helper is not idle";
    EXPECT_EQ(0u, CZxCallWorkers::BusyCount()) << "nor counted against the cap";
    ASSERT_TRUE(CZxCallWorkers::Run(second, nullptr, &steps));
    const DWORD ran = WaitForSingleObject(steps.done, 10000);
    SetEvent(steps.gate);
    EXPECT_EQ(WAIT_OBJECT_0, ran) << "the call waited for the ending helper";
    WaitForSingleObject(steps.done, 10000);
    EXPECT_NE(steps.firstThread, steps.secondThread);
    // The ending helper goes; the new one ends at the next unload.
    EXPECT_TRUE(WaitUntil([] { return CZxCallWorkers::LiveCount() == 1; }, 5000));
    CZxCallWorkers::ReleaseAll(CZxCallWorkers::ReleaseWaitMs);
    EXPECT_EQ(0u, CZxCallWorkers::LiveCount());
    for (HANDLE h : {steps.inFinish, steps.gate, steps.done})
        CloseHandle(h);
}

} // namespace
