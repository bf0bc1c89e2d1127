// The command channel and the SNMP-aware command link against the real
// simulated printer: queued commands answered in order, replies posted to a
// real window or given to a callback, the channel-table walk, failures
// delivered like replies, cancel and close while the worker waits, prompt
// destruction, and print servers that take SNMP-wrapped commands.
#include "HeldCallback.h"
#include "MessagePump.h"
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"
#include "TestFile.h"

#include "ZxApiBase.h"
#include "ZxBoundedCall.h"
#include "WorkerThread.h"
#include "ZxCmdChnl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char kPrinters[] = R"(
[printer]
name = Cmd Alpha
deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:ALPHA1;
channel = 0x10000005 0x0004
channel = 0x10010003 0x0003
command = "ab" => "hello world"
[state]
reads = forever

[printer]
name = Cmd Hang
channel = 0x10010003 0x0003
receive = hang

[printer]
name = Cmd Late
channel = 0x10010003 0x0003
receive = hang
stall = ZXReceive
stall-event = jovtest_cmd_late_receive_@PID@
stall-ms = 10000

[printer]
name = Cmd Slow Open
channel = 0x10010003 0x0003
stall = ZXOpenChannel
stall-event = jovtest_cmd_slow_open_@PID@
stall-ms = 10000

[printer]
name = Cmd Cancel Held
channel = 0x10010003 0x0003
command = "ab" => "ok"
stall = ZXReceiveCancel
stall-event = jovtest_cmd_cancel_held_@PID@
stall-ms = 20000

[printer]
name = Cmd Close Held
channel = 0x10010003 0x0003
command = "ab" => "ok"
stall = ZXCloseChannel
stall-event = jovtest_cmd_close_held_@PID@
stall-ms = 20000

[printer]
name = Cmd Stops
channel = 0x10010003 0x0003
stop-answering = block
stop-answering-ms = 30000

[printer]
name = Cmd Stops Too
channel = 0x10010003 0x0003
stop-answering = block
stop-answering-ms = 30000

[printer]
name = Cmd SendFails
channel = 0x10010003 0x0003
send-result = -7

[printer]
name = Cmd ReceiveFails
channel = 0x10010003 0x0003
receive-result = -9

[printer]
name = Net Server
deviceid = MFG:KAVRI;CMD:ESCPL2,D4;MDL:NET1;
channel = 0x4 0x8003
channel = 0x10000005 0x0003
print-server = snmp
command = "ab" => "hello world"
command = "zz" => ""

[printer]
name = Net Server Error
deviceid = MFG:KAVRI;CMD:D4;MDL:NET2;
channel = 0x4 0x8003
print-server = snmp
snmp-error = 5

[printer]
name = Plain D4
deviceid = MFG:KAVRI;CMD:BDC,D4;MDL:PLAIN;
channel = 0x4 0x0003

[printer]
name = No D4
deviceid = MFG:KAVRI;CMD:BDC;MDL:NOD4;
channel = 0x4 0x0003
)";

// The printers, with the events of their stalls named for this process.
std::string Printers()
{
    std::string text = kPrinters;
    const std::string pid = std::to_string(GetCurrentProcessId());
    for (size_t at = text.find("@PID@"); at != std::string::npos; at = text.find("@PID@", at))
        text.replace(at, 5, pid);
    return text;
}

// A manual-reset event of this process's stalls (the name without "_<pid>").
HANDLE StallEvent(const char* name)
{
    return CreateEventA(nullptr, TRUE, FALSE, (std::string(name) + "_" + std::to_string(GetCurrentProcessId())).c_str());
}

const DWORD kCommandTable[] = {0x10000005, 0x10010003, 0};
const DWORD kPrintServerTable[] = {4, 0x10000005, 0};

std::string ReplyText(const unsigned char* bytes, int length)
{
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)) : std::string();
}

// A real top-level window that records the command-channel messages it gets.
struct ReplyWindow {
    struct Message {
        WPARAM wParam;
        LPARAM lParam;
    };
    static std::vector<Message>& Log()
    {
        static std::vector<Message> log;
        return log;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_ZXCMD_REPLY) {
            Log().push_back({wParam, lParam});
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    ReplyWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"JovCmdChanTestWindow";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"cmdchan", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
        Log().clear();
    }
    ~ReplyWindow() { DestroyWindow(hwnd); }
    // Runs the message loop until `count` replies arrived or the time is up.
    bool PumpUntil(size_t count, DWORD timeoutMs)
    {
        return PumpMessagesUntil([&] { return Log().size() >= count; }, timeoutMs);
    }
    HWND hwnd = nullptr;
};

