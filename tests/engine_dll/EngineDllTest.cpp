// The engine libraries loaded by path, as a host loads them: the exports of
// the shipped libraries and of their test builds, the library-use lock
// across threads and processes, and a status reply read from the simulated
// printer through the engine's binding (the last two through the test
// builds' hooks).
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include "ChildTest.h"
#include "EngineLibrary.h"
#include "GuardPage.h"
#include "SimFixture.h"
#include "SimPrinterFiles.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef int (*TryLockProc)(DWORD);
typedef int (*UnlockProc)(DWORD);
typedef int (*ReadStatusProc)(const wchar_t*, int, const wchar_t*, unsigned char*, int*, DWORD*);

const wchar_t kChildSwitch[] = L"JOVTEST_ENGINE_DLL_CHILD";

std::wstring BinFile(const wchar_t* name) { return CSimFixture::BinFile(name); }
std::wstring TestLibFile(const wchar_t* name) { return CSimFixture::TestLibFile(name); }

// An engine build: a test build (testlib\ beside the bin folder) or a
// shipped one (bin\).
class EngineLibrary : public CEngineLibrary {
public:
    explicit EngineLibrary(const wchar_t* name = L"jovmon_test.dll", bool testBuild = true)
        : CEngineLibrary(testBuild ? TestLibFile(name) : BinFile(name))
    {
    }
};

const char* const kShippedExports[] = {
    "PrMonitoringStart", "PrGetChannel", "PrCheckModelID", "PrGetTimerValue", "PrGetStatus", "PrMonitoringEnd",
    "PrReleasePrinterStatus", "PrGetPrinterStatus", "PrGetPrinterStatus2", "PrGetGoKavriUrl", "PrSetRegDefaultValue",
    "PrGetInkName", "PrGetJovSpec", "PrGetStaticInkInfo", "PrGetJovMonitorTimer", "PrGetInkStatus", "PrGetInkStatusEx",
    "PrCheckGenuineCartridgeA", "PrCheckGenuineCartridgeW", "PrDisplaySpoolJob", "PrReleaseRegistry",
    "PrStartPreference", "PrStartView", "PrDocumentProperties", "PrIconInstall", "PrNuviraPopUp", "PrPackagePopUp",
    "PrEntryIconDlg", "PrNuviSameDrvs"};
const char* const kTestHooks[] = {"JovTestTryLockZxApiUse", "JovTestUnlockZxApiUse", "JovTestReadStatus",
                                  "JovTestHoldZxApi",       "JovTestGetPrinterInfo", "JovTestSetTrace",
                                  "JovTestSetStatusQueryLimits", "JovTestSetCallLimit", "JovTestBusyCallThreads",
                                  "JovTestAgentGuardRaise"};

TEST(EngineDll, BothFamiliesExportThePrNamesAndOnlyTheTestBuildsTheHooks)
{
    static_assert(sizeof kShippedExports / sizeof kShippedExports[0] == 29, "the engine's exports");
    const struct {
        const wchar_t* name;
        bool testBuild;
    } libraries[] = {{L"jovmon.dll", false}, {L"jovmon_alt.dll", false},
                     {L"jovmon_test.dll", true}, {L"jovmon_alt_test.dll", true}};
    for (const auto& library : libraries) {
        EngineLibrary engine(library.name, library.testBuild);
        ASSERT_NE(nullptr, engine.Module()) << "load failed: " << GetLastError();
        for (const char* entry : kShippedExports)
            EXPECT_NE(nullptr, engine.Proc<void*>(entry)) << entry;
        for (const char* entry : kTestHooks)
            EXPECT_EQ(library.testBuild, engine.Proc<void*>(entry) != nullptr) << entry;
    }
}

// Runs this program again as a child that runs one child test (mode tells
// it what to do) and exits with what it got.
DWORD RunChild(const wchar_t* mode, const wchar_t* test)
{
    return RunChildTest(kChildSwitch, mode, std::wstring(L"EngineDllChild.") + test, 120000);
}

DWORD RunLockChild() { return RunChild(L"lock", L"TriesTheLock"); }

std::wstring ChildMode() { return ChildTestValue(kChildSwitch); }

