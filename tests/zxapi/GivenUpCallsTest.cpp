// Given-up calls count for their printer, not for a channel handle: a
// printer whose status read the library holds cannot start another on a new
// handle, its given-up calls never take more than its share of the threads
// the library can keep, and it is used again as soon as they return. A
// channel's teardown cancels its receive before it closes the channel.
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"
#include "StatusRead.h"

#include "ZxApi.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"
#include "ZxBoundedCall.h"
#include "ZxCallWorkers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kGivenUpReleaseEvent[] = "JovZxApiGivenUpCallsRelease";
// The bound of every waiting call in these tests: a call that waits for it
// is told from one answered at once.
const DWORD kCallLimitMs = 1000;

std::string Printers()
{
    return std::string("[printer]\nname = Frozen\ndeviceid = MFG:KAVRI;MDL:FROZEN1;\nchannel = 0x10000005 0x0004\n"
                       "channel = 0x10010003 0x0003\nstall = ZXGetStatus ZXGetDeviceID\nstall-ms = 60000\n"
                       "stall-event = ") +
           kGivenUpReleaseEvent +
           "\n[state]\nreads = forever\n"
           "[printer]\nname = Steady\ndeviceid = MFG:KAVRI;MDL:STEADY1;\nchannel = 0x10000005 0x0004\n"
           "[state]\nreads = forever\n"
           "[printer]\nname = Held\ndeviceid = MFG:KAVRI;MDL:HELD1;\nchannel = 0x10010003 0x0003\n"
           "stall = ZXReceiveCancel\nstall-ms = 60000\nstall-event = " +
           kGivenUpReleaseEvent + "\n[state]\nreads = forever\n";
}

class GivenUpCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = CreateEventA(nullptr, TRUE, FALSE, kGivenUpReleaseEvent);
        ASSERT_NE(nullptr, m_release);
        CZxApiBase::SetTestCallLimit(kCallLimitMs);
    }
    void TearDown() override
    {
        if (m_release)
            SetEvent(m_release);
        EXPECT_TRUE(WaitUntil([] { return CZxGivenUpCalls::Count() == 0; }, 15000)) << "the held calls came back";
        EXPECT_TRUE(WaitUntil([] { return CZxApiBase::Instance().GetModule() == nullptr; }, 15000));
        CZxApiBase::SetTestCallLimit(0);
        if (m_release)
            CloseHandle(m_release);
    }
    HANDLE m_release = nullptr;
};

TEST_F(GivenUpCalls, APrinterWithAHeldReadIsHeldBackOnEveryHandleAndWithinItsShare)
{
    CSimPrinterSetup sim(Printers().c_str());
    const std::wstring frozen = CZxGivenUpCalls::PrinterKey(1, L"Frozen");
    CZxApiChannel first(1, L"Frozen", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(first.OpenChannel(), 0);
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, ReadStatus(first)) << "given up at the call limit";
    EXPECT_EQ(1u, CZxGivenUpCalls::CountOf(frozen));

    // A new channel of the printer has a new handle; its reads, sends and
    // receives still answer at once without entering the library.
    CZxApiChannel second(1, L"Frozen", 0x10010003, ZX_MODE_COMMAND);
    ASSERT_GT(second.OpenChannel(), 0);
    EXPECT_NE(first.GetChannelHandle(), second.GetChannelHandle());
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, ReadStatus(second));
    const unsigned char command[] = {'p', 'e', 1, 0, 1};
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, second.Send(command, sizeof command));
    unsigned char reply[64];
    int size = sizeof reply;
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, second.Receive(reply, &size, 100));
    EXPECT_LT(GetTickCount64() - start, kCallLimitMs) << "a call waited for the library";
    EXPECT_EQ(1, sim.Count("ZXGetStatus", "Frozen")) << sim.Journal();
    EXPECT_EQ(0, sim.Count("ZXSend", "Frozen")) << sim.Journal();
    EXPECT_EQ(0, sim.Count("ZXReceive", "Frozen")) << sim.Journal();

    // A call of another kind is given up too: the printer's share is taken,
    // and from now on even an open answers at once without entering the
    // library. Another printer goes on as usual.
    // (A device identifier kept from an earlier query would be answered
    // without the library.)
    CZxApiBase::Instance().ForgetDeviceIds();
    {
        CZxApi user;
        user.ZXGetDeviceID(1, L"Frozen");
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, user.GetDeviceIDResult());
    }
    EXPECT_EQ(static_cast<unsigned>(CZxGivenUpCalls::PrinterShare), CZxGivenUpCalls::CountOf(frozen));
    const unsigned busy = CZxCallWorkers::BusyCount();
    {
        CZxApiChannel third(1, L"Frozen", 0x10000005, ZX_MODE_STATUS);
        const ULONGLONG openStart = GetTickCount64();
        EXPECT_LE(third.OpenChannel(), 0);
        EXPECT_LT(GetTickCount64() - openStart, kCallLimitMs) << "the open waited for the library";
        EXPECT_EQ(2, sim.Count("ZXOpenChannel", "Frozen")) << sim.Journal();
    }
    EXPECT_EQ(busy, CZxCallWorkers::BusyCount()) << "no thread went to the printer past its share";
    {
        CZxApiChannel steady(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
        ASSERT_GT(steady.OpenChannel(), 0);
        EXPECT_GT(ReadStatus(steady), 0);
        steady.CloseChannel();
    }

    // The library lets the calls go: the printer is used again at once.
    SetEvent(m_release);
    ASSERT_TRUE(WaitUntil([&] { return CZxGivenUpCalls::CountOf(frozen) == 0; }, 15000));
    EXPECT_GT(ReadStatus(first), 0);
    {
        CZxApiChannel again(1, L"Frozen", 0x10000005, ZX_MODE_STATUS);
        ASSERT_GT(again.OpenChannel(), 0);
        EXPECT_GT(ReadStatus(again), 0);
        again.CloseChannel();
    }
    first.CloseChannel();
    second.CloseChannel();
}

// The teardown of a channel whose receive cancel the library holds: the
// owner is not held back, and the close reaches the library only after the
// cancel has returned, never beside it (the library could otherwise give
// the closed handle's number to another open that the late cancel would hit).
TEST_F(GivenUpCalls, ATeardownClosesTheChannelOnlyAfterItsCancelReturned)
{
    CSimPrinterSetup sim(Printers().c_str());
    CZxApiChannel* channel = new CZxApiChannel(1, L"Held", 0x10010003, ZX_MODE_COMMAND);
    ASSERT_GT(channel->OpenChannel(), 0);
    CZxApiChannel::Dispose(channel);
    ASSERT_TRUE(WaitUntil([&] { return sim.Journal().find("ZXReceiveCancel kind=1 name=\"Held\"") != std::string::npos; },
                          15000))
        << "the cancel began";
    SetEvent(m_release);
    ASSERT_TRUE(WaitUntil([&] { return sim.Count("ZXCloseChannel", "Held") == 1; }, 15000)) << sim.Journal();
    const std::string journal = sim.Journal();
    const size_t cancelEnd = journal.find("stall-end entry=ZXReceiveCancel");
    ASSERT_NE(std::string::npos, cancelEnd) << journal;
    EXPECT_LT(cancelEnd, journal.find("ZXCloseChannel")) << journal;
}

} // namespace