class CommandChannel : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(0u, CZxApiBase::Instance().GetReferenceCount()); }

    // Takes the oldest reply record, or fails the test.
    ZxCmdRecord TakeReply(CZxCmdChnl& channel)
    {
        ZxCmdRecord record;
        EXPECT_EQ(1, channel.PeekReply(&record));
        channel.PopReply();
        return record;
    }

    CSimPrinterSetup m_sim{Printers().c_str()};
};

TEST_F(CommandChannel, QueuedCommandsAnsweredInOrderToAWindow)
{
    ReplyWindow window;
    ASSERT_TRUE(window.hwnd);
    CZxCmdChnl channel(1, L"Cmd Alpha");
    ASSERT_TRUE(channel.IsEnable());
    EXPECT_EQ(0, channel.PeekReply(nullptr));
    ASSERT_EQ(1, channel.StartBlockingThread(window.hwnd, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
    ASSERT_TRUE(channel.QueuePeCommand());
    ASSERT_TRUE(channel.QueuePjCommand());
    EXPECT_EQ(0, channel.StartBlockingThread(window.hwnd, 20, nullptr, nullptr)); // already running
    ASSERT_TRUE(channel.QueueRsCommand());
    // A chip request of another kind or for an index past the eight slots
    // queues nothing.
    EXPECT_EQ(0, channel.RequestChipInfo(9, 0));
    EXPECT_EQ(0, channel.RequestChipInfo(8, 8));

    ASSERT_TRUE(window.PumpUntil(3, 5000));
    // The status-only channel was passed over for the one with command bits.
    EXPECT_EQ(0x10010003u, channel.GetSelectedChannel());
    ASSERT_GT(channel.GetChannelHandle(), 0);
    const char* expected[][2] = {{"pe", "pe:01:OK;\f"}, {"pj", "pj:01:OK;\f"}, {"rs", "rj:OK;\f"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& m = ReplyWindow::Log()[static_cast<size_t>(i)];
        EXPECT_EQ(static_cast<WPARAM>(channel.GetChannelHandle()), m.wParam);
        EXPECT_EQ(static_cast<LPARAM>(std::strlen(expected[i][1])), m.lParam);
        ZxCmdRecord r = TakeReply(channel);
        ASSERT_EQ(5, r.commandLength);
        EXPECT_EQ(expected[i][0], ReplyText(r.command, 2));
        EXPECT_EQ(expected[i][1], ReplyText(r.reply, r.replyLength));
        EXPECT_EQ(r.replyLength, r.result);
        ASSERT_TRUE(r.reply);
        EXPECT_EQ(0, r.reply[r.replyLength]);
    }
    ZxCmdRecord none;
    EXPECT_EQ(0, channel.PeekReply(&none));
    channel.PopReply(); // nothing to remove: no harm
    // The worker takes a request off its queue just after posting its reply.
    EXPECT_TRUE(WaitUntil([&] { return channel.GetRequestCount() == 0; }, 10000));
    EXPECT_EQ(3, m_sim.Count("ZXSend"));
    EXPECT_EQ(0, channel.IsCallbackMode());
    channel.EndBlockingThread(1);
    EXPECT_EQ(0, channel.IsRunning());
}

struct CallbackLog {
    DWORD thread = 0;
    int calls = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CZxCmdChnl* stopFrom = nullptr; // ends the worker from inside the callback
};

void CALLBACK RecordReply(void* context, UINT message, WPARAM wParam, LPARAM lParam)
{
    CallbackLog* log = static_cast<CallbackLog*>(context);
    if (message != WM_ZXCMD_REPLY)
        return;
    log->thread = GetCurrentThreadId();
    log->wParam = wParam;
    log->lParam = lParam;
    ++log->calls;
    if (log->stopFrom)
        log->stopFrom->EndBlockingThread(0);
}

TEST_F(CommandChannel, CallbackOnTheWorkerThread)
{
    CallbackLog log;
    CZxCmdChnl channel(1, L"Cmd Alpha");
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, RecordReply, &log));
    ASSERT_TRUE(channel.QueueExCommand()); // not a print server: sent as it stands
    HANDLE thread = nullptr;
    EXPECT_EQ(1, channel.IsCallbackMode(&thread));
    EXPECT_TRUE(thread);
    ASSERT_TRUE(WaitUntil([&] { return channel.GetReplyCount() == 1; }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return log.calls == 1; }, 5000));
    EXPECT_NE(GetCurrentThreadId(), log.thread);
    EXPECT_EQ(static_cast<WPARAM>(channel.GetChannelHandle()), log.wParam);
    EXPECT_EQ(7, log.lParam);
    ZxCmdRecord r = TakeReply(channel);
    EXPECT_EQ(10, r.commandLength);
    EXPECT_EQ("ex:OK;\f", ReplyText(r.reply, r.replyLength));
}