TEST(EngineDllChild, TriesTheLock)
{
    if (ChildMode() != L"lock")
        GTEST_SKIP() << "runs only as the child of the lock test";
    EngineLibrary engine;
    auto tryLock = engine.Proc<TryLockProc>("JovTestTryLockZxApiUse");
    auto unlock = engine.Proc<UnlockProc>("JovTestUnlockZxApiUse");
    int got = tryLock ? tryLock(GetCurrentThreadId()) : 99;
    if (got == 1)
        unlock(GetCurrentThreadId());
    fflush(stdout);
    ExitProcess(static_cast<UINT>(100 + got)); // 100: held elsewhere, 101: taken
}

TEST(EngineDll, LibraryUseLockExcludesOtherThreadsAndProcessesWithoutWaiting)
{
    EngineLibrary engine;
    auto tryLock = engine.Proc<TryLockProc>("JovTestTryLockZxApiUse");
    auto unlock = engine.Proc<UnlockProc>("JovTestUnlockZxApiUse");
    ASSERT_TRUE(tryLock && unlock);
    const DWORD me = GetCurrentThreadId();

    ASSERT_EQ(1, tryLock(me));
    EXPECT_EQ(0, tryLock(me)); // not re-entrant

    int other = -1;
    DWORD started = GetTickCount();
    std::thread([&]() { other = tryLock(GetCurrentThreadId()); }).join();
    EXPECT_EQ(0, other);
    EXPECT_LT(GetTickCount() - started, 2000u);
    EXPECT_EQ(100u, RunLockChild());

    unlock(me + 1); // another owner releases nothing
    EXPECT_EQ(100u, RunLockChild());

    unlock(me);
    std::thread([&]() {
        other = tryLock(GetCurrentThreadId());
        if (other == 1)
            unlock(GetCurrentThreadId());
    }).join();
    EXPECT_EQ(1, other);
    EXPECT_EQ(101u, RunLockChild());
    ASSERT_EQ(1, tryLock(me));
    unlock(me);
}

TEST(EngineDllChild, HoldsTheLibraryAndEnds)
{
    std::wstring mode = ChildMode();
    if (mode != L"hold-exit" && mode != L"hold-free")
        GTEST_SKIP() << "runs only as the child of the process-end test";
    // Loaded without an owner: "hold-exit" ends the process with it loaded.
    HMODULE engine = LoadLibraryW(TestLibFile(L"jovmon_test.dll").c_str());
    typedef int (*HoldProc)(const wchar_t*);
    auto hold = CEngineLibrary::ProcOf<HoldProc>(engine, "JovTestHoldZxApi");
    int got = hold ? hold(BinFile(L"zxapi.dll").c_str()) : 99;
    if (mode == L"hold-free" && engine)
        FreeLibrary(engine);
    fflush(stdout);
    ExitProcess(static_cast<UINT>(100 + got)); // 101: bound
}

const char kPrinters[] = R"(
[printer]
name = JOV Sim Printer
port = USB001
deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;
channel = 0x10010003 0x0003
channel = 0x10000005 0x0004

[state]
reads = forever
status = 4
ink = black 80
ink = cyan 65

[printer]
name = Crash Printer
deviceid = MFG:KAVRI;MDL:JOVSIM100;
channel = 0x10000005 0x0004
crash = ZXGetStatus

[state]
reads = forever

[printer]
name = Command Only
deviceid = MFG:KAVRI;MDL:JOVSIM100;
channel = 0x10010003 0x0003

[state]
reads = forever
)";

TEST(EngineDll, BindsTheSimulatedPrinterAndReadsAStatusReply)
{
    CSimPrinterFiles printers(kPrinters);
    EngineLibrary engine;
    auto readStatus = engine.Proc<ReadStatusProc>("JovTestReadStatus");
    ASSERT_NE(nullptr, readStatus);
    const std::wstring zxapi = BinFile(L"zxapi.dll");

    unsigned char reply[1024] = {};
    int size = sizeof(reply);
    DWORD channel = 0;
    int got = readStatus(zxapi.c_str(), 1, L"JOV Sim Printer", reply, &size, &channel);
    ASSERT_GT(got, 12);
    EXPECT_EQ(got, size);
    EXPECT_EQ(0x10000005u, channel);
    EXPECT_EQ(0, memcmp(reply, "@BDC ST2\r\n", 10));

    // By port name, and with a buffer too small (the size is written back).
    int small = 4;
    EXPECT_EQ(-57, readStatus(zxapi.c_str(), 0, L"USB001", reply, &small, &channel));
    EXPECT_EQ(got, small);

    struct Case {
        const wchar_t* name;
        int expected;
    } cases[] = {
        {L"Crash Printer", -99},   // the library faults inside the status read
        {L"Command Only", -61},    // no channel with the status bit
        {L"Nobody", -61},          // unknown to the library
        {L"", -50},
    };
    for (const Case& c : cases) {
        int bytes = sizeof(reply);
        EXPECT_EQ(c.expected, readStatus(zxapi.c_str(), 1, c.name, reply, &bytes, &channel)) << c.name;
    }
    // The host goes on using the engine after the fault.
    size = sizeof(reply);
    EXPECT_GT(readStatus(zxapi.c_str(), 1, L"JOV Sim Printer", reply, &size, &channel), 12);
    // A relative library name is never loaded.
    size = sizeof(reply);
    EXPECT_EQ(-60, readStatus(L"zxapi.dll", 1, L"JOV Sim Printer", reply, &size, &channel));
}

