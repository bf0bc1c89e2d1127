// The ink and JovSpec exports through jovmon.dll and jovmon_alt.dll
// loaded by path: ink names, the JovSpec record, the static ink
// layout, the monitoring period, the ink status with the logo flags and the
// chip texts, the genuine-cartridge check, the library-use lock and the
// queue window; each with its size and level rules.
#include "EngineLibrary.h"
#include "SimFixture.h"
#include "SimPrinterFiles.h"

#include "CheckPrinters.h"
#include "GenuineCheckResult.h"
#include "InkExportRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

typedef int (*InkNameProc)(const wchar_t*, DWORD, wchar_t*, DWORD*);
typedef int (*LevelProc)(const wchar_t*, DWORD, DWORD*, void*, DWORD*);
typedef int (*TimerProc)(const wchar_t*, int*, int*);
typedef int (*GenuineWProc)(const wchar_t*, int*, GenuineCheckResult*, DWORD*);
typedef int (*GenuineAProc)(const char*, int*, GenuineCheckResult*, DWORD*);
typedef int (*SpoolJobProc)(const wchar_t*, HWND);
typedef int (*LockProc)(DWORD);

// An engine in bin\ by its name, or anywhere by its full path.
class Engine : public CEngineLibrary {
public:
    // A string literal selects this overload and is looked up in bin\. A full path has to arrive
    // as std::wstring to reach the other one; passed as a plain pointer it would be taken for a
    // name in bin\.
    explicit Engine(const wchar_t* name) : CEngineLibrary(CSimFixture::BinFile(name)) {}
    explicit Engine(const std::wstring& path) : CEngineLibrary(path) {}
};


// The state text goes to the first printer only. The second printer is fixed, so a test can turn
// to it without describing it.
std::string Printers(const char* state)
{
    return Printer("JOV Sim Printer", state) +
           "[printer]\nname = JOV Sim Other\ndeviceid = MFG:KAVRI;CMD:BDC;MDL:JOVSIM200;\n"
           "channel = 0x10000005 0x0007\n[state]\nreads = forever\nink = black 50\n";
}

const wchar_t* kPrinter = JovSim::kPrinterName;

// The engine is a member, so it is loaded before SetUp runs, and anew for each test. A failed
// ASSERT in SetUp keeps the test body from running on a null module.
class InkExports : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        ASSERT_NE(nullptr, m_engine.Module());
    }
    Engine m_engine{L"jovmon.dll"};
};

} // namespace

TEST_F(InkExports, InkNames)
{
    auto inkName = m_engine.Proc<InkNameProc>("PrGetInkName");
    ASSERT_NE(nullptr, inkName);
    DWORD chars = 0;
    // A null buffer with zero characters is a size query: -57, and the count comes back with the
    // terminator included, here 23 + 1 = 24.
    ASSERT_EQ(-57, inkName(kPrinter, 0x1 | 0x100, nullptr, &chars));
    const std::wstring expected = L"Photo Black/Matte Black";
    EXPECT_EQ(expected.size() + 1, chars);
    wchar_t buffer[64];
    // The count is 24 by now, so a null buffer is no longer a size query but a bad argument.
    EXPECT_EQ(-50, inkName(kPrinter, 0x1 | 0x100, nullptr, &chars));
    // Still says 24 although the buffer holds 64: exactly enough room must do.
    ASSERT_EQ(0, inkName(kPrinter, 0x1 | 0x100, buffer, &chars));
    EXPECT_EQ(expected, buffer);
    // No colour bit set has its own error, and so do an empty name (-51) and a null one (-50).
    EXPECT_EQ(-68, inkName(kPrinter, 0, buffer, &chars));
    EXPECT_EQ(-50, inkName(nullptr, 1, buffer, &chars));
    EXPECT_EQ(-50, inkName(kPrinter, 1, buffer, nullptr));
    EXPECT_EQ(-51, inkName(L"", 1, buffer, &chars));
    EXPECT_EQ(-69, inkName(L"No Such Printer", 1, buffer, &chars)); // no redirection for it
}

