// The progress-agent client against the simulated agent: its library loaded
// from the program's folder, and its RPC server in a second process reached
// by local RPC and by named pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>

#include "AgentCallGuard.h"
#include "AgentTestEnv.h"
#include "RpcBinding.h"
#include "SimAgentApi.h"
#include "SimFixture.h"

namespace {

const wchar_t kModule[] = L"qdipgi10.dll";
const wchar_t kPrinter[] = L"JOV Sim Printer";
const DWORD kFirstJob = 7;     // agent ids from the script
// Job 42 of the script has no id line; 101 is the id under which the simulated agent offers it.
const DWORD kSecondJob = 101;

// The process id gives each running test program its own service name, so two of them do not meet
// at one endpoint.
std::wstring ServiceName()
{
    return L"JovSimAgentTest_" + std::to_wstring(GetCurrentProcessId());
}

// Road under test: the library, or the server by local RPC or named pipe.
enum class Road { Library, LocalRpc, NamedPipe };

// GoogleTest takes only letters, digits and underscores in a parameter name, and the names must
// differ within the suite.
std::string RoadName(const testing::TestParamInfo<Road>& info)
{
    switch (info.param) {
    case Road::Library: return "Library";
    case Road::LocalRpc: return "LocalRpc";
    default: return "NamedPipe";
    }
}

// Runs the same expectations over all three roads. One server process serves the whole suite,
// while each test gets a new client. SetUp has already loaded and opened it, so a test body starts
// with a usable m_handle.
class AgentRoadTest : public testing::TestWithParam<Road> {
protected:
    static void SetUpTestSuite()
    {
        PrepareAgentFiles();
        s_server = new CAgentServerProcess(ServiceName(), false);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        // The journal is emptied before the load and the open below, so the Open made by SetUp is
        // still in it when the test body reads it.
        ClearJournal();
        std::wstring printer = kPrinter;
        // The printer name alone selects the road. The plain name means the library, and "\\.\"
        // means this computer and so local RPC. The computer name in lower case passes for another
        // server and takes the named pipe, yet still reaches this machine because Windows ignores
        // case when it resolves the name.
        if (GetParam() == Road::LocalRpc) {
            printer = L"\\\\.\\" + printer;
        } else if (GetParam() == Road::NamedPipe) {
            std::wstring lower = CAgentServerProcess::LowerCaseComputerName();
            // A name without letters has no second spelling, so it would be taken for this
            // computer. Skipping in SetUp also keeps the test body from running with a null
            // m_agent.
            if (lower.empty()) {
                GTEST_SKIP() << "the computer name has no letters to change";
            }
            printer = L"\\\\" + lower + L"\\" + printer;
        }
        if (GetParam() != Road::Library) {
            ASSERT_TRUE(s_server && s_server->IsListening()) << "agent server did not start";
        }
        m_printer = printer;
        m_agent.reset(new CTestProgressAgent());
        // The load has to come before the open, because it chooses the road that later calls take.
        // For the two RPC roads the choice also rests on emfAnswer being true, its default in the
        // test client.
        m_instance = m_agent->QDMA_Load(kModule, m_printer.c_str(), 41, ServiceName().c_str());
        ASSERT_NE(m_instance, nullptr);
        DWORD openJob = 41;
        // The job id travels as raw bytes: 41 is 0x29, which the journal shows as 29000000, lowest
        // byte first.
        m_handle = m_agent->QDMA_Open(m_printer.c_str(), L"FILE:", 1, &openJob, sizeof(openJob));
        ASSERT_NE(m_handle, nullptr);
    }

    LONG Get(DWORD job, DWORD id, void* buffer, DWORD size, DWORD* needed = nullptr)
    {
        // Starts at 0, so a call that reports no size gives 0 to the caller and not a value from
        // an earlier call.
        DWORD need = 0;
        LONG r = m_agent->QDMA_GetJobInfo(m_handle, job, id, buffer, size, &need);
        if (needed)
            *needed = need;
        return r;
    }

    DWORD GetDword(DWORD job, DWORD id)
    {
        // The start value differs from 0, so an answer of 0 can be told from a buffer that was
        // never written. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        DWORD value = 0xFFFFFFFF;
        EXPECT_EQ(Get(job, id, &value, sizeof(value)), 1) << "id " << id;
        return value;
    }