// The status reads run on helper threads that are kept for later reads;
// once the last user of the communication library is gone they are gone
// too, so a host that lets go of the engine really unloads it and loads a
// fresh one next time.
TEST(EngineDll, HostThatLetsGoAfterItsReadsUnloadsTheEngine)
{
    CSimPrinterFiles printers(kPrinters);
    const std::wstring path = TestLibFile(L"jovmon_test.dll");
    const std::wstring zxapi = BinFile(L"zxapi.dll");
    for (int round = 0; round < 2; ++round) {
        {
            EngineLibrary engine;
            auto readStatus = engine.Proc<ReadStatusProc>("JovTestReadStatus");
            ASSERT_NE(nullptr, readStatus);
            for (int i = 0; i < 3; ++i) {
                unsigned char reply[1024] = {};
                int size = sizeof(reply);
                DWORD channel = 0;
                EXPECT_GT(readStatus(zxapi.c_str(), 1, L"JOV Sim Printer", reply, &size, &channel), 12);
            }
        }
        EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str())) << round;
        EXPECT_EQ(nullptr, GetModuleHandleW(zxapi.c_str())) << round;
    }
}

// The library's entry function calls into no other library: a host that
// ends, or that unloads the engine while a monitoring still holds the
// communication library, gets no call of ZXRelease from it.
TEST(EngineDll, NeitherProcessEndNorUnloadingCallsTheLibrary)
{
    struct Case {
        const wchar_t* mode;
        int releases;
    } cases[] = {
        {L"hold-exit", 0}, // the process ends with the engine loaded
        {L"hold-free", 0}, // the host unloads the engine first
    };
    for (const Case& c : cases) {
        CSimPrinterFiles printers(kPrinters);
        EXPECT_EQ(101u, RunChild(c.mode, L"HoldsTheLibraryAndEnds")) << c.mode;
        EXPECT_EQ(1, printers.Count("ZXInitialize")) << c.mode;
        EXPECT_EQ(c.releases, printers.Count("ZXRelease")) << c.mode;
    }
}

// A host that loads and unloads the engine many times, each time with a
// host pointer that faults inside an export (and the gauge-control library
// as often, and a test build of the engine a few dozen times, each running
// a session with the progress agent's library as a meter's worker does, its
// calls passing the thread's gate), then unloads an engine whose
// progress-agent guard took an exception: the engine leaves no thread-local
// slot taken (Wine has about a thousand per process), no handle of its own
// open and no exception
// handler behind, so the host's own exceptions still reach its own handlers.
// The free slots and the open handles are counted every 50 cycles, so a
// library that keeps one of either per load is caught at the first count,
// however slow the machine; the cycles go on long enough for a leak at one
// load in 200 to show too. (Counting costs some thousand calls of the Wine
// server each time, which a loaded machine makes slow.)
const int kUnloadCycles = 200;
const int kGaugeCycles = 200;
const int kAgentCycles = 40;
const int kCountEvery = 50;
const DWORD kCustomException = 0xE0004A56; // raised and handled by the host itself
// Far past what the cycles take on any machine of this kind (some 80 ms a
// cycle on a slow one), and short of the test program's own limit.
const DWORD kUnloadChildLimitMs = 200000;

enum UnloadChildResult : DWORD {
    kUnloadOk = 100,
    kNotLoaded = 200000,     // + the cycle
    kNotMinus99 = 300000,    // + the cycle
    kStillLoaded = 400000,   // + the cycle
    kSlotsTaken = 500000,    // + the cycle by which a slot was left taken
    kHandlesLeft = 700000,   // + the cycle by which a handle was left open
    kAgentRoadFailed = 800000, // + the cycle
    kGaugeOffset = 50000,    // added to the cycle for the gauge-control library's cycles
    kAgentOffset = 60000,    // added to the cycle for the test build's agent sessions
    kAgentGuardNotTaken = 600,
    kCxxNotCaught = 601,
    kRaiseNotHandled = 602,
    kFilterNotCalled = 603,
};