TEST_F(CommandChannel, CallbackMayStopTheWorker)
{
    CallbackLog log;
    CZxCmdChnl channel(1, L"Cmd Alpha");
    log.stopFrom = &channel;
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, RecordReply, &log));
    channel.QueuePeCommand();
    channel.QueuePjCommand();
    HANDLE thread = nullptr;
    channel.IsCallbackMode(&thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    EXPECT_EQ(1, log.calls);
    EXPECT_EQ(1, m_sim.Count("ZXSend"));
    EXPECT_EQ(0, channel.GetRequestCount()); // emptied by the stop
    EXPECT_EQ(0, channel.GetReplyCount());
}

TEST_F(CommandChannel, WithoutWindowOrCallbackTheReplyIsKept)
{
    CZxCmdChnl channel(1, L"Cmd Alpha");
    const unsigned char ab[2] = {'a', 'b'};
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
    ASSERT_TRUE(channel.QueueRequest(ab, 2));
    ASSERT_TRUE(WaitUntil([&] { return channel.GetReplyCount() == 1; }, 5000));
    ZxCmdRecord r = TakeReply(channel);
    EXPECT_EQ("hello world", ReplyText(r.reply, r.replyLength));
    EXPECT_EQ(11, r.result);
}

TEST_F(CommandChannel, FailedSendOrReceiveIsDeliveredOnce)
{
    struct Case {
        const wchar_t* printer;
        int result;
    } cases[] = {{L"Cmd SendFails", -7}, {L"Cmd ReceiveFails", -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        CZxCmdChnl channel(1, c.printer);
        ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
        channel.QueuePeCommand();
        ASSERT_TRUE(WaitUntil([&] { return channel.GetReplyCount() == 1; }, 5000));
        Sleep(150); // several more passes: nothing is retried
        EXPECT_EQ(1, channel.GetReplyCount());
        EXPECT_EQ(0, channel.GetRequestCount());
        ZxCmdRecord r = TakeReply(channel);
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(0, r.replyLength);
        EXPECT_FALSE(r.reply);
        EXPECT_EQ(5, r.commandLength);
    }
    EXPECT_EQ(1, m_sim.Count("ZXSend", "Cmd SendFails"));
    EXPECT_EQ(1, m_sim.Count("ZXSend", "Cmd ReceiveFails"));
}

TEST_F(CommandChannel, ChannelTableWalk)
{
    const unsigned char pe[5] = {'p', 'e', 1, 0, 1};
    // No table, or a table that starts with 0: nothing is opened or sent.
    const DWORD zeroFirst[] = {0, 0x10010003};
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        CZxCmdChnl channel(1, L"Cmd Alpha");
        if (variant == 0)
            ASSERT_EQ(1, channel.StartBlockingThread(nullptr, 20, nullptr, nullptr));
        else
            ASSERT_EQ(1, channel.StartBlockingThread(nullptr, zeroFirst, sizeof zeroFirst, 20, nullptr, nullptr));
        channel.QueueRequest(pe, 5);
        Sleep(700);
        EXPECT_EQ(1, channel.GetRequestCount());
        EXPECT_EQ(0, channel.GetReplyCount());
    }
    EXPECT_EQ(0, m_sim.Count("ZXOpenChannel"));
    EXPECT_EQ(0, m_sim.Count("ZXSend"));

    // Started twice with the same ids: they are appended again, and the walk
    // still stops at the first 0 after opening the first usable id.
    const DWORD table[] = {0x10010003, 0};
    CZxCmdChnl channel(1, L"Cmd Alpha");
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, table, sizeof table, 20, nullptr, nullptr));
    channel.EndBlockingThread(1);
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, table, sizeof table, 20, nullptr, nullptr));
    const std::vector<DWORD> expected = {0x10010003, 0, 0x10010003, 0};
    EXPECT_EQ(expected, channel.GetChannelTable());
    channel.QueueRequest(pe, 5);
    ASSERT_TRUE(WaitUntil([&] { return channel.GetReplyCount() == 1; }, 5000));
    EXPECT_EQ(1, m_sim.Count("ZXOpenChannel"));
}

