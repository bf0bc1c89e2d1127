// The progress meter against the simulated agent: its library loaded from
// the program's folder, and its RPC server in a second process. A real
// notice window on this thread's message loop receives the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "MessagePump.h"
#include "MeterTestEnv.h"

namespace {

const wchar_t kPrinter[] = L"JOV Sim Printer";
const char kDocument64[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF";

std::string FullJobScript()
{
    return std::string("printer = JOV Sim Printer\n"
                       "job 41\n"
                       "  id = 7\n"
                       "  document = ") + kDocument64 + "\n"
           "  paperids = 1 2 0x103\n"
           "  papersource = Rear tray\n"
           "  mediatype = Plain paper\n"
           "  papersize = A4\n"
           "  status = 0x4\n"
           "  sheets = 2 5\n"
           "  progress = 0 100\n"
           "  value104 = 9\n"
           "  hostinfo = 3 0x21 0x41 0x42 0x43\n"
           "  wait = 0x2000\n"
           "  steps = 8\n";
}

const char kLongJobScript[] =
    "printer = JOV Sim Printer\n"
    "job 41\n"
    "  id = 7\n"
    "  document = Long job\n"
    "  paperids = 1 2 3\n"
    "  progress = 0 100000\n"
    "  steps = 100000\n";

bool Contains(const std::vector<DWORD>& v, DWORD x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

enum class Road { Library, LocalRpc };

std::string RoadName(const testing::TestParamInfo<Road>& info)
{
    return info.param == Road::Library ? "Library" : "LocalRpc";
}

class MeterRoadTest : public testing::TestWithParam<Road> {
protected:
    static void SetUpTestSuite() { s_server = new CAgentServerProcess(TestServiceName(L"_road"), false); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        if (GetParam() == Road::LocalRpc)
            ASSERT_TRUE(s_server && s_server->IsListening()) << "agent server did not start";
        m_printer = GetParam() == Road::LocalRpc ? std::wstring(L"\\\\.\\") + kPrinter : kPrinter;
        m_meter.reset(new CTestMeter());
        m_meter->emfAnswer = [](DWORD) { return true; };
        ASSERT_EQ(m_meter->Initialize(m_printer.c_str(), L"FILE:"), 1);
        m_meter->SetServiceName(TestServiceName(L"_road").c_str());
        m_meter->SetDebugFlag(1); // jobs are not in the spooler
        ASSERT_NE(m_window.Handle(), nullptr) << "no window: is there a display?";
        m_meter->SetNoticeOption(1, reinterpret_cast<LONG_PTR>(m_window.Handle()));
    }

    void TearDown() override
    {
        if (m_meter)
            m_meter->Destroy();
    }

    ProgressJobInfo Record()
    {
        ProgressJobInfo r = {};
        EXPECT_EQ(m_meter->GetJobStatus(&r), 1);
        return r;
    }

    bool WorkerDone() { return m_meter->GetJobCount() == 0; }

    static CAgentServerProcess* s_server;
    std::wstring m_printer;
    CNoticeWindow m_window;
    std::unique_ptr<CTestMeter> m_meter;
};

CAgentServerProcess* MeterRoadTest::s_server = nullptr;

TEST_P(MeterRoadTest, FollowsAJobIntoTheRecordAndTellsTheNoticeWindow)
{
    WriteJobScript(FullJobScript().c_str());
    std::vector<UINT> order;
    ProgressJobInfo seen = {};
    int validAtStatus = 0;
    DWORD waitReason = 0;
    m_window.onMessage = [&](UINT msg, WPARAM, LPARAM) {
        order.push_back(msg);
        if (msg == WM_PROGRESSIF_WAIT && m_meter->GetWaitReason(&waitReason))
            m_meter->ClearWaitReason(waitReason);
        if (msg == WM_PROGRESSIF_STATUS && m_meter->GetJobStatus(&seen))
            ++validAtStatus;
    };

    EXPECT_EQ(m_meter->AddPMJob(41, 5), 1);
    EXPECT_EQ(m_meter->AddPMJob(41, 6), 0) << "already listed";
    ASSERT_TRUE(PumpMessagesUntil([&] { return WorkerDone() && m_window.Count(WM_PROGRESSIF_STATUS, 41) > validAtStatus; }));

    EXPECT_EQ(m_meter->AgentsCreated(), 1);
    EXPECT_EQ(waitReason, QDM_WAIT_REMAINPAPER);
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_WAITFLAGS), std::vector<std::string>{CAgentJournal::DwordHex(0x2000)})
        << "the cleared reason goes to the agent";
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], static_cast<UINT>(WM_NOTIFY_JOBINIT)) << "sent before the job's wait and status";
    EXPECT_EQ(order[1], static_cast<UINT>(WM_PROGRESSIF_WAIT));
    EXPECT_EQ(std::count(order.begin(), order.end(), static_cast<UINT>(WM_NOTIFY_JOBINIT)), 1);

    ASSERT_GT(validAtStatus, 0);
    EXPECT_EQ(seen.dwJobId, 41u);
    EXPECT_EQ(seen.dwParam, 5u);
    EXPECT_EQ(std::wstring(seen.szDocument), std::wstring(kDocument64, kDocument64 + 63)) << "cut to 63";
    EXPECT_EQ(seen.wPaperId[0], 1);
    EXPECT_EQ(seen.wPaperId[1], 2);
    EXPECT_EQ(seen.wPaperId[2], 0x103);
    EXPECT_STREQ(seen.PaperSource, L"Rear tray");
    EXPECT_STREQ(seen.MediaType, L"Plain paper");
    EXPECT_STREQ(seen.PaperSize, L"A4");
    EXPECT_EQ(seen.dwJobStatus, 0x4u);
    EXPECT_EQ(seen.dwSheets[0], 2u);
    EXPECT_EQ(seen.dwSheets[1], 5u);
    EXPECT_GT(seen.dwProgress[0], 0u);
    EXPECT_EQ(seen.dwProgress[1], 100u);
    EXPECT_EQ(seen.bInfo104Read, 1);
    EXPECT_EQ(seen.dwInfo104, 9u);
    EXPECT_EQ(seen.iHostInfoResult, 1);
    EXPECT_EQ(seen.HostInfo.bLength, 3);
    EXPECT_EQ(seen.HostInfo.m1, 0x21);
    EXPECT_EQ(seen.HostInfo.data[0], 0x41);
    EXPECT_EQ(seen.HostInfo.data[2], 0x43);

    // The job ended: the record is no longer valid, the agent was told.
    EXPECT_EQ(m_meter->GetJobStatus(nullptr), 0);
    EXPECT_EQ(ReadMeterJournal("StartProgress").size(), 1u);
    EXPECT_EQ(ReadMeterJournal("EndProgress").size(), 1u);
    // An idle meter starts a new worker for the next job.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !m_meter->IsWorking(); }));
    EXPECT_EQ(m_meter->AddPMJob(41, 1), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return WorkerDone(); }));
    EXPECT_EQ(m_meter->AgentsCreated(), 2);
}

