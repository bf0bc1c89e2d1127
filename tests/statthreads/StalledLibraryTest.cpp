// The status window's polling channel against a library that stops
// returning: the polls go on without gaining a blocked thread each, and the
// library is released only after the stalled call has come back.
#include "ProcessWatch.h"
#include "ResultWindow.h"
#include "SimPrinterSetup.h"

#include "DetailZxStatus.h"
#include "ZxApiBase.h"
#include "ZxCallWorkers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StalledLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_eventName = "JovStatStall" + std::to_string(GetCurrentProcessId());
        m_release = CreateEventA(nullptr, TRUE, FALSE, m_eventName.c_str());
        ASSERT_TRUE(m_release);
        CZxApiBase::SetTestCallLimit(150);
    }
    void TearDown() override
    {
        SetEvent(m_release);
        EXPECT_TRUE(WaitUntil([] { return CZxApiBase::Instance().GetCallsInFlight() == 0; }, 5000));
        CZxApiBase::SetTestCallLimit(0);
        CloseHandle(m_release);
        EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
    }
    std::string Printer(const char* name, const char* stall) const
    {
        return std::string("[printer]\nname = ") + name +
               "\ndeviceid = MFG:KAVRI;CMD:BDC;MDL:STALL1;\nchannel = 0x10000005 0x0004\nstall = " + stall +
               "\nstall-ms = 20000\nstall-event = " + m_eventName + "\n[state]\nreads = forever\n";
    }

    std::string m_eventName;
    HANDLE m_release = nullptr;
};

TEST_F(StalledLibrary, SixtyPollsOfAStalledStatusReadKeepTheThreadCountBounded)
{
    CSimPrinterSetup sim(Printer("Stall Poll", "ZXGetStatus").c_str());
    ResultWindow window;
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    CDetailZxStatus* detail = new CDetailZxStatus(1, L"Stall Poll");
    detail->SetIntervalSecond(1, 1);
    detail->SetTickMs(20);
    ASSERT_EQ(1, detail->Initialize(L"Stall Poll", L"", L"STALL1", L"Stall Poll"));
    ASSERT_EQ(1, detail->StartStatusThread(window.Handle(), nullptr, nullptr));
    window.Pump(30000, 60);
    const auto polls = window.Of(WM_RESULT_ZXSTATUS);
    ASSERT_GE(polls.size(), 60u);
    for (const auto& poll : polls)
        EXPECT_EQ(-1, poll.code); // no answer: a library error for the window
    // The status thread, one helper still in the library and at most a few
    // kept ones; not one blocked helper per poll.
    const int during = ThreadsOfThisProcess();
    EXPECT_LE(during, before + 4) << "threads before " << before << ", after 60 polls " << during;
    EXPECT_LE(CZxCallWorkers::BusyCount(), 1u);
    EXPECT_EQ(1, sim.Count("ZXGetStatus")) << "the later reads did not reach the library";

    // Closed while the read is still inside the library: the receive is
    // cancelled and the channel closed at once, and the library's release
    // waits for the read to come back.
    const ULONGLONG start = GetTickCount64();
    CZxApiChannel::Dispose(detail);
    EXPECT_LT(GetTickCount64() - start, 3000u);
    Sleep(200);
    EXPECT_EQ(std::string::npos, sim.Journal().find("ZXRelease")) << "released under a call in the library";
    SetEvent(m_release);
    ASSERT_TRUE(WaitUntil([&] { return sim.Journal().find("ZXRelease") != std::string::npos; }, 5000))
        << sim.Journal();
    const std::string journal = sim.Journal();
    const size_t close = journal.find("ZXCloseChannel");
    const size_t end = journal.find("stall-end entry=ZXGetStatus");
    const size_t release = journal.find("ZXRelease");
    ASSERT_NE(std::string::npos, end) << journal;
    ASSERT_NE(std::string::npos, close) << journal;
    EXPECT_LT(close, end) << journal;
    EXPECT_LT(end, release) << journal;
}

// Two printers in one process, one stalled in its device-id query. The
// library takes one such query at a time, so the other printer's query
// waits for its turn, within its bound only: its polls keep their period
// and report that the model could not be read, and it never enters the
// library beside the stalled query. Once that one has come back, the other
// printer's polls read its status.
TEST_F(StalledLibrary, AStalledDeviceIdQueryHoldsAnotherPrintersQueryOnlyWithinItsBound)
{
    std::string both = Printer("Stall DevId", "ZXGetDeviceID") +
                       "[printer]\nname = Steady Two\ndeviceid = MFG:KAVRI;CMD:BDC;MDL:STALL1;\n"
                       "channel = 0x10000005 0x0004\n[state]\nreads = forever\n";
    CSimPrinterSetup sim(both.c_str());
    ResultWindow stalledWindow;
    ResultWindow steadyWindow;
    CDetailZxStatus* stalled = new CDetailZxStatus(1, L"Stall DevId");
    CDetailZxStatus* steady = new CDetailZxStatus(1, L"Steady Two");
    for (CDetailZxStatus* d : {stalled, steady}) {
        d->SetIntervalSecond(1, 1);
        ASSERT_EQ(1, d->Initialize(d == stalled ? L"Stall DevId" : L"Steady Two", L"", L"STALL1", L"two"));
    }
    ASSERT_EQ(1, stalled->StartStatusThread(stalledWindow.Handle(), nullptr, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return sim.Journal().find("note=stall-begin") != std::string::npos; }, 5000));
    ASSERT_EQ(1, steady->StartStatusThread(steadyWindow.Handle(), nullptr, nullptr));
    steadyWindow.Pump(5200, 4);
    const auto polls = steadyWindow.Results();
    ASSERT_EQ(4u, polls.size()) << sim.Journal();
    for (size_t i = 0; i < polls.size(); ++i) {
        EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXDEVICEID), polls[i].message) << i;
        EXPECT_EQ(-1, polls[i].code) << i;
        if (i) {
            const DWORD gap = polls[i].tick - polls[i - 1].tick;
            EXPECT_GE(gap, 700u) << i;
            EXPECT_LE(gap, 1900u) << i;
        }
    }
    const std::string steadyQuery = "ZXGetDeviceID kind=1 name=\"Steady Two\"";
    EXPECT_EQ(std::string::npos, sim.Journal().find(steadyQuery)) << "beside the stalled query";

    SetEvent(m_release);
    steadyWindow.Pump(6000, 8);
    EXPECT_FALSE(steadyWindow.Of(WM_RESULT_ZXSTATUS).empty()) << sim.Journal();
    const std::string journal = sim.Journal();
    const size_t stallEnd = journal.find("stall-end entry=ZXGetDeviceID");
    ASSERT_NE(std::string::npos, stallEnd) << journal;
    EXPECT_LT(stallEnd, journal.find(steadyQuery)) << journal;

    const ULONGLONG start = GetTickCount64();
    CZxApiChannel::Dispose(steady);
    CZxApiChannel::Dispose(stalled);
    EXPECT_LT(GetTickCount64() - start, 3000u) << "a stop waited for the stalled query";
}

} // namespace
