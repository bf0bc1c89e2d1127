// The device-identifier queries of different printers enter the library one
// at a time: while one is inside (given up by its caller, even), another
// printer's query waits for its turn within its bound, answers -10 when the
// bound runs out, and goes in once the first has come back.
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"

#include "ZxApi.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kReleaseEvent[] = "JovZxApiDeviceIdRelease";

const char kPrinters[] = R"(
[printer]
name = Slow
deviceid = MFG:KAVRI;MDL:SLOW1;
channel = 0x10000005 0x0004
stall = ZXGetDeviceID
stall-ms = 60000
stall-event = JovZxApiDeviceIdRelease

[state]
reads = forever

[printer]
name = Quick
deviceid = MFG:KAVRI;MDL:QUICK1;
channel = 0x10000005 0x0004

[state]
reads = forever
)";

// Where in the journal the first (or last) line of an entry point for the
// printer begins; npos when there is none.
size_t LineOf(const std::string& journal, const std::string& entry, const std::string& name, bool last)
{
    const std::string head = entry + " kind=1 name=\"" + name + "\"";
    size_t found = std::string::npos;
    for (size_t at = 0; at < journal.size();) {
        const size_t end = journal.find('\n', at);
        if (journal.compare(at, head.size(), head) == 0) {
            found = at;
            if (!last)
                return found;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return found;
}

TEST(ZxApiQueryTurn, DeviceIdQueriesOfTwoPrintersAreNeverInTheLibraryAtOnce)
{
    CSimPrinterSetup sim(kPrinters);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, kReleaseEvent);
    ASSERT_NE(nullptr, release);
    const DWORD limitMs = 600;
    CZxApiBase::SetTestCallLimit(limitMs);
    {
        CZxApi slow;
        ASSERT_TRUE(slow.IsEnable());
        EXPECT_TRUE(slow.ZXGetDeviceID(1, L"Slow").IsEmpty());
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, slow.GetDeviceIDResult()) << "given up at the bound";
        ASSERT_TRUE(WaitUntil([&] { return sim.Count("ZXGetDeviceID", "Slow") == 1; }, 3000));

        // The slow printer's query is still inside: the other one waits for
        // the turn for its bound and answers -10 without going in.
        CZxApi quick;
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(quick.ZXGetDeviceID(1, L"Quick").IsEmpty());
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, quick.GetDeviceIDResult());
        EXPECT_GE(took, limitMs - 50) << "it waited for its turn";
        EXPECT_LT(took, 3000u);
        EXPECT_EQ(0, sim.Count("ZXGetDeviceID", "Quick"));

        // Once the slow query has come back, the other goes in.
        SetEvent(release);
        EXPECT_TRUE(WaitUntil([&] { return !quick.ZXGetDeviceID(1, L"Quick").IsEmpty(); }, 5000));
        EXPECT_STREQ(L"MFG:KAVRI;MDL:SLOW1;", slow.ZXGetDeviceID(1, L"Slow").GetText()) << "its late answer was cached";
        const std::string journal = sim.Journal();
        const size_t slowLast = LineOf(journal, "ZXGetDeviceID", "Slow", true);
        const size_t quickFirst = LineOf(journal, "ZXGetDeviceID", "Quick", false);
        ASSERT_NE(std::string::npos, slowLast) << journal;
        ASSERT_NE(std::string::npos, quickFirst) << journal;
        EXPECT_LT(slowLast, quickFirst) << journal;
        EXPECT_LT(journal.find("stall-end entry=ZXGetDeviceID"), quickFirst) << journal;
    }
    CZxApiBase::SetTestCallLimit(0);
    CloseHandle(release);
    EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule()) << "the last user unloaded the library";
}

} // namespace