TEST_F(InkExports, SpecificationRecord)
{
    auto spec = m_engine.Proc<LevelProc>("PrGetJovSpec");
    ASSERT_NE(nullptr, spec);
    JovSpecInfo info;
    // One byte less than the 560 the record takes.
    DWORD size = 559;
    DWORD supported = 0;
    EXPECT_EQ(-57, spec(L"No Such Printer", 1, &supported, &info, &size)); // before the printer is looked at
    EXPECT_EQ(560u, size);
    // The size is right since the call before, so only the level can be refused. The supported
    // level is reported along with the error.
    EXPECT_EQ(-58, spec(kPrinter, 2, &supported, &info, &size));
    EXPECT_EQ(1u, supported);
    EXPECT_EQ(-50, spec(kPrinter, 1, nullptr, nullptr, &size));
    // Filled with a non-zero pattern so that the fields expected to be 0 below show that the
    // export wrote them.
    memset(&info, 0xCC, sizeof(info));
    ASSERT_EQ(0, spec(kPrinter, 1, nullptr, &info, &size));
    EXPECT_EQ(20u, info.timeOut);
    EXPECT_STREQ(L"1.00", info.driverVersion);
    EXPECT_STREQ(JovSim::kDriverName, info.driverName);
    EXPECT_EQ(0, info.hasChipInfo);
    EXPECT_EQ(1, info.maintenanceTanks);
    EXPECT_EQ(0, info.zero);
}

TEST_F(InkExports, StaticInkLayout)
{
    auto layout = m_engine.Proc<LevelProc>("PrGetStaticInkInfo");
    ASSERT_NE(nullptr, layout);
    StaticInkInfo entries[8];
    DWORD size = 100;
    EXPECT_EQ(-57, layout(kPrinter, 1, nullptr, entries, &size));
    // Eight entries of 44 bytes each.
    EXPECT_EQ(352u, size);
    ASSERT_EQ(0, layout(kPrinter, 1, nullptr, entries, &size));
    // A name longer than the field is cut to its 19 characters.
    EXPECT_STREQ(L"J19 Light Light Bla", entries[0].names);
    // Position 4 takes the photo-black and the matte-black cartridge.
    EXPECT_EQ(0x1u | 0x100u, entries[4].colorBits);
    EXPECT_STREQ(L"J16/J26/J18/J28", entries[4].names);
    EXPECT_STREQ(L"J11 Cyan", entries[5].names);
    // A cut name fills indices 0 to 18, which leaves index 19 for the terminator in every entry.
    for (const StaticInkInfo& e : entries)
        EXPECT_EQ(0, e.names[19]);
}

TEST_F(InkExports, MonitoringPeriod)
{
    CSimPrinterFiles file(Printers(""));
    auto timer = m_engine.Proc<TimerProc>("PrGetJovMonitorTimer");
    ASSERT_NE(nullptr, timer);
    // Neither start value is a valid answer, so a result that was not written shows.
    int network = -1, seconds = -1;
    ASSERT_EQ(0, timer(kPrinter, &network, &seconds));
    EXPECT_EQ(0, network);
    EXPECT_EQ(5, seconds); // the first driver's LocalMonitoringTimer
    EXPECT_EQ(-50, timer(kPrinter, nullptr, &seconds));
    EXPECT_EQ(-51, timer(L"", &network, &seconds));

    // The second driver names no period: 10 seconds for a local printer.
    Engine alt(L"jovmon_alt.dll");
    auto altTimer = alt.Proc<TimerProc>("PrGetJovMonitorTimer");
    ASSERT_NE(nullptr, altTimer);
    // Both variables still hold the first engine's answer; the 10 can only come from this call.
    ASSERT_EQ(0, altTimer(JovSim::kPrinterNameOther, &network, &seconds));
    EXPECT_EQ(10, seconds);
}