TEST_F(CommandChannel, RequestWaitsUntilAChannelOpens)
{
    // The printer refuses to open at first; the worker keeps trying and
    // sends the queued request once the printer lets it open.
    std::string refusing = Printers();
    refusing.replace(refusing.find("name = Cmd Alpha\n"), 17, "name = Cmd Alpha\nopen-result = -3\n");
    std::unique_ptr<CSimPrinterSetup> first(new CSimPrinterSetup(refusing.c_str()));
    std::unique_ptr<CZxCmdChnl> channel(new CZxCmdChnl(1, L"Cmd Alpha"));
    ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
    channel->QueuePeCommand();
    ASSERT_TRUE(WaitUntil([&] { return first->Count("ZXOpenChannel") >= 3; }, 5000));
    EXPECT_EQ(0, first->Count("ZXSend"));
    EXPECT_EQ(0, channel->GetReplyCount());

    CSimPrinterSetup second(Printers().c_str()); // the same printer, now willing
    ASSERT_TRUE(WaitUntil([&] { return channel->GetReplyCount() == 1; }, 5000));
    ZxCmdRecord r = TakeReply(*channel);
    EXPECT_EQ("pe:01:OK;\f", ReplyText(r.reply, r.replyLength));
    EXPECT_EQ(1, second.Count("ZXSend"));
    channel.reset();
    first.reset();
}

TEST_F(CommandChannel, CancelAndCloseWhileTheWorkerWaits)
{
    CZxCmdChnl channel(1, L"Cmd Hang");
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
    channel.QueuePeCommand();
    ASSERT_TRUE(WaitUntil([&] { return m_sim.Count("ZXSend") == 1; }, 5000));
    // A cancel given before the worker's receive has begun cancels nothing
    // (the library cancels only a waiting receive), and on a busy machine the
    // worker may take a while from its send to its receive: the cancel is
    // given again until the receive ends, within 3 seconds of the first.
    Sleep(100);
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, channel.ReceiveCancel());
    while (!WaitUntil([&] { return channel.GetReplyCount() == 1; }, 250) && GetTickCount64() - start < 3000)
        EXPECT_EQ(0, channel.ReceiveCancel());
    ASSERT_EQ(1, channel.GetReplyCount());
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(0, TakeReply(channel).result); // nothing was received

    channel.QueuePjCommand();
    ASSERT_TRUE(WaitUntil([&] { return m_sim.Count("ZXSend") == 2; }, 5000));
    Sleep(100);
    start = GetTickCount64();
    channel.CloseChannel();
    ASSERT_TRUE(WaitUntil([&] { return channel.GetReplyCount() == 1; }, 3000));
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(-5, TakeReply(channel).result); // the library's "closed" result passes through
    // The worker opens a channel of its own again for the next request.
    ASSERT_TRUE(WaitUntil([&] { return m_sim.Count("ZXOpenChannel") == 2; }, 3000));
}

// Journal lines of receives that returned (a stall's first line is not one).
int ReceivesEnded(const std::string& journal)
{
    std::istringstream lines(journal);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.compare(0, 10, "ZXReceive ") == 0 && line.find("note=stall-begin") == std::string::npos)
            ++count;
    return count;
}

// Destroyed while the worker waits for a reply: the destruction returns at
// once and closes the channel. Also when the destruction comes before the
// worker's receive waits in the library (a busy machine): the cancel finds
// no receive to cancel, and the close is what ends the receive.
TEST_F(CommandChannel, DestroyWhileTheWorkerWaitsDoesNotHang)
{
    struct Case {
        const char* name;
        const wchar_t* printer;
        const char* receiveBegun; // the journal text that shows the receive in the library
    } cases[] = {
        {"receive waiting", L"Cmd Hang", "ZXSend "},
        {"receive not yet waiting", L"Cmd Late", "note=stall-begin"},
    };
    HANDLE late = StallEvent("jovtest_cmd_late_receive");
    ASSERT_TRUE(late);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvent(late);
        m_sim.ClearJournal();
        std::unique_ptr<CZxCmdChnl> channel(new CZxCmdChnl(1, c.printer));
        ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 1000, nullptr, nullptr));
        channel->QueuePeCommand();
        ASSERT_TRUE(WaitUntil([&] { return m_sim.Journal().find(c.receiveBegun) != std::string::npos; }, 5000));
        Sleep(100);
        const ULONGLONG start = GetTickCount64();
        channel.reset();
        EXPECT_LT(GetTickCount64() - start, 1500u);
        EXPECT_EQ(1, m_sim.Count("ZXCloseChannel")) << m_sim.Journal();
        // The receive ends (a stalled one goes on now and finds its channel
        // closed).
        SetEvent(late);
        EXPECT_TRUE(WaitUntil([&] { return ReceivesEnded(m_sim.Journal()) == 1; }, 5000)) << m_sim.Journal();
    }
    CloseHandle(late);
}

