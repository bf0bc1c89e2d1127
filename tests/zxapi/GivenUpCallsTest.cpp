// Given-up calls count for their printer, not for a channel handle: a
// printer whose status read the library holds cannot start another on a new
// handle, its given-up calls never take more than its share of the threads
// the library can keep, and it is used again as soon as they return. A
// channel's teardown cancels its receive once and before it closes the
// channel, and a teardown that nobody waits for does not hold back a
// printer that answers at once.
#include "HeldCallback.h"
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"
#include "StatusRead.h"
#include "TestFile.h"

#include "ZxApi.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"
#include "ZxBoundedCall.h"
#include "ZxCallWorkers.h"
#include "ZxCmdChnl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Every thread that the library may keep is taken (the idle helpers end
// first), for as long as the object lives.
class CAllHelpersTaken {
public:
    CAllHelpersTaken()
    {
        CZxCallWorkers::ReleaseAll(CZxCallWorkers::ReleaseWaitMs);
        while (m_taken < CZxCallWorkers::MaxBusy && CZxCallWorkers::ReserveThread())
            ++m_taken;
    }
    ~CAllHelpersTaken()
    {
        while (m_taken > 0)
            ReturnOne();
    }
    bool Full() const { return CZxCallWorkers::BusyCount() >= CZxCallWorkers::MaxBusy; }
    // One place is free again.
    void ReturnOne()
    {
        if (m_taken > 0) {
            --m_taken;
            CZxCallWorkers::ReturnThread();
        }
    }

private:
    unsigned m_taken = 0;
};

// A teardown never needs a place of its own: with every thread the library
// may keep taken, the close of a channel whose read the library holds is
// made by that read's helper once the read returns, and the close of
// another channel reaches the library on the caller's thread.
TEST_F(GivenUpCalls, ACloseWithoutAFreeHelperStillReachesTheLibrary)
{
    CSimPrinterSetup sim(Printers().c_str());
    CZxApiChannel frozen(1, L"Frozen", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(frozen.OpenChannel(), 0);
    EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, ReadStatus(frozen));
    CZxApiChannel steady(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(steady.OpenChannel(), 0);
    {
        CAllHelpersTaken taken;
        ASSERT_TRUE(taken.Full());
        frozen.CloseChannel();
        EXPECT_EQ(0, sim.Count("ZXCloseChannel", "Frozen")) << "the close waits for the held read";
        steady.CloseChannel();
        EXPECT_EQ(1, sim.Count("ZXCloseChannel", "Steady")) << sim.Journal();
    }
    SetEvent(m_release);
    ASSERT_TRUE(WaitUntil([&] { return sim.Count("ZXCloseChannel", "Frozen") == 1; }, 15000)) << sim.Journal();
    const std::string journal = sim.Journal();
    EXPECT_LT(journal.find("stall-end entry=ZXGetStatus"), journal.find("ZXCloseChannel kind=1 name=\"Frozen\""))
        << journal;
}

// A caller that waits for another's query (the same printer's device
// identifier) and gives up while no helper takes that query: the query
// never reaches the library, so it does not count for the printer, whose
// next query is asked at once.
std::thread g_secondCaller;
void SecondCallerGivesUp()
{
    CZxBoundedCall::SetTestBeforeHandOver(nullptr);
    // Its wait ends at the call limit, before the first caller hears that
    // no helper takes the query.
    g_secondCaller = std::thread([] {
        CZxApi user;
        user.ZXGetDeviceID(1, L"Steady");
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, user.GetDeviceIDResult());
    });
    g_secondCaller.join();
}