// The free thread-local slots of the process: all are taken, counted and
// given back (only this thread runs while they are counted).
DWORD FreeTlsSlots()
{
    std::vector<DWORD> taken;
    taken.reserve(2048);
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        taken.push_back(slot);
    for (DWORD slot : taken)
        TlsFree(slot);
    return static_cast<DWORD>(taken.size());
}

// The open handles of the process, by their kind ("Event", "Key", ...).
// Wine's GetProcessHandleCount always gives 0, so the handle values are
// tried one by one; Wine hands out the lowest free value, so the handles
// of this small process lie well below the bound.
typedef std::map<std::wstring, DWORD> HandleKinds;

HandleKinds OpenHandles()
{
    HandleKinds kinds;
    DWORD flags = 0;
    for (ULONG_PTR value = 4; value < 4 * 2048; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (!GetHandleInformation(handle, &flags))
            continue;
        alignas(8) BYTE info[1024];
        ULONG length = 0;
        std::wstring kind = L"?";
        if (NtQueryObject(handle, ObjectTypeInformation, info, sizeof info, &length) >= 0) {
            const UNICODE_STRING& name = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(info)->TypeName;
            kind.assign(name.Buffer, name.Length / sizeof(wchar_t));
        }
        ++kinds[kind];
    }
    return kinds;
}

// What the threads library linked into the engine keeps at each load and
// never gives back: its record of the loading thread (a handle of the
// thread and an event) at every load, and a lock that it makes on the fault
// path (two semaphores) at a load that takes that path. Nothing of the
// engine's own code can free them; every other handle must be given back.
const struct {
    const wchar_t* kind;
    DWORD perLoad;
    DWORD perFaultLoad;
} kRunTimeHandles[] = {{L"Thread", 1, 0}, {L"Event", 1, 0}, {L"Semaphore", 0, 2}};

// What the loads and unloads left behind, against the counts taken first.
class CLeftBehind {
public:
    CLeftBehind() : m_freeSlots(FreeTlsSlots()), m_handles(OpenHandles()) {}
    // 0, or the failure code for the cycle (what is left goes to the output);
    // engineLoads: the engine's loads since the first counts, faultLoads:
    // those of them that took the fault path.
    DWORD After(DWORD cycle, DWORD engineLoads, DWORD faultLoads) const
    {
        const DWORD freeSlots = FreeTlsSlots();
        if (freeSlots != m_freeSlots) {
            std::printf("cycle %lu: %lu thread-local slots free, were %lu\n", static_cast<unsigned long>(cycle),
                        static_cast<unsigned long>(freeSlots), static_cast<unsigned long>(m_freeSlots));
            return kSlotsTaken + cycle;
        }
        bool left = false;
        for (const auto& now : OpenHandles()) {
            auto before = m_handles.find(now.first);
            DWORD allowed = before == m_handles.end() ? 0 : before->second;
            for (const auto& kept : kRunTimeHandles)
                if (now.first == kept.kind)
                    allowed += kept.perLoad * engineLoads + kept.perFaultLoad * faultLoads;
            if (now.second > allowed) {
                std::printf("cycle %lu: %lu handles of kind %ls open, at most %lu allowed\n",
                            static_cast<unsigned long>(cycle), static_cast<unsigned long>(now.second),
                            now.first.c_str(), static_cast<unsigned long>(allowed));
                left = true;
            }
        }
        return left ? kHandlesLeft + cycle : 0;
    }

private:
    DWORD m_freeSlots;
    HandleKinds m_handles;
};

LONG g_ownHandlerCalls = 0;

LONG CALLBACK OwnHandler(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != kCustomException)
        return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&g_ownHandlerCalls);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI OwnFilter(EXCEPTION_POINTERS* info)
{
    return OwnHandler(info) == EXCEPTION_CONTINUE_EXECUTION ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

// Loads every library that the module imports once more, for the rest of
// the process: the cycles then load and unload the engine itself, not the
// system libraries it needs.
void KeepImportsLoaded(HMODULE module)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return;
    for (const IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name; ++d)
        LoadLibraryA(reinterpret_cast<const char*>(base + d->Name));
}