TEST_P(MeterRoadTest, PauseResumeAndDeleteFollowTheJobStatus)
{
    WriteJobScript(kLongJobScript);
    ASSERT_EQ(m_meter->AddPMJob(41, 1), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_meter->GetJobStatus(nullptr) == 1; }));

    // A command for another job is dropped unsent.
    m_meter->PauseJob(999);
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_TRUE(SetJobInfoValues(QDM_JOBINFO_COMMAND).empty());

    m_meter->PauseJob(41);
    ASSERT_TRUE(PumpMessagesUntil([&] { return (Record().dwJobStatus & QDM_JOBSTATUS_PAUSED) != 0; }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_COMMAND), std::vector<std::string>{CAgentJournal::DwordHex(QDM_COMMAND_PAUSE)});

    // Running without commands pauses a second per step; pausing a paused
    // job sends nothing and the next step comes after 10 ms.
    m_meter->ClearPauses();
    PumpMessagesUntil([] { return false; }, 150);
    EXPECT_FALSE(Contains(m_meter->Pauses(), 10));
    m_meter->PauseJob(0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Contains(m_meter->Pauses(), 10); }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_COMMAND).size(), 1u);

    m_meter->ResumeJob(41);
    ASSERT_TRUE(PumpMessagesUntil([&] { return (Record().dwJobStatus & QDM_JOBSTATUS_PAUSED) == 0; }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_COMMAND),
              (std::vector<std::string>{CAgentJournal::DwordHex(QDM_COMMAND_PAUSE), CAgentJournal::DwordHex(QDM_COMMAND_RESUME)}));
    // Resuming a running job sends nothing.
    m_meter->ClearPauses();
    m_meter->ResumeJob(41);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Contains(m_meter->Pauses(), 10); }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_COMMAND).size(), 2u);

    // A newer command replaces one not yet sent; delete sends the reason first.
    m_meter->PauseJob(41);
    m_meter->CancelJob(0, 0x55);
    ASSERT_TRUE(PumpMessagesUntil([&] { return WorkerDone(); }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_DELREASON), std::vector<std::string>{CAgentJournal::DwordHex(0x55)});
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_COMMAND),
              (std::vector<std::string>{CAgentJournal::DwordHex(QDM_COMMAND_PAUSE), CAgentJournal::DwordHex(QDM_COMMAND_RESUME),
                                        CAgentJournal::DwordHex(QDM_COMMAND_DELETE)}));
    std::vector<AgentJournalLine> sets = ReadMeterJournal("SetJobInfo");
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(sets[sets.size() - 2].id, static_cast<unsigned long>(QDM_JOBINFO_DELREASON));
    EXPECT_EQ(sets.back().id, static_cast<unsigned long>(QDM_JOBINFO_COMMAND));
    EXPECT_GT(m_window.Count(WM_PROGRESSIF_STATUS, 41), 0);
}