TEST_F(GivenUpCalls, AQueryThatNoHelperTookCountsForNobody)
{
    CSimPrinterSetup sim(Printers().c_str());
    const std::wstring steady = CZxGivenUpCalls::PrinterKey(1, L"Steady");
    CZxApi user;
    CZxApiBase::Instance().ForgetDeviceIds();
    {
        CAllHelpersTaken taken;
        ASSERT_TRUE(taken.Full());
        CZxBoundedCall::SetTestBeforeHandOver(&SecondCallerGivesUp);
        user.ZXGetDeviceID(1, L"Steady");
        CZxBoundedCall::SetTestBeforeHandOver(nullptr);
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, user.GetDeviceIDResult()) << "no helper took it";
    }
    EXPECT_EQ(0u, CZxGivenUpCalls::CountOf(steady)) << "a query that never ran is counted";
    EXPECT_EQ(0, sim.Count("ZXGetDeviceID", "Steady"));
    const CWideString id = user.ZXGetDeviceID(1, L"Steady");
    EXPECT_GT(user.GetDeviceIDResult(), 0) << sim.Journal();
    EXPECT_EQ(0, wcscmp(L"MFG:KAVRI;MDL:STEADY1;", id.GetText()));
}

// A close forgets the printer of its handle before it enters the library:
// a record that another open makes for the same number while the close is
// inside (standing in for a library that gives the number out again as
// the close returns) is the newer one's and stays.
TEST_F(GivenUpCalls, ACloseLeavesTheRecordOfANewerOpenOfItsNumber)
{
    const std::string description = std::string("[printer]\nname = Closing\nchannel = 0x10000005 0x0004\n"
                                                "stall = ZXCloseChannel\nstall-ms = 60000\nstall-event = ") +
                                    kGivenUpReleaseEvent + "\n";
    CSimPrinterSetup sim(description.c_str());
    CZxApiBase::SetTestCallLimit(15000); // the close returns within its bound
    CZxApiChannel channel(1, L"Closing", 0x10000005, ZX_MODE_STATUS);
    const int handle = channel.OpenChannel();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(CZxGivenUpCalls::PrinterKey(1, L"Closing"), CZxGivenUpCalls::ChannelKey(handle));
    std::thread closer([&] { channel.CloseChannel(); });
    const bool held = WaitUntil([&] { return sim.Journal().find("note=stall-begin") != std::string::npos; }, 15000);
    CZxGivenUpCalls::ChannelOpened(handle, 1, L"Newer");
    SetEvent(m_release);
    closer.join();
    ASSERT_TRUE(held) << sim.Journal();
    EXPECT_EQ(1, CTestFile::CountLines(sim.Journal(), "ZXCloseChannel kind=1 name=\"Closing\" channel="))
        << sim.Journal();
    EXPECT_EQ(CZxGivenUpCalls::PrinterKey(1, L"Newer"), CZxGivenUpCalls::ChannelKey(handle));
    CZxGivenUpCalls::ChannelClosed(handle);
}

// The close that a given-up open makes once the open returns is in the
// library like any call: held there, it counts for its printer until it
// returns. (The printer's description changes while the open is held, so
// that the open is answered and its close is held.)
TEST_F(GivenUpCalls, TheCloseOfAGivenUpOpenCountsUntilItReturns)
{
    const std::string closeEvent = std::string(kGivenUpReleaseEvent) + "Close";
    HANDLE closeRelease = CreateEventA(nullptr, TRUE, FALSE, closeEvent.c_str());
    ASSERT_NE(nullptr, closeRelease);
    const std::string printer = "[printer]\nname = Opening\nchannel = 0x10000005 0x0004\nstall-ms = 60000\n";
    CSimPrinterSetup sim((printer + "stall = ZXOpenChannel\nstall-event = " + kGivenUpReleaseEvent + "\n").c_str());
    const std::wstring opening = CZxGivenUpCalls::PrinterKey(1, L"Opening");
    {
        CZxApiChannel channel(1, L"Opening", 0x10000005, ZX_MODE_STATUS);
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, channel.OpenChannel());
    }
    EXPECT_EQ(1u, CZxGivenUpCalls::CountOf(opening));
    sim.Describe(printer + "stall = ZXCloseChannel\nstall-event = " + closeEvent + "\n");
    SetEvent(m_release);
    const bool held = WaitUntil(
        [&] { return sim.Journal().find("ZXCloseChannel kind=1 name=\"Opening\"") != std::string::npos; }, 15000);
    EXPECT_TRUE(held) << sim.Journal();
    EXPECT_EQ(1u, CZxGivenUpCalls::CountOf(opening)) << "the close in the library counts";
    SetEvent(closeRelease);
    EXPECT_TRUE(WaitUntil([&] { return CZxGivenUpCalls::CountOf(opening) == 0; }, 15000));
    EXPECT_TRUE(WaitUntil([&] { return sim.Journal().find("stall-end entry=ZXCloseChannel") != std::string::npos; },
                          15000));
    CloseHandle(closeRelease);
}