    // The record is a pair, scripted as "0 100". Its first number moves as the job advances, and
    // that is the one returned.
    DWORD GetProgressCurrent(DWORD job)
    {
        DWORD progress[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        EXPECT_EQ(Get(job, QDM_JOBINFO_PROGRESS, progress, sizeof(progress)), 1);
        return progress[0];
    }

    LONG SetDword(DWORD job, DWORD id, DWORD value)
    {
        return m_agent->QDMA_SetJobInfo(m_handle, job, id, &value, sizeof(value));
    }

    static CAgentServerProcess* s_server;
    std::wstring m_printer;
    std::unique_ptr<CTestProgressAgent> m_agent;
    HINSTANCE m_instance = nullptr;
    HANDLE m_handle = nullptr;
};

CAgentServerProcess* AgentRoadTest::s_server = nullptr;

TEST_P(AgentRoadTest, ChoosesTheRoadByPrinterName)
{
    if (GetParam() == Road::Library) {
        EXPECT_EQ(m_agent->GetMode(), CProgressAgent::ModeLocal);
        EXPECT_EQ(m_agent->emfQueries, 0) << "a local printer never asks the spooler";
        // On the library road the instance is the real module handle of the file in the program's
        // folder, not merely some value other than null.
        EXPECT_EQ(m_instance, GetModuleHandleW(CSimFixture::BinFile(kModule).c_str()));
        return;
    }
    EXPECT_EQ(m_agent->GetMode(), CProgressAgent::ModeRpc);
    std::wstring binding = m_agent->GetStringBinding();
    if (GetParam() == Road::LocalRpc)
        EXPECT_EQ(binding, L"ncalrpc:");
    else
        EXPECT_EQ(binding, L"ncacn_np:" + CAgentServerProcess::LowerCaseComputerName() + L"[\\\\pipe\\\\" + ServiceName() + L"]");
    // The server sees the queue name without the server part.
    std::vector<AgentJournalLine> opens = JournalOf("Open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, "JOV Sim Printer");
    EXPECT_EQ(opens[0].hex, "29000000"); // the open job id as 4 bytes
}

struct RecordCase {
    DWORD id;
    std::string hex;
};

// The hex strings show the bytes as they lie in memory, lowest byte first. The paper ids 1, 2 and
// 0x103 are 2-byte values and give 0100 0200 0301; progress 0 and 100 are 4-byte values and give
// 00000000 64000000.
TEST_P(AgentRoadTest, ReadsEveryRecordField)
{
    const RecordCase cases[] = {
        {QDM_JOBINFO_WINJOBID, "29000000"},
        {QDM_JOBINFO_PAPERIDS, "010002000301"},
        {QDM_JOBINFO_JOBSTATUS, "04000000"},
        {QDM_JOBINFO_SHEETS, "0200000005000000"},
        {QDM_JOBINFO_PROGRESS, "0000000064000000"},
        {QDM_JOBINFO_VALUE104, "09000000"},
        {QDM_JOBINFO_WAITFLAGS, "08200000"},
    };
    for (const RecordCase& c : cases) {
        // The buffer is larger than the longest record in the table, which has 8 bytes, so needed
        // must show the size of the record and not that of the buffer.
        unsigned char buffer[64] = {};
        DWORD needed = 0;
        ASSERT_EQ(Get(kFirstJob, c.id, buffer, sizeof(buffer), &needed), 1) << "id " << c.id;
        // Two hex digits stand for one byte. Comparing the sizes first means the contents are
        // compared over the full record.
        ASSERT_EQ(needed * 2, c.hex.size()) << "id " << c.id;
        EXPECT_EQ(CAgentJournal::Hex(buffer, needed), c.hex) << "id " << c.id;
    }

    unsigned char host[34] = {};
    ASSERT_EQ(Get(kFirstJob, QDM_JOBINFO_HOSTINFO, host, sizeof(host)), 1);
    // The script's 3 0x21 0x41 0x42 0x43 arrive as single bytes, followed by a zero.
    EXPECT_EQ(CAgentJournal::Hex(host, 6), "032141424300");
    WORD inkSet[32] = {};
    ASSERT_EQ(Get(kFirstJob, QDM_JOBINFO_INKSET, inkSet, sizeof(inkSet)), 1);
    EXPECT_EQ(inkSet[0], 2);
    // Here the script's numbers arrive as 2-byte values, so 2, 0x11 and 0x22 lie in elements 0, 1
    // and 2.
    EXPECT_EQ(inkSet[2], 0x22);

    const struct {
        DWORD id;
        const wchar_t* text;
    } texts[] = {{QDM_JOBINFO_DOCUMENT, L"Quarterly report.pdf"},
                 {QDM_JOBINFO_PAPERSOURCE, L"Rear tray"},
                 {QDM_JOBINFO_MEDIATYPE, L"Plain paper"},
                 {QDM_JOBINFO_PAPERSIZE, L"A4"}};
    for (const auto& t : texts) {
        // A text record has a fixed size of 65 wide characters, 130 bytes, however short the text
        // is. The 0xCC filler leaves no zero in the buffer, so the comparison depends on the
        // terminator that the agent writes.
        wchar_t text[65];
        memset(text, 0xCC, sizeof(text));
        DWORD needed = 0;
        ASSERT_EQ(Get(kFirstJob, t.id, text, 130, &needed), 1) << "id " << t.id;
        EXPECT_EQ(needed, 130u);
        EXPECT_STREQ(text, t.text);
    }
}

TEST_P(AgentRoadTest, TooSmallBufferReportsTheNeededSize)
{
    unsigned char small[2] = {0xAB, 0xAB};
    DWORD needed = 0;
    // The call fails but still reports the size, so a caller can ask with a small buffer and come
    // back with one of 130 bytes.
    EXPECT_EQ(Get(kFirstJob, QDM_JOBINFO_DOCUMENT, small, sizeof(small), &needed), 0);
    EXPECT_EQ(needed, 130u);
    EXPECT_EQ(small[0], 0xAB) << "nothing written into a buffer that is too small";
    EXPECT_EQ(Get(kFirstJob, QDM_JOBINFO_PROGRESS, small, sizeof(small), &needed), 0);
    EXPECT_EQ(needed, 8u);
    // Unknown job or id: nothing.
    DWORD value = 0;
    EXPECT_EQ(Get(9999, QDM_JOBINFO_JOBSTATUS, &value, sizeof(value)), 0);
    EXPECT_EQ(Get(kFirstJob, 77, &value, sizeof(value)), 0);
}

TEST_P(AgentRoadTest, EnumeratesJobsUntilTheyEnd)
{
    EXPECT_EQ(m_agent->QDMA_Test(m_handle), 1);
    ASSERT_EQ(m_agent->QDMA_GetCurrentJob(m_handle), kFirstJob);
    EXPECT_EQ(m_agent->QDMA_StartProgress(m_handle, kFirstJob), 1);
    // Asking about a job also moves the simulated job on by one step. With 2 steps the first two
    // calls give 1 and the third gives 0, so an extra call here would shift every expectation
    // below.
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kFirstJob), 1);
    EXPECT_EQ(GetProgressCurrent(kFirstJob), 50u) << "half of 2 steps";
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kFirstJob), 1);
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kFirstJob), 0);
    EXPECT_EQ(m_agent->QDMA_EndProgress(m_handle, kFirstJob), 1);

    // The agent moves to its next job once the first has run out. After the second has run out
    // too, QDMA_Test and the current job both give 0.
    ASSERT_EQ(m_agent->QDMA_GetCurrentJob(m_handle), kSecondJob);
    EXPECT_EQ(GetDword(kSecondJob, QDM_JOBINFO_WINJOBID), 42u);
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kSecondJob), 1);
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kSecondJob), 0);
    EXPECT_EQ(m_agent->QDMA_Test(m_handle), 0);
    EXPECT_EQ(m_agent->QDMA_GetCurrentJob(m_handle), 0u);

    // The second job ran to its end without StartProgress or EndProgress, so the journal holds one
    // of each, both from the first job.
    EXPECT_EQ(JournalOf("StartProgress").size(), 1u);
    EXPECT_EQ(JournalOf("EndProgress").size(), 1u);
}

