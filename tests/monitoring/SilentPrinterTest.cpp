// One host monitors a printer whose communication library stops answering
// (a status read or an open that does not return while the test runs) and
// then a second printer that answers: after the first given-up call every
// export for the silent printer answers at once, the threads kept in the
// library stay one, and the second printer gets its channel and its real
// status at every poll. Through the real engine library and the simulated
// printer, which stalls the first printer only.
#include "MonitoringEnv.h"

#include "EngineLibrary.h"
#include "ProcessWatch.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace mon;

namespace {

const char kReleaseEvent[] = "JovMonitoringSilentPrinterRelease";
// The other printer is printing: real status 11, never the forced numbers
// of a communication error.
const char kOtherPrinting[] = "[state]\nreads = forever\nstatus = 3\n";
const int kPrintingReal = 11;
// The silent printer, once it answers, is ready.
const int kReadyReal = 1;
// The threads that one printer's given-up calls may keep (the engine's share).
const unsigned kPrinterShare = 2;
// The bound of a library call in these tests: long enough that a call that
// waits for it is told from one answered at once.
const DWORD kCallLimitMs = 2000;

class SilentPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        AddTestPrinters();
        ASSERT_NE(nullptr, GetEngine().GetStatus);
        HMODULE engine = GetModuleHandleW(CSimFixture::TestLibFile(L"jovmon_test.dll").c_str());
        m_setCallLimit = CEngineLibrary::ProcOf<int (*)(DWORD)>(engine, "JovTestSetCallLimit");
        m_busyThreads = CEngineLibrary::ProcOf<int (*)()>(engine, "JovTestBusyCallThreads");
        ASSERT_TRUE(m_setCallLimit && m_busyThreads);
        m_release = CreateEventA(nullptr, TRUE, FALSE, kReleaseEvent);
        ASSERT_NE(nullptr, m_release);
        m_setCallLimit(kCallLimitMs);
    }
    void TearDown() override
    {
        // The stalled call may return now; the library goes once it has.
        if (m_release)
            SetEvent(m_release);
        while (m_started-- > 0)
            GetEngine().MonitoringEnd();
        EXPECT_TRUE(WaitUntil([]() { return !IsZxApiLoaded(); }, 15000)) << "the stalled call came back";
        if (m_setCallLimit)
            m_setCallLimit(0);
        if (m_release)
            CloseHandle(m_release);
    }
    // The first printer stalls in the entry point; the second answers.
    void StallFirstPrinterIn(const char* entry)
    {
        UseTwoPrinters(std::string("stall = ") + entry + "\nstall-ms = 120000\nstall-event = " + kReleaseEvent +
                           "\n[state]\nreads = forever\nstatus = 4\n",
                       kOtherPrinting);
        ClearJournal();
    }
    void Start(const wchar_t* printer)
    {
        ASSERT_EQ(0, StartMonitoring(printer));
        ++m_started;
    }
    void End()
    {
        ASSERT_GT(m_started, 0);
        --m_started;
        GetEngine().MonitoringEnd();
    }
    // The export, once given up and then 100 times more: each of the later
    // calls answers within a second, no further call enters the library,
    // and only the given-up call keeps a thread.
    void RepeatedCallsAnswerAtOnce(const char* entry, const std::function<void()>& call)
    {
        const int threadsBefore = ThreadsOfThisProcess();
        call();
        ASSERT_TRUE(WaitUntil([&]() { return CountJournalLines(ReadJournal(), entry) > 0; }, 5000));
        for (int i = 0; i < 100; ++i) {
            const ULONGLONG start = GetTickCount64();
            call();
            const ULONGLONG took = GetTickCount64() - start;
            ASSERT_LT(took, 1000u) << "call " << i + 2 << " waited for the library";
        }
        EXPECT_EQ(1, m_busyThreads()) << "the given-up call is the one thread in the library";
        EXPECT_LE(ThreadsOfThisProcess() - threadsBefore, 4);
        const std::string journal = ReadJournal();
        EXPECT_EQ(1, CountJournalLines(journal, entry)) << journal;
    }
    // The second printer, started afterwards in the same host, gets its
    // channel and its real status at every poll.
    void OtherPrinterAnswers(int polls)
    {
        Start(kPrinterTwo);
        DWORD channel = 0;
        ASSERT_EQ(0, GetEngine().GetChannel(&channel));
        EXPECT_EQ(0x10000005u, channel);
        for (int i = 0; i < polls; ++i) {
            PollResult r = Poll(0);
            ASSERT_EQ(1, r.result) << "poll " << i;
            ASSERT_EQ(kPrintingReal, r.real) << "poll " << i;
        }
    }
    void OtherPrinterIsMonitored()
    {
        End();
        OtherPrinterAnswers(20);
    }

    HANDLE m_release = nullptr;
    int (*m_setCallLimit)(DWORD) = nullptr;
    int (*m_busyThreads)() = nullptr;
    int m_started = 0;
};