// An open whose record cannot be made (no memory) keeps its handle: the
// caller gets it and closes it.
TEST_F(GivenUpCalls, AnOpenWithoutARecordKeepsItsHandle)
{
    CSimPrinterSetup sim(Printers().c_str());
    CZxApiChannel channel(1, L"Steady", 0x10000005, ZX_MODE_STATUS);
    CZxGivenUpCalls::FailRecordsForTest(true);
    int handle = 0;
    EXPECT_NO_THROW(handle = channel.OpenChannel());
    CZxGivenUpCalls::FailRecordsForTest(false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(L"handle:" + std::to_wstring(handle), CZxGivenUpCalls::ChannelKey(handle));
    EXPECT_GT(ReadStatus(channel), 0);
    channel.CloseChannel();
    EXPECT_EQ(1, sim.Count("ZXCloseChannel", "Steady")) << sim.Journal();
}

const unsigned char kCommand[2] = {'a', 'b'};
const DWORD kCommandTable[] = {0x10010003, 0};

// A command channel of the printer whose worker has sent a command and
// had its answer (so its channel is open and its worker knows the handle).
CZxCmdChnl* CommandChannelThatAnswered(const wchar_t* printer)
{
    CZxCmdChnl* channel = new CZxCmdChnl(1, printer);
    if (channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr) != 1 ||
        !channel->QueueRequest(kCommand, sizeof kCommand) ||
        !WaitUntil([&] { return channel->GetRequestCount() == 0; }, 15000)) {
        CZxApiChannel::Dispose(channel);
        return nullptr;
    }
    return channel;
}

// The status window lets go of its three command channels together while
// the library holds their cancels for a moment, shorter than the call
// limit: nobody waits for those teardowns, and a status read of the same
// printer (the tray's, say) still reaches the library and gets the
// printer's status, though the teardowns hold three helpers.
TEST_F(GivenUpCalls, TeardownsThatNobodyWaitsForLetAPromptPrintersReadsThrough)
{
    const std::string description = std::string("[printer]\nname = Prompt\nchannel = 0x10000005 0x0004\n"
                                                "channel = 0x10010003 0x0003\ncommand = \"ab\" => \"ok\"\n"
                                                "stall = ZXReceiveCancel\nstall-ms = 60000\nstall-event = ") +
                                    kGivenUpReleaseEvent + "\n[state]\nreads = forever\n";
    CSimPrinterSetup sim(description.c_str());
    // A call limit far past the time the teardowns take to be held, on any
    // machine: the read below comes while they are held, well within it.
    CZxApiBase::SetTestCallLimit(60000);
    const DWORD limit = CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs);
    const std::wstring prompt = CZxGivenUpCalls::PrinterKey(1, L"Prompt");
    CZxApiChannel status(1, L"Prompt", 0x10000005, ZX_MODE_STATUS);
    ASSERT_GT(status.OpenChannel(), 0);
    const int real = ReadStatus(status);
    ASSERT_GT(real, 0);
    CZxApiChannel* channels[3] = {};
    for (CZxApiChannel*& channel : channels) {
        channel = CommandChannelThatAnswered(L"Prompt");
        ASSERT_NE(nullptr, channel) << sim.Journal();
    }

    const ULONGLONG start = GetTickCount64();
    CZxApiChannel::DisposeAll(channels, 3);
    ASSERT_TRUE(WaitUntil([&] { return CTestFile::CountLines(sim.Journal(), "ZXReceiveCancel kind=1 name=\"Prompt\"") == 3; },
                          15000))
        << "the three cancels are held\n"
        << sim.Journal();
    EXPECT_GE(CZxCallWorkers::BusyCount(), 3u) << "the held teardowns count against the helpers' cap";
    ASSERT_LT(GetTickCount64() - start, static_cast<ULONGLONG>(limit) / 4) << "too slow a machine for this test";
    EXPECT_EQ(0u, CZxGivenUpCalls::CountOf(prompt));
    const int before = sim.Count("ZXGetStatus", "Prompt");
    EXPECT_EQ(real, ReadStatus(status)) << "the read was held back by the teardowns";
    EXPECT_EQ(before + 2, sim.Count("ZXGetStatus", "Prompt")) << "the size query and the read reach the library";
    EXPECT_EQ(0, CTestFile::CountLines(sim.Journal(), "stall-end entry=ZXReceiveCancel")) << "the cancels were held";

    SetEvent(m_release);
    EXPECT_TRUE(WaitUntil([&] { return sim.Count("ZXCloseChannel", "Prompt") == 3; }, 15000)) << sim.Journal();
    status.CloseChannel();
}