TEST_P(AgentRoadTest, PauseResumeAndDeleteReachTheAgent)
{
    // Command 1 pauses, 2 resumes and 3 deletes. Pausing adds 0x10 to the scripted status 0x4,
    // which gives 0x14, and resuming takes it away again.
    EXPECT_EQ(SetDword(kFirstJob, QDM_JOBINFO_COMMAND, 1), 1);
    EXPECT_EQ(GetDword(kFirstJob, QDM_JOBINFO_JOBSTATUS), 0x14u);
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kFirstJob), 1);
    EXPECT_EQ(GetProgressCurrent(kFirstJob), 0u) << "a paused job does not advance";
    EXPECT_EQ(SetDword(kFirstJob, QDM_JOBINFO_COMMAND, 2), 1);
    EXPECT_EQ(GetDword(kFirstJob, QDM_JOBINFO_JOBSTATUS), 0x4u);
    // Writing the wait flags clears the given bits and does not replace the value: 0x2008 without
    // 0x8 leaves 0x2000.
    EXPECT_EQ(SetDword(kFirstJob, QDM_JOBINFO_WAITFLAGS, 0x8), 1);
    EXPECT_EQ(GetDword(kFirstJob, QDM_JOBINFO_WAITFLAGS), 0x2000u);
    EXPECT_EQ(SetDword(kFirstJob, QDM_JOBINFO_DELREASON, 5), 1);
    EXPECT_EQ(SetDword(kFirstJob, QDM_JOBINFO_COMMAND, 3), 1);
    EXPECT_EQ(m_agent->QDMA_TestJob(m_handle, kFirstJob), 0) << "a deleted job has ended";
    EXPECT_EQ(m_agent->QDMA_GetCurrentJob(m_handle), kSecondJob);

    std::vector<AgentJournalLine> sets = JournalOf("SetJobInfo");
    // The writes must arrive once each and in the order of the calls; the delete reason (202)
    // precedes the delete command (201 with 3). The status and flag reads in between are not
    // SetJobInfo calls and do not show up here.
    const struct {
        unsigned long id;
        const char* hex;
    } expected[] = {{201, "01000000"}, {201, "02000000"}, {203, "08000000"},
                    {202, "05000000"}, {201, "03000000"}};
    ASSERT_EQ(sets.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].job, kFirstJob);
        EXPECT_EQ(sets[i].id, expected[i].id) << i;
        EXPECT_EQ(sets[i].size, 4u) << i;
        EXPECT_EQ(sets[i].hex, expected[i].hex) << i;
    }
}