TEST_F(InkExports, InkStatusWithLogoFlags)
{
    // The one bit set in the logo value must come out as slot 1 failing and the other seven
    // passing.
    CSimPrinterFiles file(Printers("logo = 0x00000010\nrc = 0\ntanks = 40\n"));
    auto status = m_engine.Proc<LevelProc>("PrGetInkStatus");
    ASSERT_NE(nullptr, status);
    IcStatus inks[8];
    BYTE tanks[2] = {0xEE, 0xEE};
    IcStatusHeader header = {};
    DWORD size = 0;
    // Sizes are settled in two stages: first the header's own size here, then the sizes of the two
    // arrays inside the header.
    EXPECT_EQ(-57, status(kPrinter, 1, nullptr, nullptr, &size));
    EXPECT_EQ(sizeof(IcStatusHeader), size);
    // The model has one maintenance tank: two bytes are asked for.
    header.arraySize = sizeof(inks);
    header.array = inks;
    header.maintenance = tanks;
    header.maintenanceSize = 0;
    // The ink array is large enough, yet the short maintenance size alone gives -57. Both needed
    // sizes are written back, 384 being 8 entries of 48 bytes, and the next call passes the same
    // header unchanged.
    EXPECT_EQ(-57, status(kPrinter, 1, nullptr, &header, &size));
    EXPECT_EQ(2u, header.maintenanceSize);
    EXPECT_EQ(384u, header.arraySize);

    memset(inks, 0xCC, sizeof(inks));
    ASSERT_EQ(0, status(kPrinter, 1, nullptr, &header, &size));
    EXPECT_EQ(1, header.logoFlagsValid);
    EXPECT_EQ(384u, header.arraySize);
    EXPECT_EQ(2u, header.maintenanceSize);
    // Slot 1 failed the logo test; the others passed.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i == 1 ? 0 : 1, inks[i].byGenuine) << i;
    EXPECT_EQ(60, inks[0].byRemain);
    EXPECT_EQ(100, inks[7].byRemain);
    EXPECT_EQ(0x1u, inks[4].dwColorCode); // black: ink type 0
    EXPECT_STREQ(L"J11 Cyan", inks[5].szName);
    EXPECT_EQ(0xFF, inks[0].byCapacity);  // three-byte ink entries
    EXPECT_EQ(0, inks[0].szName[19]);
}

TEST_F(InkExports, InkStatusWithoutLogoResultAndTheLock)
{
    // No logo line in the state, so there is no test result: each slot must then read 0xFF, which
    // differs from both failed (0) and passed (1).
    CSimPrinterFiles file(Printers(""));
    // The test build: the same engine with the lock hooks.
    Engine engine(CSimFixture::TestLibFile(L"jovmon_test.dll"));
    auto status = engine.Proc<LevelProc>("PrGetInkStatus");
    auto lock = engine.Proc<LockProc>("JovTestTryLockZxApiUse");
    auto unlock = engine.Proc<LockProc>("JovTestUnlockZxApiUse");
    ASSERT_TRUE(status && lock && unlock);
    IcStatus inks[8];
    IcStatusHeader header = {};
    header.arraySize = sizeof(inks);
    header.array = inks;
    header.maintenanceSize = 2; // no maintenance array: the tanks are not asked
    DWORD size = sizeof(header);
    ASSERT_EQ(0, status(kPrinter, 1, nullptr, &header, &size));
    EXPECT_EQ(0, header.logoFlagsValid);
    for (const IcStatus& e : inks)
        EXPECT_EQ(0xFF, e.byGenuine);

    // Another holder of the library-use lock: -72 at once.
    DWORD owner = 0;
    // The lock is taken under the id of another thread, so the call below comes from a thread that
    // does not own it. Joining first makes sure the lock is held and the id is written before
    // either is used; the lock outlasts the thread. The ASSERT leaves only the lambda, not the
    // test.
    std::thread holder([&] {
        owner = GetCurrentThreadId();
        ASSERT_EQ(1, lock(owner));
    });
    holder.join();
    EXPECT_EQ(-72, status(kPrinter, 1, nullptr, &header, &size));
    // Released by the id it was taken with, since the thread itself is gone.
    unlock(owner);
}

