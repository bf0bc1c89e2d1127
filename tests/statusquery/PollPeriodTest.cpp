// The poll period that PrGetJovMonitorTimer hands a host, from the set-up
// data of this program's own driver: the value's leading number, and the
// default wherever the value gives no period of a second or more.
#include "QueryTestDriver.h"

#include "EngineLibrary.h"
#include "SimFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace query;

namespace {

typedef int (*TimerProc)(const wchar_t*, int*, int*);

const char kDeviceId[] = "MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;";
const char kReady[] = "[state]\nreads = forever\nstatus = 4\nink = black 70\n";

TEST(PollPeriod, MonitorTimerIsTheSetupValueOrTheDefaultNeverZeroOrLess)
{
    ASSERT_TRUE(Ensure()) << std::string(Error().begin(), Error().end());
    CEngineLibrary engine(CSimFixture::BinFile(L"jovmon.dll"));
    auto timer = engine.Proc<TimerProc>("PrGetJovMonitorTimer");
    ASSERT_NE(nullptr, timer);
    const struct {
        const wchar_t* name;   // the value written, null for none
        const wchar_t* field;  // its field text in the set-up data
        const char* channel;   // the status channel and its mode
        int network;
        int seconds;
    } cases[] = {
        {nullptr, nullptr, "0x10010003 0x0003", 0, 10},
        {L"LocalMonitoringTimer", L"\"7\"", "0x10010003 0x0003", 0, 7},
        {L"LocalMonitoringTimer", L"\"12,5\"", "0x10010003 0x0003", 0, 12},
        {L"LocalMonitoringTimer", L"\"0\"", "0x10010003 0x0003", 0, 10},
        {L"LocalMonitoringTimer", L"\"-4\"", "0x10010003 0x0003", 0, 10},
        {L"LocalMonitoringTimer", L"\"soon\"", "0x10010003 0x0003", 0, 10},
        {L"NetworkMonitoringTimer", L"\"45\"", "0x10010003 0x8003", 1, 45},
        {L"NetworkMonitoringTimer", L"\"0\"", "0x10010003 0x8003", 1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.field ? std::string(c.field, c.field + wcslen(c.field)) : "none")
                                        << " on " << c.channel);
        Values values = DefaultSetupData();
        if (c.name) values.push_back({c.name, c.field});
        ASSERT_TRUE(WriteSetupData(values));
        UsePrinter(kDeviceId, std::string("channel = ") + c.channel + "\n", kReady);
        int network = -1, seconds = -1;
        ASSERT_EQ(0, timer(kPrinter, &network, &seconds));
        EXPECT_EQ(c.network, network);
        EXPECT_EQ(c.seconds, seconds);
    }
    WriteSetupData(DefaultSetupData());
}

} // namespace