TEST_P(MeterRoadTest, WaitReasonsAreCleanedPickedAndPassedOn)
{
    WriteJobScript("printer = JOV Sim Printer\n"
                   "job 41\n"
                   "  id = 7\n"
                   "  document = Waiting\n"
                   "  wait = 0x8000012C\n"
                   "  inkset = 3 0x11 0x22 0x33\n"
                   "  steps = 100000\n");
    ProgressInkSetID inkSet;
    EXPECT_EQ(m_meter->GetInkSetID(&inkSet), 0) << "nothing read yet";
    m_meter->SetNoticeOption(2, 0x4); // auto-clear
    ASSERT_EQ(m_meter->AddPMJob(41, 1), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_window.Count(WM_PROGRESSIF_WAIT, 41) == 1; }));

    // The notice bit and the auto-clear bits are cleared at the agent at
    // once; the ink set is read and stays a reason for the user.
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_WAITFLAGS),
              (std::vector<std::string>{CAgentJournal::DwordHex(0x80000000), CAgentJournal::DwordHex(0x4)}));
    ASSERT_EQ(m_meter->GetInkSetID(&inkSet), 1);
    EXPECT_EQ(inkSet.wICNum, 3);
    EXPECT_EQ(inkSet.wOPIC[0], 0x11);
    EXPECT_EQ(inkSet.wOPIC[2], 0x33);
    DWORD reason = 0;
    ASSERT_EQ(m_meter->GetWaitReason(&reason), 1);
    EXPECT_EQ(reason, 0x100u);

    // A lone 0x20 closed by the user stays with the agent.
    m_meter->ClearWaitReason(0x20);
    PumpMessagesUntil([] { return false; }, 200);
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_WAITFLAGS).size(), 2u);
    ASSERT_EQ(m_meter->GetWaitReason(&reason), 1);
    EXPECT_EQ(reason, 0x100u);

    // Other reasons are passed on together.
    m_meter->ClearWaitReason(0x100 | 0x8);
    ASSERT_TRUE(PumpMessagesUntil([&] { return SetJobInfoValues(QDM_JOBINFO_WAITFLAGS).size() == 3; }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_WAITFLAGS).back(), CAgentJournal::DwordHex(0x108));
    // The agent still holds 0x20: the next check waits for it again.
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_window.Count(WM_PROGRESSIF_WAIT, 41) == 2; }));
    ASSERT_EQ(m_meter->GetWaitReason(&reason), 1);
    EXPECT_EQ(reason, 0x20u);

    // A delete during a wait is sent from the wait loop and ends the job.
    m_meter->CancelJob(41, 2);
    ASSERT_TRUE(PumpMessagesUntil([&] { return WorkerDone(); }));
    EXPECT_EQ(SetJobInfoValues(QDM_JOBINFO_COMMAND), std::vector<std::string>{CAgentJournal::DwordHex(QDM_COMMAND_DELETE)});
    EXPECT_EQ(m_meter->GetWaitReason(&reason), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, MeterRoadTest, testing::Values(Road::Library, Road::LocalRpc), RoadName);

