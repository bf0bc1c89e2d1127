// The device-identifier queries of different printers enter the library one
// at a time, and so do the channel-list queries: while one is inside (given
// up by its caller, even), another printer's query waits for its turn within
// its bound, answers -10 when the bound runs out, and goes in once the first
// has come back.
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"

#include "ZxApi.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kReleaseEvent[] = "JovZxApiDeviceIdRelease";

// Slow stalls in the entry point until the test lets it go; Quick answers.
std::string Printers(const char* entry)
{
    return std::string("[printer]\nname = Slow\ndeviceid = MFG:KAVRI;MDL:SLOW1;\nchannel = 0x10000005 0x0004\nstall = ") +
           entry + "\nstall-ms = 60000\nstall-event = " + kReleaseEvent +
           "\n[state]\nreads = forever\n"
           "[printer]\nname = Quick\ndeviceid = MFG:KAVRI;MDL:QUICK1;\nchannel = 0x10000005 0x0004\n"
           "[state]\nreads = forever\n";
}

// One query of a printer: its result (-10 given up) and whether it answered.
struct Asked {
    int result;
    bool answered;
};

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

TEST(ZxApiQueryTurn, QueriesOfTwoPrintersAreNeverInTheLibraryAtOnce)
{
    const struct {
        const char* entry;
        Asked (*ask)(CZxApi&, const wchar_t*);
    } cases[] = {
        {"ZXGetDeviceID",
         [](CZxApi& api, const wchar_t* name) {
             const bool answered = !api.ZXGetDeviceID(1, name).IsEmpty();
             return Asked{api.GetDeviceIDResult(), answered};
         }},
        {"ZXGetAvailableChannel",
         [](CZxApi& api, const wchar_t* name) {
             const int count = api.ZXGetAvailableChannel(1, name);
             return Asked{count, count == 1};
         }},
    };
    const DWORD limitMs = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        CZxApiBase::Instance().ForgetDeviceIds();
        CSimPrinterSetup sim(Printers(c.entry).c_str());
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, kReleaseEvent);
        ASSERT_NE(nullptr, release);
        CZxApiBase::SetTestCallLimit(limitMs);
        {
            CZxApi slow;
            ASSERT_TRUE(slow.IsEnable());
            const Asked first = c.ask(slow, L"Slow");
            EXPECT_FALSE(first.answered);
            EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, first.result) << "given up at the bound";
            ASSERT_TRUE(WaitUntil([&] { return sim.Count(c.entry, "Slow") == 1; }, 3000));

            // The slow printer's query is still inside: the other one waits
            // for the turn for its bound and answers -10 without going in.
            CZxApi quick;
            const ULONGLONG start = GetTickCount64();
            const Asked waited = c.ask(quick, L"Quick");
            const ULONGLONG took = GetTickCount64() - start;
            EXPECT_FALSE(waited.answered);
            EXPECT_EQ(CZxApi::ZX_ERR_ABANDONED, waited.result);
            EXPECT_GE(took, limitMs - 50) << "it waited for its turn";
            EXPECT_LT(took, 3000u);
            EXPECT_EQ(0, sim.Count(c.entry, "Quick"));

            // Once the slow query has come back, the other goes in.
            SetEvent(release);
            EXPECT_TRUE(WaitUntil([&] { return c.ask(quick, L"Quick").answered; }, 5000));
            EXPECT_TRUE(c.ask(slow, L"Slow").answered) << "its late answer was cached";
            const std::string journal = sim.Journal();
            const size_t slowLast = LineOf(journal, c.entry, "Slow", true);
            const size_t quickFirst = LineOf(journal, c.entry, "Quick", false);
            ASSERT_NE(std::string::npos, slowLast) << journal;
            ASSERT_NE(std::string::npos, quickFirst) << journal;
            EXPECT_LT(slowLast, quickFirst) << journal;
            EXPECT_LT(journal.find(std::string("stall-end entry=") + c.entry), quickFirst) << journal;
            EXPECT_EQ(1, sim.Count(c.entry, "Slow", true)) << "the late answer was not asked for again\n" << journal;
        }
        CZxApiBase::SetTestCallLimit(0);
        CloseHandle(release);
        EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule()) << "the last user unloaded the library";
    }
}

} // namespace
