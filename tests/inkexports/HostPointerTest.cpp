// What a host hands the engine by pointer and what runs on a one-shot
// export's worker after the host has its answer: a host pointer that cannot
// be read or written ends the ink and timer exports with -99 through their
// normal way out (the library-use lock is free again for every process),
// and PrGetPrinterStatus2 gives the reply it read with the genuine flag 0
// when the check does not end in time, leaving the host's monitor state as
// it was and the host's next export free to run.
#include "ChildTest.h"
#include "EngineLibrary.h"
#include "GuardPage.h"
#include "ProcessWatch.h"
#include "SimFixture.h"
#include "SimPrinterFiles.h"

#include "CheckPrinters.h"
#include "InkExportRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

typedef int (*InkNameProc)(const wchar_t*, DWORD, wchar_t*, DWORD*);
typedef int (*LevelProc)(const wchar_t*, DWORD, DWORD*, void*, DWORD*);
typedef int (*TimerProc)(const wchar_t*, int*, int*);
typedef int (*GetPrinterStatus2Proc)(const wchar_t*, char**, char*);
typedef void (*ReleasePrinterStatusProc)(HGLOBAL);
typedef int (*ReleaseRegistryProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
typedef int (*PrinterInfoProc)(int, wchar_t*, int);
typedef int (*LimitsProc)(DWORD, DWORD);

const wchar_t kChildSwitch[] = L"JOVTEST_HOST_POINTER_CHILD";
const wchar_t* kPrinter = JovSim::kPrinterName;

std::string Printers(const char* state) { return Printer("JOV Sim Printer", state); }

// This program again, as another host process that asks for the monitoring
// period once: its exit code is 200 plus the export's result.
DWORD TimerFromAnotherProcess()
{
    return RunChildTest(kChildSwitch, L"timer", L"HostPointerChild.AsksForThePeriod", 30000);
}

} // namespace

TEST(HostPointerChild, AsksForThePeriod)
{
    if (ChildTestValue(kChildSwitch) != L"timer")
        GTEST_SKIP() << "runs only as the child of the host pointer test";
    CEngineLibrary engine(CSimFixture::BinFile(L"jovmon.dll"));
    auto timer = engine.Proc<TimerProc>("PrGetJovMonitorTimer");
    int network = -1, seconds = -1;
    const int result = timer ? timer(kPrinter, &network, &seconds) : 99;
    fflush(stdout);
    ExitProcess(static_cast<UINT>(200 + result));
}

// Each pointer that the exports read or write after the library-use lock is
// taken (and the printer name before it), in turn at a page that cannot be
// touched.
TEST(HostPointer, UnreadablePointersEndInkAndTimerExportsWithTheLockReleased)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    CSimPrinterFiles file(Printers("logo = 0x00000010\nrc = 0\ntanks = 40\n"));
    CEngineLibrary engine(CSimFixture::BinFile(L"jovmon.dll"));
    auto inkName = engine.Proc<InkNameProc>("PrGetInkName");
    auto spec = engine.Proc<LevelProc>("PrGetJovSpec");
    auto layout = engine.Proc<LevelProc>("PrGetStaticInkInfo");
    auto timer = engine.Proc<TimerProc>("PrGetJovMonitorTimer");
    auto status = engine.Proc<LevelProc>("PrGetInkStatus");
    auto statusEx = engine.Proc<LevelProc>("PrGetInkStatusEx");
    ASSERT_TRUE(inkName && spec && layout && timer && status && statusEx);

    CGuardPage page(nullptr, 0);
    void* const bad = const_cast<BYTE*>(page.GuardStart());
    const wchar_t* const badText = static_cast<const wchar_t*>(bad);
    int* const badInt = static_cast<int*>(bad);

    IcStatus inks[8];
    BYTE tanks[2];
    IcStatusEx inksEx[8];
    struct Case {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"ink status: the cartridge array", [&] {
             IcStatusHeader header = {};
             header.arraySize = sizeof(inks);
             header.array = static_cast<IcStatus*>(bad);
             header.maintenanceSize = sizeof(tanks);
             header.maintenance = tanks;
             DWORD size = sizeof(header);
             return status(kPrinter, 1, nullptr, &header, &size);
         }},
        {"ink status: the maintenance array", [&] {
             IcStatusHeader header = {};
             header.arraySize = sizeof(inks);
             header.array = inks;
             header.maintenanceSize = sizeof(tanks);
             header.maintenance = static_cast<BYTE*>(bad);
             DWORD size = sizeof(header);
             return status(kPrinter, 1, nullptr, &header, &size);
         }},
        {"ink status: the header", [&] {
             DWORD size = sizeof(IcStatusHeader);
             return status(kPrinter, 1, nullptr, bad, &size);
         }},
        {"ink status: the printer name", [&] {
             IcStatusHeader header = {};
             DWORD size = sizeof(header);
             return status(badText, 1, nullptr, &header, &size);
         }},
        {"ink status with chip texts: the cartridge array", [&] {
             IcStatusExHeader header = {};
             header.arraySize = sizeof(inksEx);
             header.array = static_cast<IcStatusEx*>(bad);
             DWORD size = sizeof(header);
             return statusEx(kPrinter, 1, nullptr, &header, &size);
         }},
        {"ink status with chip texts: the size", [&] {
             IcStatusExHeader header = {};
             return statusEx(kPrinter, 1, nullptr, &header, static_cast<DWORD*>(bad));
         }},
        {"period: the seconds", [&] {
             int network = 0;
             return timer(kPrinter, &network, badInt);
         }},
        {"period: the network flag", [&] {
             int seconds = 0;
             return timer(kPrinter, badInt, &seconds);
         }},
        {"ink names: the buffer", [&] {
             DWORD chars = 64;
             return inkName(kPrinter, 0x1, static_cast<wchar_t*>(bad), &chars);
         }},
        {"printer information record: the record", [&] {
             DWORD size = sizeof(JovSpecInfo);
             return spec(kPrinter, 1, nullptr, bad, &size);
         }},
        {"static ink layout: the entries", [&] {
             DWORD size = 8 * sizeof(StaticInkInfo);
             return layout(kPrinter, 1, nullptr, bad, &size);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(-99, c.call());
        // The lock and everything else the export took are free again: the
        // next host gets its answer (no -72).
        EXPECT_EQ(200u, TimerFromAnotherProcess());
    }
    // And this host goes on as before.
    IcStatusHeader header = {};
    header.arraySize = sizeof(inks);
    header.array = inks;
    header.maintenanceSize = sizeof(tanks);
    header.maintenance = tanks;
    DWORD size = sizeof(header);
    EXPECT_EQ(0, status(kPrinter, 1, nullptr, &header, &size));
}