// With the server gone the worker ends the job, every operation answers 0
// and nothing crashes; a later job finds no agent and is dropped.
TEST(MeterRpcTest, ServerGoneEndsTheJobWithoutACrash)
{
    std::wstring lower = CAgentServerProcess::LowerCaseComputerName();
    if (lower.empty())
        GTEST_SKIP() << "the computer name has no letters to change";
    WriteJobScript(kLongJobScript);
    std::wstring service = TestServiceName(L"_gone");
    CAgentServerProcess server(service, true);
    ASSERT_TRUE(server.IsListening());
    std::wstring printer = L"\\\\" + lower + L"\\" + kPrinter;

    CNoticeWindow window;
    CTestMeter meter;
    meter.emfAnswer = [](DWORD) { return true; };
    ASSERT_EQ(meter.Initialize(printer.c_str(), L"FILE:"), 1);
    meter.SetServiceName(service.c_str());
    meter.SetDebugFlag(1);
    meter.SetNoticeOption(1, reinterpret_cast<LONG_PTR>(window.Handle()));
    ASSERT_EQ(meter.AddPMJob(41, 1), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return meter.GetJobStatus(nullptr) == 1; }));

    server.Kill();
    ASSERT_TRUE(PumpMessagesUntil([&] { return meter.GetJobCount() == 0 && !meter.IsWorking(); }));
    EXPECT_EQ(meter.GetJobStatus(nullptr), 0);
    EXPECT_GT(window.Count(WM_PROGRESSIF_STATUS, 41), 0);

    // A new worker finds no agent: the job is dropped and the worker ends.
    EXPECT_EQ(meter.AddPMJob(42, 1), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return meter.GetJobCount() == 0 && !meter.IsWorking(); }));
    EXPECT_EQ(meter.AgentsCreated(), 2);
    EXPECT_EQ(meter.Destroy(), 1);
}

TEST(MeterLifeTest, EndingOneMeterLeavesTheOtherRunning)
{
    WriteJobScript(kLongJobScript);
    CTestMeter first, second;
    for (CTestMeter* m : {&first, &second}) {
        ASSERT_EQ(m->Initialize(kPrinter, L"FILE:"), 1);
        m->SetDebugFlag(1);
        ASSERT_EQ(m->AddPMJob(41, 1), 1);
    }
    ASSERT_TRUE(PumpMessagesUntil([&] { return first.GetJobStatus(nullptr) && second.GetJobStatus(nullptr); }));
    EXPECT_EQ(first.Destroy(), 1);
    // A meter made now (as for a short wait) does not restart the first.
    { CTestMeter shortLived; }

    ProgressJobInfo before = {}, after = {};
    ASSERT_EQ(second.GetJobStatus(&before), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return second.GetJobStatus(&after) && after.dwProgress[0] > before.dwProgress[0] + 2;
    })) << "the second meter's worker stopped with the first";
    second.CancelJob(0, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return second.GetJobCount() == 0; }));
    EXPECT_EQ(first.GetJobCount(), 1) << "the first meter stopped before its job ended";
}

// The worker sends WM_NOTIFY_JOBINIT to a window of the thread that is in
// Destroy: Destroy must let it through and return.
TEST(MeterLifeTest, DestroyOnTheNoticeWindowsThreadReturns)
{
    WriteJobScript("printer = JOV Sim Printer\n"
                   "job 41\n"
                   "  wait = 0x2000\n"
                   "  steps = 100000\n");
    CNoticeWindow window;
    CTestMeter meter;
    ASSERT_EQ(meter.Initialize(kPrinter, L"FILE:"), 1);
    meter.SetDebugFlag(1);
    meter.SetNoticeOption(1, reinterpret_cast<LONG_PTR>(window.Handle()));
    ASSERT_EQ(meter.AddPMJob(41, 1), 1);

    // Wait, without delivering anything, until the worker is sending.
    DWORD start = GetTickCount();
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) && GetTickCount() - start < 8000)
        Sleep(5);
    ASSERT_TRUE(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) << "the worker never sent";

    // A hang here is a failure, not a stuck test run.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchdog = CreateThread(
        nullptr, 0,
        [](void* event) -> DWORD {
            if (WaitForSingleObject(static_cast<HANDLE>(event), 10000) == WAIT_TIMEOUT) {
                fprintf(stderr, "Destroy did not return within 10 s\n");
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
            return 0;
        },
        done, 0, nullptr);
    EXPECT_EQ(meter.Destroy(), 1);
    SetEvent(done);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(done);
    EXPECT_EQ(window.Count(WM_NOTIFY_JOBINIT, 0), 1);
}