// Let go while the worker's open is still inside the library: the owner's
// stop runs out and returns, and the handle that the open brings later is
// closed by the worker when it ends (no channel is left open).
TEST_F(CommandChannel, DisposedWhileTheWorkerOpensClosesTheChannelItGets)
{
    HANDLE open = StallEvent("jovtest_cmd_slow_open");
    ASSERT_TRUE(open);
    CZxCmdChnl* channel = new CZxCmdChnl(1, L"Cmd Slow Open");
    ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
    channel->QueuePeCommand();
    ASSERT_TRUE(WaitUntil([&] { return m_sim.Journal().find("note=stall-begin") != std::string::npos; }, 5000));
    const ULONGLONG start = GetTickCount64();
    CZxApiChannel::Dispose(channel);
    EXPECT_LT(GetTickCount64() - start, CZxCmdChnl::kJoinLimitMs + 1000u);
    SetEvent(open);
    EXPECT_TRUE(WaitUntil([&] { return m_sim.Count("ZXCloseChannel") == 1; }, 5000)) << m_sim.Journal();
    EXPECT_NE(std::string::npos, m_sim.Journal().find("ZXCloseChannel kind=1 name=\"Cmd Slow Open\""))
        << "the handle of the open is closed";
    EXPECT_EQ(0, m_sim.Count("ZXSend")) << "nothing is sent after the stop";
    // The worker lets go of the library last.
    EXPECT_TRUE(WaitUntil([&] { return CZxApiBase::Instance().GetReferenceCount() == 0; }, 5000));
    CloseHandle(open);
}

void CALLBACK StopFromOwnWorker(void* context, UINT message, WPARAM, LPARAM)
{
    if (message == WM_ZXCMD_REPLY)
        static_cast<CZxCmdChnl*>(context)->EndBlockingThread(1);
}

// The owner may stop the channel with a wait from its callback: the worker
// is not joined with itself.
TEST_F(CommandChannel, StopWithWaitFromTheOwnCallbackDoesNotJoinItself)
{
    CZxCmdChnl channel(1, L"Cmd Alpha");
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, StopFromOwnWorker,
                                             &channel));
    channel.QueuePeCommand();
    HANDLE thread = nullptr;
    channel.IsCallbackMode(&thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000)) << "the worker waits for itself";
    EXPECT_EQ(0, channel.IsRunning());
    EXPECT_EQ(1, m_sim.Count("ZXSend"));
}

// A printer whose library never returns from the receive (cancel and close
// ignored): the reply wait ends within its limit (the receive's time-out
// and the margin) with "nothing received", and a stop or the destruction
// returns at once instead of waiting for the library.
TEST_F(CommandChannel, PrinterThatStopsAnsweringNeitherHoldsTheOwnerNorTheStop)
{
    const ULONGLONG limit = CZxApiEx::ReplyTimeoutMs + CZxApi::ReceiveCallMarginMs;
    {
        ReplyWindow window;
        CZxCmdChnl channel(1, L"Cmd Stops");
        ASSERT_EQ(1, channel.StartBlockingThread(window.hwnd, kCommandTable, sizeof kCommandTable, 20, nullptr,
                                                 nullptr));
        channel.QueuePeCommand();
        // The reply comes some 0.5 s after the limit on a quiet machine:
        // the margin keeps four times that.
        const ULONGLONG start = GetTickCount64();
        ASSERT_TRUE(window.PumpUntil(1, static_cast<DWORD>(limit + 4000)));
        EXPECT_LT(GetTickCount64() - start, limit + 4000);
        EXPECT_GE(GetTickCount64() - start, limit - 1000);
        EXPECT_EQ(0, static_cast<int>(ReplyWindow::Log()[0].lParam)) << "nothing received";
        EXPECT_EQ(0, TakeReply(channel).result);

        // The receive is still inside the library: the channel's next
        // request is answered at once, without a call into the library.
        channel.QueuePjCommand();
        const ULONGLONG next = GetTickCount64();
        ASSERT_TRUE(window.PumpUntil(2, 3000));
        EXPECT_LT(GetTickCount64() - next, 1500u);
        EXPECT_EQ(1, m_sim.Count("ZXSend"));
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, TakeReply(channel).result);
        ULONGLONG stop = GetTickCount64();
        channel.EndBlockingThread(1);
        EXPECT_LT(GetTickCount64() - stop, 1000u);
        EXPECT_EQ(0, channel.IsRunning());

        // A new channel of the printer (a new handle) is held back all the
        // same: its request is answered at once, without a send.
        std::unique_ptr<CZxCmdChnl> again(new CZxCmdChnl(1, L"Cmd Stops"));
        ASSERT_EQ(1, again->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
        again->QueuePjCommand();
        ASSERT_TRUE(WaitUntil([&] { return again->GetReplyCount() == 1; }, 3000));
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, TakeReply(*again).result);
        EXPECT_EQ(1, m_sim.Count("ZXSend"));
        again.reset();

        // Another printer that stops answering: started, blocked in the
        // receive, and destroyed.
        std::unique_ptr<CZxCmdChnl> other(new CZxCmdChnl(1, L"Cmd Stops Too"));
        ASSERT_EQ(1, other->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
        other->QueueRsCommand();
        const std::string held = "ZXReceive kind=1 name=\"Cmd Stops Too\"";
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string journal = m_sim.Journal();
                const size_t at = journal.find(held);
                return at != std::string::npos && journal.find("note=stopped-block", at) < journal.find('\n', at);
            },
            5000));
        EXPECT_EQ(2, m_sim.Count("ZXSend"));
        stop = GetTickCount64();
        other.reset();
        EXPECT_LT(GetTickCount64() - stop, 1000u);
    }
}

