// The one-shot status channel against the simulated printer: results posted
// to a real window or given to a callback on the status thread, the kept
// reply, the library's refusals, and stopping while the read blocks.
#include "ProcessWatch.h"
#include "ResultWindow.h"
#include "SimPrinterSetup.h"
#include "WorkerThread.h"

#include "ZxApiBase.h"
#include "ZxStatChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

const char kPrinters[] = R"(
[printer]
name = StatOne
port = STATONE:
deviceid = MFG:KAVRI;CMD:BDC;MDL:STATONE;
channel = 0x10000005 0x0004
channel = 0x10010003 0x0003

[state]
reads = 1
status = 4
ink = black 80

[state]
reads = forever
status-result = none

[printer]
name = StatNotYet
channel = 0x10000005 0x0004
[state]
reads = forever
status-result = notyet

[printer]
name = StatFails
channel = 0x10000005 0x0004
[state]
reads = forever
status-result = -3

[printer]
name = StatCommandOnly
channel = 0x10010003 0x0003
[state]
reads = forever

[printer]
name = StatNoOpen
channel = 0x4 0x0004
open-result = 0
[state]
reads = forever
)";

class StatChannel : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule())
            << "users and references " << CZxApiBase::Instance().GetReferenceCount() << ", calls in the library "
            << CZxApiBase::Instance().GetCallsInFlight();
    }
};

std::string ReplyText(const CZxStatChannel& channel)
{
    const BYTE* reply = nullptr;
    int size = channel.GetStatusBuffer(&reply);
    return reply ? std::string(reinterpret_cast<const char*>(reply), size) : std::string();
}

TEST_F(StatChannel, ResultIsPostedToTheOwnerWindowAndTheReplyKept)
{
    CSimPrinterSetup sim(kPrinters);
    ResultWindow window;
    ASSERT_NE(nullptr, window.Handle());
    CZxStatChannel channel(1, L"StatOne");
    ASSERT_EQ(1, channel.IsEnable());
    ASSERT_EQ(1, channel.StartStatusThread(window.Handle(), nullptr, nullptr));
    // Running: a second start is refused and changes nothing.
    EXPECT_EQ(0, channel.StartStatusThread(nullptr, nullptr, nullptr));
    EXPECT_EQ(0, channel.IsCallbackMode());
    window.Pump(5000, 1);
    ASSERT_EQ(1u, window.Results().size());
    EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXSTATUS), window.Results()[0].message);
    EXPECT_EQ(1, window.Results()[0].code);
    EXPECT_EQ(0x10000005u, channel.GetSelectedChannel());
    std::string first = ReplyText(channel);
    EXPECT_EQ(0u, first.find("@BDC ST2\r\n"));
    EXPECT_EQ(1, sim.CountReads("ZXGetStatus"));
    EXPECT_EQ(1, channel.EndStatusThread(1));
    EXPECT_EQ(nullptr, channel.GetThreadHandle());

    // The printer now has no status: result 0 and the first reply stays.
    ASSERT_EQ(1, channel.StartStatusThread(window.Handle(), nullptr, nullptr));
    window.Pump(5000, 2);
    ASSERT_EQ(2u, window.Results().size());
    EXPECT_EQ(0, window.Results()[1].code);
    EXPECT_EQ(first, ReplyText(channel));
    channel.EndStatusThread(1);
    channel.CloseChannel();
}

struct CallbackRecord {
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};
    std::atomic<UINT> message{0};
    std::atomic<int> code{0};
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CZxStatChannel* stopFromInside = nullptr;
    std::atomic<int> insideStopResult{-1};
    ~CallbackRecord() { CloseHandle(done); }
};

void CALLBACK RecordResult(void* context, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* record = static_cast<CallbackRecord*>(context);
    record->thread = GetCurrentThreadId();
    record->message = message;
    record->code = static_cast<int>(static_cast<LONG_PTR>(wParam)) + static_cast<int>(lParam);
    if (record->stopFromInside)
        record->insideStopResult = record->stopFromInside->EndStatusThread(1);
    ++record->calls;
    SetEvent(record->done);
}

TEST_F(StatChannel, WithoutWindowTheCallbackRunsOnTheStatusThread)
{
    CSimPrinterSetup sim(kPrinters);
    CZxStatChannel channel(1, L"StatOne");
    CallbackRecord record;
    // The owner stops the channel from inside the callback, as the
    // cartridge check does: that must not wait for its own thread.
    record.stopFromInside = &channel;
    ASSERT_EQ(1, channel.StartStatusThread(nullptr, &RecordResult, &record));
    HANDLE thread = nullptr;
    EXPECT_EQ(1, channel.IsCallbackMode(&thread));
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(record.done, 0));
    EXPECT_EQ(1, record.calls.load());
    EXPECT_EQ(GetThreadId(thread), record.thread.load());
    EXPECT_NE(GetCurrentThreadId(), record.thread.load());
    EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXSTATUS), record.message.load());
    EXPECT_EQ(1, record.code.load());
    EXPECT_EQ(0, record.insideStopResult.load());
    EXPECT_EQ(1, channel.EndStatusThread(1));
    channel.CloseChannel();
}