// Bytes flush against an inaccessible page: reading one past them faults.
class GuardedBytes {
public:
    // Commits two pages, closes the second and puts the data right before the border. With
    // 4096-byte pages and 6 bytes, the data starts at offset 4090 and a read at offset 4096
    // faults. The size must not exceed one page.
    GuardedBytes(const void* data, size_t size)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, m_page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails without a place for the old protection, so the variable is needed
        // although its value is not used.
        DWORD old = 0;
        VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
        m_data = m_base + m_page - size;
        memcpy(m_data, data, size);
    }
    // MEM_RELEASE needs a size of 0 and the address that VirtualAlloc gave, which is why m_base is
    // kept apart from m_data.
    ~GuardedBytes() { VirtualFree(m_base, 0, MEM_RELEASE); }
    unsigned char* Data() const { return m_data; }

private:
    size_t m_page = 0;
    unsigned char* m_base = nullptr;
    unsigned char* m_data = nullptr;
};

TEST_P(AgentRoadTest, SetJobInfoTextsStayWithinTheBuffer)
{
    // A terminated text: its length + 1; an unterminated one: the buffer alone.
    const char terminated[] = "Host\0garbage";
    GuardedBytes open("ABCDEF", 6);
    // All 13 bytes of the array are offered, but the text ends at its first terminator, so 4
    // characters and the terminator go out: 5 bytes.
    EXPECT_EQ(m_agent->QDMA_SetJobInfo(m_handle, kFirstJob, 0, terminated, sizeof(terminated)), 1);
    EXPECT_EQ(m_agent->QDMA_SetJobInfo(m_handle, kFirstJob, 1, open.Data(), 6), 1);
    // A fixed-size id with fewer bytes than it needs is refused, unsent.
    WORD shortValue = 1;
    // The command id takes a 4-byte value and gets 2 bytes. The refusal happens before anything is
    // sent, so the journal below holds two entries and not three.
    EXPECT_EQ(m_agent->QDMA_SetJobInfo(m_handle, kFirstJob, QDM_JOBINFO_COMMAND, &shortValue,
                                       sizeof(shortValue)), 0);

    std::vector<AgentJournalLine> sets = JournalOf("SetJobInfo");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].size, 5u);
    EXPECT_EQ(sets[0].hex, CAgentJournal::Hex("Host", 5));
    if (GetParam() == Road::Library) {
        // The library reads up to a terminator: it gets a terminated copy.
        EXPECT_EQ(sets[1].size, 7u);
        EXPECT_EQ(sets[1].hex, CAgentJournal::Hex("ABCDEF", 7));
    } else {
        // Over RPC the size travels with the bytes, so the six characters need no terminator.
        EXPECT_EQ(sets[1].size, 6u);
        EXPECT_EQ(sets[1].hex, CAgentJournal::Hex("ABCDEF", 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, AgentRoadTest,
                         testing::Values(Road::Library, Road::LocalRpc, Road::NamedPipe), RoadName);

// Over RPC a call without bytes sends the 15 dummy bytes instead.
TEST(AgentRpcTest, CallsWithoutBytesSendTheDummyData)
{
    PrepareAgentFiles();
    // The suffix gives this server an endpoint of its own, apart from the one the road tests use.
    std::wstring service = ServiceName() + L"_dummy";
    CAgentServerProcess server(service, true);
    ASSERT_TRUE(server.IsListening());
    std::wstring lower = CAgentServerProcess::LowerCaseComputerName();
    if (lower.empty())
        GTEST_SKIP() << "the computer name has no letters to change";
    // Emptied once the server is up, because exactly one line for each operation is expected
    // below.
    ClearJournal();
    std::wstring printer = L"\\\\" + lower + L"\\" + kPrinter;
    CTestProgressAgent agent;
    ASSERT_NE(agent.QDMA_Load(kModule, printer.c_str(), 41, service.c_str()), nullptr);
    HANDLE handle = agent.QDMA_Open(printer.c_str(), L"FILE:", 2, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    DWORD needed = 0;
    // A null buffer of size 0 still works as a question for the size: the result is 0, but needed
    // is filled in.
    EXPECT_EQ(agent.QDMA_GetJobInfo(handle, kFirstJob, QDM_JOBINFO_DOCUMENT, nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, 130u);
    // Id 77 without any bytes is passed on and gives 1, unlike the command id, which is refused
    // when its value is too short.
    EXPECT_EQ(agent.QDMA_SetJobInfo(handle, kFirstJob, 77, nullptr, 0), 1);

    // The text has 15 characters and its terminator is not sent, so the size is 15 and not 16.
    const std::string dummy = CAgentJournal::Hex("QDMA_DUMMY_DATA", 15);
    for (const char* op : {"Open", "GetJobInfo", "SetJobInfo"}) {
        std::vector<AgentJournalLine> lines = JournalOf(op);
        ASSERT_EQ(lines.size(), 1u) << op;
        EXPECT_EQ(lines[0].size, 15u) << op;
        EXPECT_EQ(lines[0].hex, dummy) << op;
    }
}

// With the server gone every operation gives 0 and nothing crashes.
TEST(AgentRpcTest, ServerGoneGivesZeroFromEveryOperation)
{
    PrepareAgentFiles();
    std::wstring service = ServiceName() + L"_gone";
    CAgentServerProcess server(service, true);
    ASSERT_TRUE(server.IsListening());
    std::wstring lower = CAgentServerProcess::LowerCaseComputerName();
    if (lower.empty())
        GTEST_SKIP() << "the computer name has no letters to change";
    std::wstring printer = L"\\\\" + lower + L"\\" + kPrinter;
    {
        CTestProgressAgent agent;
        HINSTANCE instance = agent.QDMA_Load(kModule, printer.c_str(), 41, service.c_str());
        ASSERT_NE(instance, nullptr);
        DWORD job = 41;
        HANDLE handle = agent.QDMA_Open(printer.c_str(), L"FILE:", 1, &job, sizeof(job));
        ASSERT_NE(handle, nullptr);
        // Shows that the connection works before the kill, so the zeros below come from the dead
        // server and not from a failed set-up.
        ASSERT_EQ(agent.QDMA_Test(handle), 1);

        server.Kill();

        DWORD value = 0, needed = 0;
        EXPECT_EQ(agent.QDMA_Test(handle), 0);
        EXPECT_EQ(agent.QDMA_GetCurrentJob(handle), 0u);
        EXPECT_EQ(agent.QDMA_TestJob(handle, kFirstJob), 0);
        EXPECT_EQ(agent.QDMA_GetJobInfo(handle, kFirstJob, 101, &value, sizeof(value), &needed), 0);
        EXPECT_EQ(agent.QDMA_SetJobInfo(handle, kFirstJob, 201, &value, sizeof(value)), 0);
        EXPECT_EQ(agent.QDMA_StartProgress(handle, kFirstJob), 0);
        EXPECT_EQ(agent.QDMA_EndProgress(handle, kFirstJob), 0);
        EXPECT_EQ(agent.QDMA_Open(printer.c_str(), L"FILE:", 1, &job, sizeof(job)), nullptr);
        EXPECT_EQ(agent.QDMA_Close(handle), 0);
        EXPECT_EQ(agent.QDMA_Free(instance), FALSE);
        // The calls above only returned 0 or null. The exception code kept by the guard shows that
        // the failures were raised and caught on the way.
        EXPECT_NE(CAgentCallGuard::GetLastExceptionCode(), 0u) << "the RPC run time raised";
        // The destructor closes and frees again against the dead server.
    }
    // A new load against the dead endpoint fails without falling back.
    CTestProgressAgent again;
    EXPECT_EQ(again.QDMA_Load(kModule, printer.c_str(), 41, service.c_str()), nullptr);
    EXPECT_EQ(again.GetMode(), CProgressAgent::ModeRpc);
}

TEST(AgentLoadTest, ChoiceOfRoadAndLoadFailures)
{
    PrepareAgentFiles();
    {
        // The start job is not despooled on the server: the library.
        CTestProgressAgent agent;
        agent.emfAnswer = false;
        // The name has the form that leads to local RPC in the road tests. The false answer sends
        // it to the library instead, and the count of 1 shows that the question was asked.
        EXPECT_NE(agent.QDMA_Load(kModule, L"\\\\.\\JOV Sim Printer", 41, nullptr), nullptr);
        EXPECT_EQ(agent.GetMode(), CProgressAgent::ModeLocal);
        EXPECT_EQ(agent.emfQueries, 1);
    }
    {
        // A "\\server" without a queue part is no server printer.
        CTestProgressAgent agent;
        EXPECT_NE(agent.QDMA_Load(kModule, L"\\\\lonely", 41, nullptr), nullptr);
        EXPECT_EQ(agent.GetMode(), CProgressAgent::ModeLocal);
        EXPECT_EQ(agent.emfQueries, 0);
    }
    {
        // A server name too long for its buffer: nothing loaded.
        CTestProgressAgent agent;
        std::wstring printer = L"\\\\" + std::wstring(300, L'S') + L"\\queue";
        EXPECT_EQ(agent.QDMA_Load(kModule, printer.c_str(), 41, nullptr), nullptr);
        // The failure comes before a road is chosen, so the mode stays ModeNone. A missing
        // library, further down, fails later and leaves ModeLocal.
        EXPECT_EQ(agent.GetMode(), CProgressAgent::ModeNone);
    }
    {
        // A service name that makes the endpoint too long: nothing loaded.
        CTestProgressAgent agent;
        std::wstring service(300, L'x');
        EXPECT_EQ(agent.QDMA_Load(kModule, L"\\\\.\\q", 41, service.c_str()), nullptr);
    }
    {
        // The exact computer name is this computer: local RPC; the default
        // service names the pipe only for other servers.
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
        // GetComputerNameW takes the size in characters, with room for the terminator, and changes
        // it to the length of the name.
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        ASSERT_TRUE(GetComputerNameW(name, &size));
        CTestProgressAgent agent;
        // Just the binding matters in this case, so the result of the load is not checked.
        agent.QDMA_Load(kModule, (L"\\\\" + std::wstring(name) + L"\\q").c_str(), 41, nullptr);
        EXPECT_EQ(std::wstring(agent.GetStringBinding()), L"ncalrpc:");
    }
    {
        CTestProgressAgent agent;
        EXPECT_EQ(agent.QDMA_Load(L"no_such_agent.dll", kPrinter, 41, nullptr), nullptr);
        EXPECT_EQ(agent.GetMode(), CProgressAgent::ModeLocal);
    }
}

// The running program's file as a test gives it.
class CProgramPathAgent : public CTestProgressAgent {
public:
    // Keeps the pointer and not a copy, so the path must outlive the agent. Null stands for the
    // program's real path.
    explicit CProgramPathAgent(const wchar_t* path) : m_path(path) {}

protected:
    // Answers as GetModuleFileNameW does: the length without the terminator when the path fits,
    // and the buffer size when the path and its terminator do not.
    DWORD ProgramFileName(wchar_t* path, DWORD chars) override
    {
        if (!m_path)
            return CProgressAgent::ProgramFileName(path, chars);
        const size_t n = wcslen(m_path);
        if (n + 1 > chars)
            return chars;
        wmemcpy(path, m_path, n + 1);
        return static_cast<DWORD>(n);
    }

private:
    const wchar_t* m_path;
};

// The agent's library is loaded by its full path beside the program only:
// without a folder for the program, a bare or relative name would be looked
// for along the search path (which holds this program's folder, where the
// library lies), so nothing is loaded.
TEST(AgentLoadTest, LibraryOnlyByItsFullPath)
{
    PrepareAgentFiles();
    const struct {
        const char* what;
        const wchar_t* program; // null: the real one
        bool loaded;
    } cases[] = {
        {"program path unknown", L"", false},
        {"program without a folder", L"test_progressagent.exe", false},
        {"program in a relative folder", L"bin\\test_progressagent.exe", false},
        {"the real program path", nullptr, true},
    };
    for (const auto& c : cases) {
        // Adds the row's description to any failure message, since all rows share the same lines.
        SCOPED_TRACE(c.what);
        CProgramPathAgent agent(c.program);
        HINSTANCE instance = agent.QDMA_Load(kModule, kPrinter, 41, nullptr);
        EXPECT_EQ(c.loaded, instance != nullptr);
        if (instance)
            agent.QDMA_Free(instance);
    }
}

// The implicit binding is cleared only under its lock: a binding freed
// while another worker binds and loads waits for it.
TEST(AgentRpcTest, FreeWaitsForTheImplicitBindingLock)
{
    CRpcBinding binding;
    {
        // Binding sets the implicit handle, so it happens under the lock. The block ends before
        // Free is called, because Free takes the same lock.
        CImplicitBindingLock lock;
        ASSERT_TRUE(binding.Bind(nullptr, nullptr));
    }
    ASSERT_NE(nullptr, binding.GetHandle());
    std::atomic<bool> freed{false};
    // Declared outside the block below, so that the thread can be joined after the lock is
    // released.
    std::thread worker;
    {
        CImplicitBindingLock lock;
        worker = std::thread([&] {
            binding.Free();
            freed = true;
        });
        // Gives the worker time to reach Free. If Free did not wait for the lock, the flag would
        // normally be set well within these 300 ms.
        Sleep(300);
        EXPECT_FALSE(freed.load()) << "freed while another worker held the implicit binding";
    }
    // The join must come after the block that holds the lock. Inside it, this thread would wait
    // for the worker while the worker waits for the lock.
    worker.join();
    EXPECT_TRUE(freed.load());
    EXPECT_EQ(nullptr, binding.GetHandle());
}

TEST(AgentLoadTest, NothingLoadedOrMissingEntriesGiveZero)
{
    PrepareAgentFiles();
    DWORD value = 0, needed = 0;
    CProgressAgent none;
    // A value other than null, so the zeros below come from the missing load and not from a check
    // for a null handle.
    HANDLE anyHandle = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(none.QDMA_Open(kPrinter, L"FILE:", 1, &value, 4), nullptr);
    EXPECT_EQ(none.QDMA_Test(anyHandle), 0);
    EXPECT_EQ(none.QDMA_GetCurrentJob(anyHandle), 0u);
    EXPECT_EQ(none.QDMA_GetJobInfo(anyHandle, 1, 101, &value, 4, &needed), 0);
    EXPECT_EQ(none.QDMA_Free(nullptr), FALSE);

    // A module beside the program without the agent's entries answers 0.
    CProgressAgent foreign;
    // Loading succeeds here although the module lacks the entries, so a result other than null
    // does not prove that the agent can be used. The calls that follow show it.
    ASSERT_NE(foreign.QDMA_Load(L"jovsim_agentsrv.exe", kPrinter, 0, nullptr), nullptr);
    EXPECT_EQ(foreign.QDMA_Open(kPrinter, L"FILE:", 1, &value, 4), nullptr);
    EXPECT_EQ(foreign.QDMA_StartProgress(anyHandle, 1), 0);
}

TEST(AgentLibraryTest, OpenRefusesMissingNamesAndOtherPrinters)
{
    PrepareAgentFiles();
    CProgressAgent agent;
    HINSTANCE instance = agent.QDMA_Load(kModule, kPrinter, 41, nullptr);
    ASSERT_NE(instance, nullptr);
    DWORD job = 41;
    EXPECT_EQ(agent.QDMA_Open(nullptr, L"FILE:", 1, &job, 4), nullptr);
    EXPECT_EQ(agent.QDMA_Open(kPrinter, nullptr, 1, &job, 4), nullptr);
    EXPECT_EQ(agent.QDMA_Open(L"Another Printer", L"FILE:", 1, &job, 4), nullptr);
    // A handle the agent never gave out is refused, not followed.
    EXPECT_EQ(agent.QDMA_Test(reinterpret_cast<HANDLE>(0x1234)), 0);

    // The in-process journal of the library sees the same calls.
    auto count = reinterpret_cast<JovSimAgentJournalCountFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(instance, "JovSimAgentJournalCount")));
    // The cast goes through void (*)() because GCC's warning about casts between function types
    // accepts that type as a middle step.
    auto entry = reinterpret_cast<JovSimAgentJournalEntryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(instance, "JovSimAgentJournalEntry")));
    ASSERT_TRUE(count && entry);
    JovSimAgentCall last = {};
    // Entries are numbered from 0, so count() - 1 is the latest one and count() itself is refused.
    ASSERT_TRUE(entry(count() - 1, &last));
    // The latest entry is an Open, so the QDMA_Test with the unknown handle left none. Its id of 1
    // is the third argument of QDMA_Open.
    EXPECT_STREQ(last.op, L"Open");
    EXPECT_EQ(last.id, 1u);
    EXPECT_FALSE(entry(count(), &last));
    EXPECT_EQ(agent.QDMA_Free(instance), TRUE);
}