TEST_F(CommandChannel, PrintServerGetsWrappedCommands)
{
    CZxCmdChnl channel(1, L"Net Server");
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kPrintServerTable, sizeof kPrintServerTable, 20, nullptr, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return channel.GetPrintServerType() == 1; }, 5000));
    EXPECT_EQ(4u, channel.GetSelectedChannel());
    ASSERT_TRUE(channel.QueueExCommand());
    ASSERT_TRUE(WaitUntil([&] { return channel.GetReplyCount() == 1; }, 5000));
    ZxCmdRecord r = TakeReply(channel);
    ASSERT_EQ(57, r.commandLength);
    EXPECT_EQ(0x30, r.command[0]);
    EXPECT_EQ(0x37, r.command[1]);
    EXPECT_EQ("ex:OK;\f", ReplyText(r.reply, r.replyLength));
    EXPECT_EQ(7, r.result);
    EXPECT_NE(std::string::npos, m_sim.Journal().find("snmp=reply command=4558060000000000"));
}

TEST_F(CommandChannel, PrintServerDetection)
{
    struct Case {
        const wchar_t* printer;
        DWORD channel;
        int result;
        int sends;
    } cases[] = {
        {L"Net Server", 4, 1, 1},          // D4 and an answer to the probe
        {L"Plain D4", 4, 0, 1},            // D4, but the probe gets no answer
        {L"No D4", 4, -1, 0},              // no D4 in the command field
        {L"Net Server", 0x10000005, -1, 0}, // not the print-server channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        m_sim.Count("ZXSend");
        CZxApiEx2 link(1, c.printer, c.channel);
        ASSERT_EQ(c.channel, link.GetSelectedChannel());
        ASSERT_GT(link.OpenChannel(), 0);
        const int before = m_sim.Count("ZXSend", nullptr);
        EXPECT_EQ(c.result, link.CheckPrintServer());
        EXPECT_EQ(c.result, link.GetPrintServerType());
        EXPECT_EQ(c.sends, m_sim.Count("ZXSend") - before);
    }
}