// The journal's lines of the calls made on one channel handle, in order:
// each call's own line (not those of its stall).
std::vector<std::string> CallsOnHandle(const std::string& journal, int handle)
{
    const std::string token = "handle=" + std::to_string(handle);
    std::vector<std::string> lines;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 10, "stall-end ") == 0 || line.find(" note=stall-begin") != std::string::npos)
            continue;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word == token) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

// The lines of `lines` that are calls of the entry point (its name and a
// space start the line).
int CallsOfEntry(const std::vector<std::string>& lines, const std::string& entry)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.compare(0, entry.size() + 1, entry + " ") == 0 ? 1 : 0;
    return count;
}

std::string Listed(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The calls on the handle end with its one cancel and then its one close,
// with nothing after the close.
void ExpectOneCancelThenTheClose(const std::string& journal, int handle)
{
    const std::vector<std::string> lines = CallsOnHandle(journal, handle);
    const std::string calls = Listed(lines);
    EXPECT_EQ(1, CallsOfEntry(lines, "ZXReceiveCancel")) << calls;
    ASSERT_EQ(1, CallsOfEntry(lines, "ZXCloseChannel")) << calls;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(0u, lines.back().find("ZXCloseChannel ")) << "nothing after the close\n" << calls;
    EXPECT_EQ(0u, lines[lines.size() - 2].find("ZXReceiveCancel ")) << "the cancel just before it\n" << calls;
}

// The stop of a command channel finds no free helper, so its cancel waits
// behind the worker's receive, which the library holds; when the channel
// is let go one helper is free again, and the receive is still held or
// the stop's cancel has just entered the library. Either way the handle
// gets one cancel and then one close, and no call after the close (a late
// cancel could hit a newer channel that the library gave the same number).
TEST_F(GivenUpCalls, TheCancelOfAStopWithoutAFreeHelperComesBeforeTheClose)
{
    const std::string cancelEvent = std::string(kGivenUpReleaseEvent) + "Cancel";
    HANDLE cancelRelease = CreateEventA(nullptr, TRUE, FALSE, cancelEvent.c_str());
    ASSERT_NE(nullptr, cancelRelease);
    const std::string printer =
        "[printer]\nname = Parked\nchannel = 0x10010003 0x0003\ncommand = \"ab\" => \"ok\"\nstall-ms = 60000\n";
    for (const bool cancelBegun : {false, true}) {
        SCOPED_TRACE(cancelBegun ? "the stop's cancel is in the library" : "the receive is still held");
        ResetEvent(m_release);
        ResetEvent(cancelRelease);
        CSimPrinterSetup sim((printer + "stall = ZXReceive\nstall-event = " + kGivenUpReleaseEvent + "\n").c_str());
        CZxCmdChnl* channel = new CZxCmdChnl(1, L"Parked");
        ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
        ASSERT_TRUE(channel->QueueRequest(kCommand, sizeof kCommand));
        ASSERT_TRUE(WaitUntil(
            [&] { return sim.Journal().find("ZXReceive kind=1 name=\"Parked\"") != std::string::npos; }, 15000))
            << "the worker's receive is held\n"
            << sim.Journal();
        const int handle = channel->GetChannelHandle();
        ASSERT_GT(handle, 0);
        {
            CAllHelpersTaken taken;
            ASSERT_TRUE(taken.Full());
            EXPECT_EQ(1, channel->EndBlockingThread(1));
            EXPECT_EQ(0, sim.Count("ZXReceiveCancel", "Parked")) << "the stop's cancel waits behind the receive";
            if (cancelBegun) {
                // The receive returns, and its helper makes the stop's
                // cancel, which the library holds now.
                sim.Describe(printer + "stall = ZXReceiveCancel\nstall-event = " + cancelEvent + "\n");
                SetEvent(m_release);
                const std::string held = "ZXReceiveCancel kind=1 name=\"Parked\" handle=" + std::to_string(handle) +
                                         " note=stall-begin";
                ASSERT_TRUE(WaitUntil([&] { return sim.Journal().find(held) != std::string::npos; }, 15000))
                    << sim.Journal();
            }
            taken.ReturnOne();
            CZxApiChannel::Dispose(channel);
        }
        SetEvent(m_release);
        SetEvent(cancelRelease);
        ASSERT_TRUE(WaitUntil([] { return CZxCallWorkers::BusyCount() == 0; }, 15000)) << "every call returned";
        ExpectOneCancelThenTheClose(sim.Journal(), handle);
    }
    CloseHandle(cancelRelease);
}

// The owner's callback holds a command channel's worker past its stop's
// bound while the library holds that stop's cancel; then the owner lets go
// of the channel, which stops the worker again. The second stop makes no
// cancel beside the held one, and the channel's close waits for the held
// cancel: the handle gets one cancel and then one close, and no call after
// the close. Whoever closes: the owner (the worker ended before it let go)
// or the worker as it ends (it outlived the owner's teardown).
TEST_F(GivenUpCalls, AStopMadeAgainWhileTheFirstCancelIsHeldMakesNoCallAfterTheClose)
{
    const std::string printer =
        "[printer]\nname = Twice\nchannel = 0x10010003 0x0003\ncommand = \"ab\" => \"ok\"\n";
    const std::string heldCancel =
        printer + "stall = ZXReceiveCancel\nstall-ms = 60000\nstall-event = " + kGivenUpReleaseEvent + "\n";
    for (const bool workerEndsFirst : {true, false}) {
        SCOPED_TRACE(workerEndsFirst ? "the owner closes" : "the worker closes as it ends");
        ResetEvent(m_release);
        CSimPrinterSetup sim(heldCancel.c_str());
        HeldCallback held;
        CZxCmdChnl* channel = new CZxCmdChnl(1, L"Twice");
        ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, HoldInCallback,
                                                  &held));
        HANDLE worker = nullptr;
        channel->IsCallbackMode(&worker);
        HANDLE own = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0));
        ASSERT_TRUE(channel->QueueRequest(kCommand, sizeof kCommand));
        ASSERT_TRUE(WaitUntil([&] { return held.calls == 1; }, 15000)) << sim.Journal();
        const int handle = channel->GetChannelHandle();
        ASSERT_GT(handle, 0);

        EXPECT_EQ(0, channel->EndBlockingThread(1)) << "the worker is still in its callback";
        const std::string cancelHeld =
            "ZXReceiveCancel kind=1 name=\"Twice\" handle=" + std::to_string(handle) + " note=stall-begin";
        ASSERT_TRUE(WaitUntil([&] { return sim.Journal().find(cancelHeld) != std::string::npos; }, 15000))
            << sim.Journal();
        // From now on a cancel or a close of the handle would be answered at
        // once: only the first cancel is held.
        sim.Describe(printer);
        if (workerEndsFirst) {
            SetEvent(held.release);
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(own, 15000));
        }
        CZxApiChannel::Dispose(channel);
        if (!workerEndsFirst) {
            SetEvent(held.release);
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(own, 15000));
        }
        CloseHandle(own);
        // Every teardown step has been handed over by now; all but the held
        // cancel (and what waits behind it) come back at once.
        ASSERT_TRUE(WaitUntil([] { return CZxCallWorkers::BusyCount() == 1; }, 15000))
            << CZxCallWorkers::BusyCount() << " helpers busy\n"
            << sim.Journal();
        SetEvent(m_release);
        ASSERT_TRUE(WaitUntil([] { return CZxCallWorkers::BusyCount() == 0; }, 15000)) << "every call returned";
        ExpectOneCancelThenTheClose(sim.Journal(), handle);
    }
}

} // namespace