// Faults inside a guarded call become the fall-back, also nested ones,
// and the guard keeps working afterwards.
TEST(AgentCallGuardTest, FaultsBecomeTheFallback)
{
    auto fault = [](void*) -> LONG_PTR {
        // Windows keeps the lowest addresses unmapped, so reading at 8 is an access violation. The
        // volatile qualifiers stop the compiler from working out the address or dropping the read.
        static volatile ULONG_PTR address = 8;
        return *reinterpret_cast<volatile int*>(address);
    };
    auto raise = [](void*) -> LONG_PTR {
        // Flags of 0 make the exception continuable. If the guard resumed the call instead of
        // leaving it, the 5 below would come back and not the fall-back.
        RaiseException(0x000006BA, 0, 0, nullptr); // RPC_S_SERVER_UNAVAILABLE
        return 5;
    };
    // The inner call faults and gives its fall-back of 40, and the outer call adds 2. A result of
    // 42 means the outer guard never stepped in; otherwise it would be 0.
    auto nested = [](void* inner) -> LONG_PTR {
        LONG_PTR r = CAgentCallGuard::Run(reinterpret_cast<CAgentCallGuard::CallFunction>(inner),
                                          nullptr, 40);
        return r + 2;
    };
    auto plain = [](void*) -> LONG_PTR { return 7; };

    EXPECT_EQ(CAgentCallGuard::Run(fault, nullptr, -1), -1);
    EXPECT_EQ(CAgentCallGuard::GetLastExceptionCode(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(CAgentCallGuard::Run(raise, nullptr, 0), 0);
    EXPECT_EQ(CAgentCallGuard::GetLastExceptionCode(), 0x6BAu);
    // Storing the lambda here turns it into a plain function pointer, which can then be cast to
    // void* and handed to the nested call.
    CAgentCallGuard::CallFunction inner = raise;
    EXPECT_EQ(CAgentCallGuard::Run(nested, reinterpret_cast<void*>(inner), 0), 42)
        << "the inner guard catches, the outer call goes on";
    EXPECT_EQ(CAgentCallGuard::Run(plain, nullptr, 0), 7);
    // A C++ exception is not the guard's business: it reaches its own handler.
    bool caught = false;
    try {
        CAgentCallGuard::Run([](void*) -> LONG_PTR { throw 3; }, nullptr, 0);
    } catch (int) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    // Runs the fault once more after a C++ exception has passed through the guard, to show that
    // leaving it that way does not stop it from catching. The new fall-back of -2 rules out a
    // result left over from the first run.
    EXPECT_EQ(CAgentCallGuard::Run(fault, nullptr, -2), -2);
}

} // namespace