TEST_F(CommandChannel, RepliesTakenOutOfSnmpResponses)
{
    CZxApiEx2 link(1, L"Net Server", 4);
    ASSERT_GT(link.OpenChannel(), 0);
    unsigned char packet[256];
    struct Case {
        const char* command;
        int result;
        const char* reply;
        int errorStatus;
    } cases[] = {
        {"ab", 11, "hello world", 0}, // a value of 12 bytes gives 11 reply bytes
        {"zz", 0, "", 0},             // a value of one byte gives no reply
        {"qq", 0, "", 2},             // unknown to the printer: noSuchName
        {"st\x01\x00\x01", -1, "@BDC ST2\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const int n = c.command[0] == 's' ? 5 : 2;
        const int length = CZxApiEx2::MakeSnmpPacket(reinterpret_cast<const unsigned char*>(c.command), n, packet,
                                                     sizeof packet);
        unsigned char* reply = nullptr;
        const int result = link.CommonZXSend(packet, length, &reply);
        if (c.result >= 0) {
            EXPECT_EQ(c.result, result);
        } else {
            EXPECT_GT(result, 12);
        }
        EXPECT_EQ(c.reply, ReplyText(reply, result > 0 ? (c.result >= 0 ? result : 10) : 0));
        EXPECT_EQ(c.errorStatus, link.GetLastSnmpErrorStatus());
        delete[] reply;
    }

    // A print server drops a command that is not wrapped: no reply.
    const unsigned char pe[5] = {'p', 'e', 1, 0, 1};
    unsigned char* reply = nullptr;
    EXPECT_EQ(0, link.CommonZXSend(pe, 5, &reply));
    EXPECT_FALSE(reply);
    EXPECT_NE(std::string::npos, m_sim.Journal().find("snmp=bad"));

    // An SNMP error in the response means no reply; its status is kept.
    CZxApiEx2 failing(1, L"Net Server Error", 4);
    ASSERT_GT(failing.OpenChannel(), 0);
    const int length = CZxApiEx2::MakeSnmpPacket(pe, 5, packet, sizeof packet);
    EXPECT_EQ(0, failing.CommonZXSend(packet, length, &reply));
    EXPECT_FALSE(reply);
    EXPECT_EQ(5, failing.GetLastSnmpErrorStatus());

    // A closed link sends nothing.
    CZxApiEx2 closed(1, L"Net Server", 4);
    EXPECT_EQ(-16, closed.CommonZXSend(pe, 5, &reply));
}

void CALLBACK ThrowFromCallback(void*, UINT message, WPARAM, LPARAM)
{
    if (message == WM_ZXCMD_REPLY)
        throw std::runtime_error("the owner's callback fails");
}

// An owner's callback that throws ends the worker (the process lives on),
// and the worker still lets go of its share: the owner's teardown then
// closes the channel and frees it, and the library is let go.
TEST_F(CommandChannel, AWorkerWhoseCallbackThrowsStillLetsGoOfTheChannel)
{
    CZxCmdChnl* channel = new CZxCmdChnl(1, L"Cmd Alpha");
    ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, ThrowFromCallback,
                                              nullptr));
    channel->QueuePeCommand();
    HANDLE held = nullptr;
    channel->IsCallbackMode(&held);
    ASSERT_EQ(static_cast<DWORD>(CWorkerThread::kFailedExitCode), ExitCodeOfThread(held, 10000))
        << "the callback's exception ended the worker";
    EXPECT_EQ(1, m_sim.Count("ZXSend"));
    CZxApiChannel::Dispose(channel);
    EXPECT_TRUE(WaitUntil([&] { return m_sim.Count("ZXCloseChannel") == 1; }, 10000)) << m_sim.Journal();
    EXPECT_TRUE(WaitUntil([] { return CZxApiBase::Instance().GetReferenceCount() == 0; }, 10000));
}

} // namespace

// The owner's callback holds the worker past the stop's bound: the stop
// reports that the worker still runs, and a start meanwhile is refused, so
// that one worker serves the queues and each command is sent once.
TEST_F(CommandChannel, RestartAfterAStopThatRanOutStartsNoSecondWorker)
{
    HeldCallback held;
    CZxCmdChnl channel(1, L"Cmd Alpha");
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, HoldInCallback, &held));
    HANDLE first = nullptr;
    channel.IsCallbackMode(&first);
    ASSERT_TRUE(channel.QueuePeCommand());
    ASSERT_TRUE(WaitUntil([&] { return held.calls == 1; }, 5000));

    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, channel.EndBlockingThread(1)) << "the worker is still in its callback";
    EXPECT_LT(GetTickCount64() - start, CZxCmdChnl::kJoinLimitMs + 1500u);
    // The "pe" request is still queued (the worker removes it after its
    // callback): a second worker would send it again.
    EXPECT_EQ(0, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, HoldInCallback, &held));
    HANDLE now = nullptr;
    channel.IsCallbackMode(&now);
    EXPECT_EQ(first, now) << "the first worker's handle is kept, not overwritten";
    Sleep(300);
    EXPECT_EQ(1, m_sim.Count("ZXSend"));

    SetEvent(held.release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 5000));
    // Once the first worker has gone a start works again; each command is
    // sent exactly once.
    ASSERT_EQ(1, channel.StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, HoldInCallback, &held));
    ASSERT_TRUE(channel.QueuePjCommand());
    ASSERT_TRUE(WaitUntil([&] { return held.calls == 2; }, 5000));
    EXPECT_EQ(2, m_sim.Count("ZXSend"));
    const std::string journal = m_sim.Journal();
    for (const char* bytes : {"bytes=7065", "bytes=706a"}) { // "pe", "pj"
        size_t sent = 0;
        for (size_t at = journal.find(bytes); at != std::string::npos; at = journal.find(bytes, at + 1))
            ++sent;
        EXPECT_EQ(1u, sent) << bytes << "\n" << journal;
    }
    EXPECT_EQ(1, channel.EndBlockingThread(1));
}