TEST_F(InkExports, InkStatusExWithChipTexts)
{
    // Slots 0, 1 and 5 get chip texts, hence the compared count of 3. Two different logos, KAVRI
    // and KAVRI-JOV3, both count as genuine.
    CSimPrinterFiles file(Printers("chip = 0 PDY=18 PDM=05 IC1=0001 IC2=0002 LOG=\"KAVRI\"\n"
                              "chip = 1 LOG=\"CLONE\"\nchip = 5 LOG=\"KAVRI-JOV3\"\n"));
    auto statusEx = m_engine.Proc<LevelProc>("PrGetInkStatusEx");
    ASSERT_NE(nullptr, statusEx);
    IcStatusEx inks[8];
    IcStatusExHeader header = {};
    DWORD size = 4;
    EXPECT_EQ(-57, statusEx(kPrinter, 1, nullptr, nullptr, &size));
    EXPECT_EQ(sizeof(IcStatusExHeader), size);
    // One byte short of 736, which is 8 entries of 92 bytes.
    header.arraySize = 735;
    header.array = inks;
    EXPECT_EQ(-57, statusEx(kPrinter, 1, nullptr, &header, &size));
    EXPECT_EQ(736u, header.arraySize);
    memset(inks, 0xCC, sizeof(inks));
    ASSERT_EQ(0, statusEx(kPrinter, 1, nullptr, &header, &size));
    EXPECT_EQ(3u, header.comparedCount);
    EXPECT_EQ(1, inks[0].byGenuine);
    EXPECT_EQ(0, inks[1].byGenuine);
    EXPECT_EQ(1, inks[5].byGenuine);
    EXPECT_STREQ(L"KAVRI", inks[0].Logo);
    EXPECT_STREQ(L"CLONE", inks[1].Logo);
    EXPECT_STREQ(L"", inks[2].Logo);
    // The digits are taken as hex: PDY=18 becomes 0x18, not 18.
    EXPECT_EQ(0x18, inks[0].byYear);
    EXPECT_EQ(0x05, inks[0].byMonth);
    // Slot 2 has no chip line: its logo is empty and its year stays at the unknown value 0xFF.
    EXPECT_EQ(0xFF, inks[2].byYear);
    EXPECT_STREQ(L"", inks[0].szName); // the profile names no cartridges
    EXPECT_EQ(0, inks[0].zero1);
    EXPECT_EQ(0, inks[0].zero3);
}

TEST_F(InkExports, GenuineCartridgeCheck)
{
    CSimPrinterFiles file(Printers("logo = 0\nrc = 0\n"));
    auto checkW = m_engine.Proc<GenuineWProc>("PrCheckGenuineCartridgeW");
    auto checkA = m_engine.Proc<GenuineAProc>("PrCheckGenuineCartridgeA");
    ASSERT_TRUE(checkW && checkA);
    int out[2] = {-7, -7};
    DWORD size = 0;
    // The size query of this export answers -62, where the level exports answer -57.
    EXPECT_EQ(-62, checkW(kPrinter, out, nullptr, &size));
    EXPECT_EQ(sizeof(GenuineCheckResult), size);
    GenuineCheckResult record;
    ASSERT_EQ(0, checkW(kPrinter, out, &record, &size));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1, out[1]);
    EXPECT_EQ(8u, record.count);
    // The pointer leads into the caller's own record, so a copy of the record would still point at
    // the original.
    EXPECT_EQ(record.entries, record.firstEntry);
    // Reset so that the check below cannot pass on what the wide call left behind.
    out[0] = out[1] = -7;
    ASSERT_EQ(0, checkA("JOV Sim Printer", out, &record, &size));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(-50, checkA(nullptr, out, &record, &size));
}

TEST_F(InkExports, QueueWindowOfAnEmptyName)
{
    auto spool = m_engine.Proc<SpoolJobProc>("PrDisplaySpoolJob");
    ASSERT_NE(nullptr, spool);
    // Null and empty names give the same -1 here, unlike the -50 and -51 of the other exports.
    EXPECT_EQ(-1, spool(L"", nullptr));
    EXPECT_EQ(-1, spool(nullptr, nullptr));
}