TEST_F(StatChannel, RefusalsOfTheLibraryReachTheOwner)
{
    struct Case {
        const wchar_t* printer;
        UINT message;
        int code;
    } cases[] = {
        {L"StatNotYet", WM_RESULT_ZXSTATUS, -17},
        {L"StatFails", WM_RESULT_ZXSTATUS, -3},
        {L"StatCommandOnly", WM_RESULT_ZXSTCHANNEL, -1}, // no channel with the status mode
        {L"NoSuchPrinter", WM_RESULT_ZXSTCHANNEL, -1},   // no channel list at all
        {L"StatNoOpen", WM_RESULT_ZXSTCHANNEL, 0},       // the open gives no handle
    };
    CSimPrinterSetup sim(kPrinters);
    ResultWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.printer).c_str());
        size_t before = window.Results().size();
        CZxStatChannel channel(1, c.printer);
        ASSERT_EQ(1, channel.StartStatusThread(window.Handle(), nullptr, nullptr));
        window.Pump(5000, before + 1);
        ASSERT_EQ(before + 1, window.Results().size());
        EXPECT_EQ(c.message, window.Results().back().message);
        EXPECT_EQ(c.code, window.Results().back().code);
        EXPECT_EQ(0, channel.GetStatusBuffer(nullptr));
        EXPECT_EQ(1, channel.EndStatusThread(1));
        channel.CloseChannel();
    }
    // Nothing more arrives late.
    window.Pump(700);
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), window.Results().size());
}

TEST_F(StatChannel, StopBeforeTheReadPostsNothing)
{
    CSimPrinterSetup sim(kPrinters);
    ResultWindow window;
    CZxStatChannel channel(1, L"StatOne");
    ASSERT_EQ(1, channel.StartStatusThread(window.Handle(), nullptr, nullptr));
    DWORD start = GetTickCount();
    EXPECT_EQ(1, channel.EndStatusThread(1));
    EXPECT_LT(GetTickCount() - start, 400u); // the start-up pause is cut short
    window.Pump(800);
    EXPECT_TRUE(window.Results().empty());
    EXPECT_EQ(0, sim.CountReads("ZXGetStatus"));
}

typedef void (*BlockSetModeProc)(int);
typedef int (*BlockWaitEnteredProc)(int);

// The library's status read blocks (mode 0 it ends on a cancel of the
// receive, mode 1 only on a close of the channel): the stop gives the read
// up at once instead of waiting for the library, the owner gets no result
// afterwards, and the owner's close of the channel ends the library's call.
TEST_F(StatChannel, StopWhileTheReadBlocksInTheLibrary)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CSimPrinterSetup sim("", L"zxblock.dll");
        ResultWindow window;
        {
            CZxStatChannel channel(1, L"Blocked");
            ASSERT_EQ(1, channel.IsEnable());
            HMODULE lib = GetModuleHandleW(L"zxblock.dll");
            ASSERT_NE(nullptr, lib);
            auto setMode = reinterpret_cast<BlockSetModeProc>(reinterpret_cast<void*>(GetProcAddress(lib, "ZxBlockSetMode")));
            auto waitEntered = reinterpret_cast<BlockWaitEnteredProc>(reinterpret_cast<void*>(GetProcAddress(lib, "ZxBlockWaitEntered")));
            ASSERT_TRUE(setMode && waitEntered);
            setMode(mode);
            ASSERT_EQ(1, channel.StartStatusThread(window.Handle(), nullptr, nullptr));
            ASSERT_EQ(1, waitEntered(5000));
            DWORD start = GetTickCount();
            EXPECT_EQ(1, channel.EndStatusThread(1));
            DWORD took = GetTickCount() - start;
            EXPECT_LT(took, 1000u);
            EXPECT_EQ(nullptr, channel.GetThreadHandle());
            EXPECT_EQ(1, channel.IsChannelOpen()) << "left to its owner";
            channel.CloseChannel();
        }
        window.Pump(300);
        EXPECT_TRUE(window.Results().empty());
    }
}

void CALLBACK ThrowFromCallback(void*, UINT, WPARAM, LPARAM)
{
    throw std::runtime_error("the owner's callback fails");
}

// An owner's callback that throws ends the status thread (the process lives
// on), and the thread still lets go of its share: the owner's teardown then
// closes the channel and frees it, and the library is let go.
TEST_F(StatChannel, AThreadWhoseCallbackThrowsStillLetsGoOfTheChannel)
{
    CSimPrinterSetup sim(kPrinters);
    CZxStatChannel* channel = new CZxStatChannel(1, L"StatOne");
    ASSERT_EQ(1, channel->StartStatusThread(nullptr, &ThrowFromCallback, nullptr));
    HANDLE held = nullptr;
    channel->IsCallbackMode(&held);
    ASSERT_EQ(static_cast<DWORD>(CWorkerThread::kFailedExitCode), ExitCodeOfThread(held, 10000))
        << "the callback's exception ended the thread";
    CZxApiChannel::Dispose(channel);
    EXPECT_TRUE(WaitUntil([&] { return sim.Count("ZXCloseChannel") == 1; }, 10000)) << sim.Journal();
    EXPECT_TRUE(WaitUntil([] { return CZxApiBase::Instance().GetModule() == nullptr; }, 10000));
}

} // namespace