TEST_F(SilentPrinterTest, StatusReadThatNeverReturnsHoldsBackOnlyItsOwnPrinter)
{
    StallFirstPrinterIn("ZXGetStatus");
    Start(kPrinter);
    DWORD channel = 0;
    ASSERT_EQ(0, GetEngine().GetChannel(&channel));
    RepeatedCallsAnswerAtOnce("ZXGetStatus", []() {
        PollResult r = Poll(0);
        EXPECT_EQ(1, r.result);
        EXPECT_NE(kPrintingReal, r.real);
    });
    OtherPrinterIsMonitored();
}

TEST_F(SilentPrinterTest, OpenThatNeverReturnsHoldsBackOnlyItsOwnPrinter)
{
    StallFirstPrinterIn("ZXOpenChannel");
    Start(kPrinter);
    RepeatedCallsAnswerAtOnce("ZXOpenChannel", []() {
        DWORD channel = 0;
        EXPECT_EQ(1, GetEngine().GetChannel(&channel)) << "no channel without an answer";
    });
    OtherPrinterIsMonitored();
}

// The host monitors the silent printer again and again, as a driver's host
// does (start, channel, one poll, end), and the library gives each new open
// a new channel handle: the first poll is given up, every later one answers
// at once without entering the library, whatever the handle, and no round
// leaves a thread behind. The second printer then gets its channel, its
// real status and a one-shot reply. Once the stalled read returns, the
// silent printer is read again at its next poll.
TEST_F(SilentPrinterTest, ReopeningASilentPrinterLeavesTheOtherPrintersTheirThreads)
{
    typedef int (*GetPrinterStatusProc)(const char*, char**);
    HMODULE engine = GetModuleHandleW(CSimFixture::TestLibFile(L"jovmon_test.dll").c_str());
    auto oneShot = CEngineLibrary::ProcOf<GetPrinterStatusProc>(engine, "PrGetPrinterStatus");
    ASSERT_NE(nullptr, oneShot);
    StallFirstPrinterIn("ZXGetStatus");
    const int threadsBefore = ThreadsOfThisProcess();
    const int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        Start(kPrinter);
        DWORD channel = 0;
        ASSERT_EQ(0, GetEngine().GetChannel(&channel)) << "the open is answered";
        const ULONGLONG start = GetTickCount64();
        PollResult r = Poll(0);
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(1, r.result);
        EXPECT_NE(kPrintingReal, r.real);
        // A poll that entered the library waits at least the call limit.
        if (round > 0) {
            ASSERT_LT(took, kCallLimitMs) << "the poll waited for the library";
        }
        End();
    }
    std::string journal = ReadJournal();
    EXPECT_EQ(kRounds, CountJournalLines(journal, "ZXOpenChannel")) << "each round opened a channel";
    EXPECT_EQ(1, CountJournalLines(journal, "ZXGetStatus")) << "only the first round's read entered the library";
    EXPECT_EQ(1, m_busyThreads()) << "the given-up read is the one thread in the library";

    OtherPrinterAnswers(3);
    End();
    char* reply = nullptr;
    EXPECT_GT(oneShot("JOV Monitoring Test Two", &reply), 0) << "the one-shot read of the other printer";
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(0, memcmp(reply, "@BDC ST2\r\n", 10));
    GetEngine().ReleasePrinterStatus(reinterpret_cast<HGLOBAL>(reply));
    EXPECT_LE(ThreadsOfThisProcess() - threadsBefore, static_cast<int>(kPrinterShare) + 4);

    // The stalled read returns: the next poll of the printer reads it.
    SetEvent(m_release);
    ASSERT_TRUE(WaitUntil([&]() { return m_busyThreads() == 0; }, 15000)) << "the stalled read came back";
    const int readsBefore = CountJournalLines(ReadJournal(), "ZXGetStatus");
    Start(kPrinter);
    DWORD channel = 0;
    ASSERT_EQ(0, GetEngine().GetChannel(&channel));
    PollResult r = Poll(0);
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(kReadyReal, r.real);
    journal = ReadJournal();
    EXPECT_LT(readsBefore, CountJournalLines(journal, "ZXGetStatus")) << journal;
    End();
}