// The check of PrGetPrinterStatus2 stalls (the printer answers the first
// status read, the one-shot read's, and then stops answering) while the
// check limit is one second: the host gets the reply with the flag 0 after
// that second, its next export gets in at once (the given-up check has let
// go of the lock) and finds the host's own printer, and so it does again
// once the stalled call has come back out of the library.
TEST(HostPointer, GivenUpGenuinenessCheckGivesTheReplyAndLetsTheHostsNextExportIn)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    const std::string eventName = "JovHostPointerStall" + std::to_string(GetCurrentProcessId());
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, release);
    struct Case {
        const char* what;
        std::string state; // the printer's state after its first status read
    } cases[] = {
        {"its status read is not answered for three seconds", "stop-answering = block\nstop-answering-ms = 3000\n"},
        {"its open never returns until the test lets it",
         "stall = ZXOpenChannel\nstall-ms = 60000\nstall-event = " + eventName + "\n"},
        {"the chip check's replies never come", "receive = hang\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEvent(release);
        CSimPrinterFiles file(Printers(("reads = 1\n[state]\nreads = forever\n" + c.state).c_str()));
        CEngineLibrary engine(CSimFixture::TestLibFile(L"jovmon_test.dll"));
        auto status2 = engine.Proc<GetPrinterStatus2Proc>("PrGetPrinterStatus2");
        auto freeReply = engine.Proc<ReleasePrinterStatusProc>("PrReleasePrinterStatus");
        auto store = engine.Proc<ReleaseRegistryProc>("PrReleaseRegistry");
        auto info = engine.Proc<PrinterInfoProc>("JovTestGetPrinterInfo");
        auto limits = engine.Proc<LimitsProc>("JovTestSetStatusQueryLimits");
        auto busyThreads = engine.Proc<int (*)()>("JovTestBusyCallThreads");
        ASSERT_TRUE(status2 && freeReply && store && info && limits && busyThreads);

        // The host's own monitor state: the other printer.
        ASSERT_EQ(0, store(JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kPortName, JovSim::kModelId2));
        limits(0, 1000);

        char* reply = nullptr;
        char genuine = 7;
        const DWORD start = GetTickCount();
        const int result = status2(kPrinter, &reply, &genuine);
        const DWORD returned = GetTickCount();
        const DWORD took = returned - start;
        ASSERT_GT(result, 10) << "the reply that was read";
        ASSERT_NE(nullptr, reply);
        EXPECT_EQ(0, memcmp(reply, "@BDC ST2\r\n", 10));
        EXPECT_EQ(0, genuine) << "the check did not finish";
        EXPECT_LT(took, 2800u) << "the host waited for the check no longer than its limit";

        // The host's next exports: the check has let go of the lock, and
        // the host's printer is its own again.
        freeReply(reinterpret_cast<HGLOBAL>(reply));
        wchar_t name[260] = {};
        EXPECT_GE(info(0, name, 260), 0);
        EXPECT_LT(GetTickCount() - returned, 2000u) << "the next exports waited for the given-up check";
        EXPECT_STREQ(JovSim::kPrinterNameOther, name);

        // Once the stalled call (when the check got as far) has come back,
        // nothing has changed.
        SetEvent(release);
        EXPECT_TRUE(WaitUntil([&]() { return busyThreads() == 0; }, 20000)) << "the stalled call came back";
        name[0] = L'\0';
        EXPECT_GE(info(0, name, 260), 0);
        EXPECT_STREQ(JovSim::kPrinterNameOther, name);
        limits(0, 0);
    }
    CloseHandle(release);
}