namespace {

const unsigned char kAb[2] = {'a', 'b'};

// A call limit short enough that the tests below see a held teardown
// counted, for as long as the object lives.
class CShortCallLimit {
public:
    CShortCallLimit() { CZxApiBase::SetTestCallLimit(300); }
    ~CShortCallLimit() { CZxApiBase::SetTestCallLimit(0); }
};

// The stop of a worker whose channel's receive cancel the library holds:
// once held longer than the call limit that cancel counts for the printer
// until it returns, and the channel's close comes after it on the same
// helper, never beside it, and with no second cancel.
TEST_F(CommandChannel, TheStopsCancelAndTheChannelsCloseAreOneTeardown)
{
    CShortCallLimit limit;
    HANDLE release = StallEvent("jovtest_cmd_cancel_held");
    ASSERT_NE(nullptr, release);
    const std::wstring printer = CZxGivenUpCalls::PrinterKey(1, L"Cmd Cancel Held");
    CZxCmdChnl* channel = new CZxCmdChnl(1, L"Cmd Cancel Held");
    ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, nullptr, nullptr));
    ASSERT_TRUE(channel->QueueRequest(kAb, sizeof kAb));
    ASSERT_TRUE(WaitUntil([&] { return channel->GetRequestCount() == 0; }, 5000)) << "the command was sent";
    EXPECT_EQ(1, channel->EndBlockingThread(1));
    ASSERT_TRUE(WaitUntil([&] { return m_sim.Count("ZXReceiveCancel", "Cmd Cancel Held") == 1; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return CZxGivenUpCalls::CountOf(printer) == 1; }, 15000))
        << "the held cancel counts for its printer";
    CZxApiChannel::Dispose(channel);
    EXPECT_EQ(0, m_sim.Count("ZXCloseChannel", "Cmd Cancel Held")) << m_sim.Journal();
    SetEvent(release);
    ASSERT_TRUE(WaitUntil([&] { return m_sim.Count("ZXCloseChannel", "Cmd Cancel Held") == 1; }, 15000))
        << m_sim.Journal();
    EXPECT_TRUE(WaitUntil([&] { return CZxGivenUpCalls::CountOf(printer) == 0; }, 15000));
    const std::string journal = m_sim.Journal();
    EXPECT_EQ(1, CTestFile::CountLines(journal, "stall-end entry=ZXReceiveCancel")) << "one cancel\n" << journal;
    EXPECT_LT(journal.find("stall-end entry=ZXReceiveCancel"), journal.find("ZXCloseChannel")) << journal;
    CloseHandle(release);
}

// A worker that outlives its owner's teardown (held in the owner's
// callback) cancels and closes the channel itself as it ends: nobody waits
// for that teardown, and once the library has held its close longer than
// the call limit it counts for the printer until it returns.
TEST_F(CommandChannel, AWorkersOwnTeardownCountsForItsPrinterWhileItIsHeld)
{
    CShortCallLimit limit;
    HANDLE release = StallEvent("jovtest_cmd_close_held");
    ASSERT_NE(nullptr, release);
    const std::wstring printer = CZxGivenUpCalls::PrinterKey(1, L"Cmd Close Held");
    HeldCallback held;
    CZxCmdChnl* channel = new CZxCmdChnl(1, L"Cmd Close Held");
    ASSERT_EQ(1, channel->StartBlockingThread(nullptr, kCommandTable, sizeof kCommandTable, 20, HoldInCallback, &held));
    HANDLE worker = nullptr;
    channel->IsCallbackMode(&worker);
    HANDLE own = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0));
    ASSERT_TRUE(channel->QueueRequest(kAb, sizeof kAb));
    ASSERT_TRUE(WaitUntil([&] { return held.calls == 1; }, 5000));
    CZxApiChannel::Dispose(channel); // the worker is still in the callback
    EXPECT_EQ(0, m_sim.Count("ZXCloseChannel", "Cmd Close Held"));
    SetEvent(held.release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(own, 15000));
    CloseHandle(own);
    ASSERT_TRUE(WaitUntil(
        [&] { return m_sim.Journal().find("ZXCloseChannel kind=1 name=\"Cmd Close Held\"") != std::string::npos; },
        15000))
        << m_sim.Journal();
    EXPECT_TRUE(WaitUntil([&] { return CZxGivenUpCalls::CountOf(printer) == 1; }, 15000))
        << "the held close counts for its printer";
    SetEvent(release);
    EXPECT_TRUE(WaitUntil([&] { return CZxGivenUpCalls::CountOf(printer) == 0; }, 15000));
    EXPECT_TRUE(WaitUntil([&] { return m_sim.Count("ZXCloseChannel", "Cmd Close Held") == 2; }, 15000))
        << "the stall's line and the close's own\n"
        << m_sim.Journal();
    CloseHandle(release);
}

} // namespace