// A driver's program monitors the silent printer: its poll and a one-shot
// read of it are given up, which takes the printer's whole share, and it
// ends the monitoring. The close of the monitoring channel still reaches
// the library at once: once the library answers again, every channel that
// was opened for the printer has been closed, and each close was answered.
TEST_F(SilentPrinterTest, EndingASilentPrinterWithAFullShareClosesEveryChannel)
{
    typedef int (*GetPrinterStatusProc)(const char*, char**);
    typedef int (*SetQueryLimitsProc)(DWORD, DWORD);
    HMODULE engine = GetModuleHandleW(CSimFixture::TestLibFile(L"jovmon_test.dll").c_str());
    auto oneShot = CEngineLibrary::ProcOf<GetPrinterStatusProc>(engine, "PrGetPrinterStatus");
    auto setQueryLimits = CEngineLibrary::ProcOf<SetQueryLimitsProc>(engine, "JovTestSetStatusQueryLimits");
    ASSERT_TRUE(oneShot && setQueryLimits);
    // The one-shot read wants the model in the driver's own letter case.
    UseTwoPrinters(std::string("deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
                               "stall = ZXGetStatus\nstall-ms = 120000\nstall-event = ") +
                       kReleaseEvent + "\n[state]\nreads = forever\nstatus = 4\n",
                   kOtherPrinting);
    ClearJournal();
    setQueryLimits(kCallLimitMs, 0);
    Start(kPrinter);
    DWORD channel = 0;
    ASSERT_EQ(0, GetEngine().GetChannel(&channel));
    PollResult r = Poll(0);
    EXPECT_EQ(1, r.result);
    EXPECT_NE(kReadyReal, r.real) << "the read was given up";
    char* reply = nullptr;
    EXPECT_LE(oneShot("JOV Monitoring Test", &reply), 0) << "the one-shot read was given up";
    if (reply)
        GetEngine().ReleasePrinterStatus(reinterpret_cast<HGLOBAL>(reply));
    EXPECT_EQ(static_cast<int>(kPrinterShare), m_busyThreads()) << "the printer's share is taken";
    const ULONGLONG start = GetTickCount64();
    End();
    EXPECT_LT(GetTickCount64() - start, static_cast<ULONGLONG>(kCallLimitMs)) << "the end waited for the library";
    const std::string closeLine = "ZXCloseChannel kind=1 name=\"JOV Monitoring Test\"";
    EXPECT_EQ(1, CountJournalLines(ReadJournal(), closeLine)) << "the monitoring channel's close reached the library";

    SetEvent(m_release);
    setQueryLimits(0, 0);
    ASSERT_TRUE(WaitUntil([]() { return !IsZxApiLoaded(); }, 15000)) << "the stalled calls came back";
    ASSERT_TRUE(WaitUntil([&]() { return m_busyThreads() == 0; }, 15000));
    const std::string journal = ReadJournal();
    const int opened = CountJournalLines(journal, "ZXOpenChannel kind=1 name=\"JOV Monitoring Test\"");
    EXPECT_EQ(2, opened) << journal;
    EXPECT_EQ(opened, CountJournalLines(journal, closeLine)) << journal;
    // Each close was answered by the library.
    for (size_t at = journal.find(closeLine); at != std::string::npos; at = journal.find(closeLine, at + 1)) {
        const std::string line = journal.substr(at, journal.find('\n', at) - at);
        EXPECT_NE(std::string::npos, line.find(" result=0")) << line;
    }
}

} // namespace