// A slot or a handle kept as a leaking library would keep it: taken after
// another one that is given back, so that the lowest free one stays the
// same.
void LeakSlot()
{
    const DWORD first = TlsAlloc();
    TlsAlloc();
    TlsFree(first);
}

void LeakHandle()
{
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(first);
}

// leakSlots and leakHandles make the host itself keep a slot or a handle
// at each engine cycle, and leakSessionSemaphore a semaphore at each agent
// session, as a leaking engine would: the check must catch it
// at the first count.
DWORD UnloadCycles(bool leakSlots, bool leakHandles, bool leakSessionSemaphore)
{
    typedef int (*TimerProc)(const wchar_t*, int*, int*);
    typedef LONG_PTR (*AgentGuardProc)(DWORD, LONG_PTR);
    const std::wstring shipped = BinFile(L"jovmon.dll");
    CGuardPage page(nullptr, 0);
    const wchar_t* unreadable = reinterpret_cast<const wchar_t*>(page.GuardStart());
    // The first cycle loads the system libraries that the engine needs (and
    // keeps them): the slots and handles are counted from after it.
    std::unique_ptr<CLeftBehind> start;
    // A host that leaks in the agent sessions goes to them after the
    // first cycles.
    const int engineCycles = leakSessionSemaphore ? 1 : kUnloadCycles;
    const int gaugeCycles = leakSessionSemaphore ? 0 : kGaugeCycles;
    for (int cycle = 0; cycle <= engineCycles; ++cycle) {
        if (cycle == 1)
            start.reset(new CLeftBehind());
        HMODULE engine = LoadLibraryW(shipped.c_str());
        if (cycle == 0 && engine)
            KeepImportsLoaded(engine);
        auto timer = CEngineLibrary::ProcOf<TimerProc>(engine, "PrGetJovMonitorTimer");
        if (!timer)
            return kNotLoaded + cycle;
        int network = 0, seconds = 0;
        const int result = timer(unreadable, &network, &seconds);
        FreeLibrary(engine);
        if (result != -99)
            return kNotMinus99 + cycle;
        if (GetModuleHandleW(shipped.c_str()))
            return kStillLoaded + cycle;
        if (cycle > 0 && leakSlots)
            LeakSlot();
        if (cycle > 0 && leakHandles)
            LeakHandle();
        if (cycle % kCountEvery == 0 && start)
            if (const DWORD left = start->After(cycle, cycle, cycle))
                return left;
        if (cycle % 50 == 0) {
            std::printf("engine cycle %d of %d\n", cycle, kUnloadCycles);
            fflush(stdout);
        }
    }
    // The gauge-control library too (it registers its window classes at
    // each load).
    const std::wstring gauges = BinFile(L"gaugectl64.dll");
    for (int cycle = 1; cycle <= gaugeCycles; ++cycle) {
        HMODULE library = LoadLibraryW(gauges.c_str());
        if (!library)
            return kNotLoaded + kGaugeOffset + cycle;
        FreeLibrary(library);
        if (GetModuleHandleW(gauges.c_str()))
            return kStillLoaded + kGaugeOffset + cycle;
        if (cycle % kCountEvery == 0)
            if (const DWORD left = start->After(kGaugeOffset + cycle, kUnloadCycles, kUnloadCycles))
                return left;
    }
    std::printf("gauge-control cycles done\n");
    fflush(stdout);
    // The agent's library (a stand-in, with a run time of its own) stays
    // loaded meanwhile, and the first session is not counted: what is
    // counted is the engine's.
    const HMODULE agentLibrary = LoadLibraryW(BinFile(L"qdipgi10.dll").c_str());
    if (!agentLibrary)
        return kAgentRoadFailed;
    const std::wstring testBuild = TestLibFile(L"jovmon_test.dll");
    std::unique_ptr<CLeftBehind> agentStart;
    for (int cycle = 1; cycle <= kAgentCycles; ++cycle) {
        if (cycle == 2)
            agentStart.reset(new CLeftBehind());
        HMODULE engine = LoadLibraryW(testBuild.c_str());
        auto session = CEngineLibrary::ProcOf<int (*)()>(engine, "JovTestAgentSession");
        if (!session)
            return kNotLoaded + kAgentOffset + cycle;
        const int entered = session();
        FreeLibrary(engine);
        if (entered <= 0)
            return kAgentRoadFailed + kAgentOffset + cycle;
        if (GetModuleHandleW(testBuild.c_str()))
            return kStillLoaded + kAgentOffset + cycle;
        if (cycle > 1 && leakSessionSemaphore)
            CreateSemaphoreW(nullptr, 0, 1, nullptr);
    }
    // The sessions take no fault path.
    if (const DWORD left = agentStart->After(kAgentOffset + kAgentCycles, kAgentCycles - 1, 0))
        return left;
    FreeLibrary(agentLibrary);
    std::printf("agent sessions done\n");
    fflush(stdout);

    {
        EngineLibrary engine;
        auto raise = engine.Proc<AgentGuardProc>("JovTestAgentGuardRaise");
        if (!raise || raise(0x000006BA, -7) != -7) // RPC_S_SERVER_UNAVAILABLE
            return kAgentGuardNotTaken;
    }
    if (GetModuleHandleW(TestLibFile(L"jovmon_test.dll").c_str()))
        return kStillLoaded;

    bool caught = false;
    try {
        throw std::runtime_error("the host's own");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    if (!caught)
        return kCxxNotCaught;
    // Added last, so that a handler left behind by the engine would be called first.
    PVOID own = AddVectoredExceptionHandler(0, &OwnHandler);
    RaiseException(kCustomException, 0, 0, nullptr);
    RemoveVectoredExceptionHandler(own);
    if (g_ownHandlerCalls != 1)
        return kRaiseNotHandled;
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(&OwnFilter);
    RaiseException(kCustomException, 0, 0, nullptr);
    SetUnhandledExceptionFilter(previous);
    if (g_ownHandlerCalls != 2)
        return kFilterNotCalled;
    return kUnloadOk;
}

TEST(EngineDllChild, LoadsAndUnloadsTheEngine)
{
    const std::wstring mode = ChildMode();
    if (mode != L"unload" && mode != L"unload-leak-slot" && mode != L"unload-leak-handle" &&
        mode != L"unload-leak-semaphore")
        GTEST_SKIP() << "runs only as the child of the unload test";
    const DWORD result =
        UnloadCycles(mode == L"unload-leak-slot", mode == L"unload-leak-handle", mode == L"unload-leak-semaphore");
    fflush(stdout);
    ExitProcess(static_cast<UINT>(result));
}

TEST(EngineDll, UnloadingLeavesNoSlotOrHandlerBehind)
{
    const char* const codes =
        "200000+n: no engine at cycle n, 300000+n: not -99, 400000+n: not unloaded, 500000+n: a slot left taken "
        "by cycle n, 700000+n: a handle left open by cycle n (n from 50000 on: the gauge-control library's "
        "cycle n-50000, from 60000 on: the test build's agent session n-60000), 800000+n: the agent's session failed at cycle n, 600: the agent guard did not take its exception, 601-603: the host's own exception did "
        "not reach its handler, 1001: the child was still running after its limit (the last cycle it reached is "
        "in the output above)";
    // The check itself: a host that keeps one slot, or one handle, at each
    // load is caught at the first count.
    EXPECT_EQ(static_cast<DWORD>(kSlotsTaken + kCountEvery),
              RunChildTest(kChildSwitch, L"unload-leak-slot", L"EngineDllChild.LoadsAndUnloadsTheEngine",
                           kUnloadChildLimitMs))
        << codes;
    EXPECT_EQ(static_cast<DWORD>(kHandlesLeft + kCountEvery),
              RunChildTest(kChildSwitch, L"unload-leak-handle", L"EngineDllChild.LoadsAndUnloadsTheEngine",
                           kUnloadChildLimitMs))
        << codes;
    // An agent session that keeps one semaphore is caught too: only the
    // loads that take the fault path may keep them.
    EXPECT_EQ(static_cast<DWORD>(kHandlesLeft + kAgentOffset + kAgentCycles),
              RunChildTest(kChildSwitch, L"unload-leak-semaphore", L"EngineDllChild.LoadsAndUnloadsTheEngine",
                           kUnloadChildLimitMs))
        << codes;

    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    const DWORD result =
        RunChildTest(kChildSwitch, L"unload", L"EngineDllChild.LoadsAndUnloadsTheEngine", kUnloadChildLimitMs);
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(static_cast<DWORD>(kUnloadOk), result) << codes;
    std::printf("%d engine and %d gauge-control load/unload cycles took %.1f s\n", kUnloadCycles, kGaugeCycles,
                static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
}

} // namespace