// The first job's agent cannot be loaded: it is dropped, and the job
// added behind it is still followed by the same worker.
TEST(MeterLifeTest, JobsBehindALoadFailureAreStillFollowed)
{
    WriteJobScript("printer = JOV Sim Printer\n"
                   "job 42\n"
                   "  document = Behind\n"
                   "  steps = 2\n");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CNoticeWindow window;
    CTestMeter meter;
    // Job 41 is an EMF job of a server whose agent is not running; job 42
    // is printed locally.
    meter.emfAnswer = [](DWORD job) { return job == 41; };
    meter.onWorkerStart = [go] { WaitForSingleObject(go, 5000); };
    ASSERT_EQ(meter.Initialize(L"\\\\.\\JOV Sim Printer", L"FILE:"), 1);
    meter.SetServiceName(TestServiceName(L"_none").c_str());
    meter.SetDebugFlag(1);
    meter.SetNoticeOption(1, reinterpret_cast<LONG_PTR>(window.Handle()));
    ASSERT_EQ(meter.AddPMJob(41, 1), 1);
    ASSERT_EQ(meter.AddPMJob(42, 1), 1);
    SetEvent(go);

    ASSERT_TRUE(PumpMessagesUntil([&] { return window.Count(WM_PROGRESSIF_STATUS, 42) > 0 && meter.GetJobCount() == 0; }));
    EXPECT_EQ(meter.AgentsCreated(), 1);
    EXPECT_EQ(ReadMeterJournal("EndProgress").size(), 1u);
    meter.Destroy();
    CloseHandle(go);
}

// A driver's own interface module that cannot be loaded falls back to the
// default module at level 1.
TEST(MeterLifeTest, MissingDriverModuleFallsBackToTheDefault)
{
    WriteJobScript("printer = JOV Sim Printer\n"
                   "job 41\n"
                   "  document = Fallback\n"
                   "  steps = 2\n");
    CNoticeWindow window;
    CTestMeter meter;
    ASSERT_EQ(meter.Initialize(kPrinter, L"FILE:"), 1);
    meter.SetInterface(L"jov_no_such_agent.dll", 2);
    meter.SetDebugFlag(1);
    meter.SetNoticeOption(1, reinterpret_cast<LONG_PTR>(window.Handle()));
    ASSERT_EQ(meter.AddPMJob(41, 1), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return window.Count(WM_PROGRESSIF_STATUS, 41) > 0 && meter.GetJobCount() == 0; }));
    EXPECT_STREQ(meter.GetInterfaceName(), L"qdipgi10.dll");
    EXPECT_EQ(meter.GetInterfaceLevel(), 1);
    std::vector<AgentJournalLine> opens = ReadMeterJournal("Open");
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].id, 1ul) << "opened at level 1";
}

TEST(MeterLifeTest, InitializeDefaultsAndNoticeOptions)
{
    CProgressMeter meter;
    EXPECT_EQ(meter.Initialize(L"JovTestNoSuchPrinter", L"FILE:"), 1);
    EXPECT_EQ(meter.Initialize(L"Another", L"LPT1:"), 0) << "already initialised";
    EXPECT_STREQ(meter.GetInterfaceName(), L"qdipgi10.dll");
    EXPECT_EQ(meter.GetInterfaceLevel(), 1);
    EXPECT_TRUE(meter.GetServiceName().IsEmpty());

    struct Case {
        int option;
        LONG_PTR value;
        int setResult, getResult;
    } cases[] = {
        {1, static_cast<LONG_PTR>(0x12345), 0, 1},
        {2, 0x20020, 0, 1},
        {3, 7, 1, 0},
        {9, 7, 7, 0},
        {0, 7, -2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meter.SetNoticeOption(c.option, c.value), c.setResult) << c.option;
        LONG_PTR got = -1;
        EXPECT_EQ(meter.GetNoticeOption(c.option, &got), c.getResult) << c.option;
        EXPECT_EQ(got, c.getResult ? c.value : -1) << c.option;
    }
    EXPECT_EQ(meter.GetJobStatus(nullptr), 0);
    EXPECT_EQ(meter.Destroy(), 1) << "no worker: nothing to wait for";
}

// A test meter that tells when it is deleted.
class CWatchedMeter : public CTestMeter {
public:
    HANDLE deleted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~CWatchedMeter() override { SetEvent(deleted); }
};

bool AgentLibraryLoaded() { return GetModuleHandleW(L"qdipgi10.dll") != nullptr; }

// The worker's work ends by an exception while it follows a job: the
// worker still lets go of the meter (the owner's Dispose then deletes it),
// closes the agent's job and unloads the agent's library.
TEST(MeterLifeTest, AWorkerWhoseWorkThrowsLetsGoOfTheMeterAndItsAgent)
{
    WriteJobScript(kLongJobScript);
    ASSERT_FALSE(AgentLibraryLoaded()) << "left loaded by an earlier test";
    CWatchedMeter* meter = new CWatchedMeter();
    const HANDLE deleted = meter->deleted;
    meter->onPause = [](DWORD) { throw std::runtime_error("the work fails"); };
    ASSERT_EQ(meter->Initialize(kPrinter, L"FILE:"), 1);
    meter->SetDebugFlag(1);
    ASSERT_EQ(meter->AddPMJob(41, 1), 1);
    EXPECT_TRUE(PumpMessagesUntil([] { return !ReadMeterJournal("Close").empty() && !AgentLibraryLoaded(); }, 20000))
        << "the agent's job was not closed or its library not unloaded";
    EXPECT_EQ(ReadMeterJournal("Open").size(), 1u);
    CProgressMeter::Dispose(meter);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(deleted, 0)) << "the worker kept its share of the meter";
    CloseHandle(deleted);
}

// The meter goes while its worker is inside an agent call that the agent
// holds; once the call returns, the worker ends without touching the meter
// and still closes the agent's job and unloads the agent's library.
TEST(MeterLifeTest, AMeterThatGoesDuringAHeldAgentCallLeavesItsAgentClosedAndFreed)
{
    WriteJobScript(kLongJobScript);
    ASSERT_FALSE(AgentLibraryLoaded()) << "left loaded by an earlier test";
    const std::wstring eventName = L"JovMeterTestAgentHold" + std::to_wstring(GetCurrentProcessId());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(release, nullptr);
    SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL", L"Test");
    SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL_EVENT", eventName.c_str());
    struct Restore {
        HANDLE release;
        ~Restore()
        {
            SetEvent(release); // never left held, whatever failed
            SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL", nullptr);
            SetEnvironmentVariableW(L"JOVSIM_AGENT_STALL_EVENT", nullptr);
            CloseHandle(release);
        }
    } restore{release};
    {
        CTestMeter meter;
        ASSERT_EQ(meter.Initialize(kPrinter, L"FILE:"), 1);
        meter.SetDebugFlag(1);
        ASSERT_EQ(meter.AddPMJob(41, 1), 1);
        ASSERT_TRUE(PumpMessagesUntil([] { return !ReadMeterJournal("StallBegin").empty(); }))
            << "the agent never held the call";
        EXPECT_EQ(meter.Destroy(), 0) << "the worker is still inside the agent";
    } // the meter goes while the call is held
    EXPECT_TRUE(AgentLibraryLoaded());
    EXPECT_TRUE(ReadMeterJournal("Close").empty());
    SetEvent(release);
    EXPECT_TRUE(PumpMessagesUntil([] { return !ReadMeterJournal("Close").empty() && !AgentLibraryLoaded(); }, 20000))
        << "the agent's job was not closed or its library not unloaded";
}

} // namespace
