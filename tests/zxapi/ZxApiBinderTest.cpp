// The communication-library binder against the real simulated printer:
// per-printer caches, the life of the binding, refusal of incomplete or
// failing libraries, loading by full path only, and channel selection.
#include "SimPrinterSetup.h"

#include "ExportResult.h"
#include "ZxApi.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Two printers with different models and channel lists; "Gamma" claims more
// channels than it returns.
const char kTwoPrinters[] = R"(
[printer]
name = Alpha
name = Alpha Two
port = PORTA:
deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:ALPHA1;
channel = 0x10000005 0x0004
channel = 0x10010003 0x0003
channel = 0x02000001 0x8004

[state]
reads = forever
status = 4
ink = black 80

[printer]
name = Beta
deviceid = MFG:KAVRI;CMD:ESCPL2;MDL:BETA2;
channel = 0x4 0x0003
channel = 0x02000001 0x0004

[state]
reads = forever

[printer]
name = Gamma
deviceid = MFG:KAVRI;MDL:GAMMA3;
channel = 0x10000005 0x0004
channel = 0x10010003 0x0003
channel-count = 9

[state]
reads = forever
)";

class ZxApiBinder : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every test ends with no user left, so the library is unloaded.
        EXPECT_EQ(0u, CZxApiBase::Instance().GetReferenceCount());
        EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
    }
};

TEST_F(ZxApiBinder, DeviceIdIsAskedOncePerPrinterAndNeverMixed)
{
    CSimPrinterSetup sim(kTwoPrinters);
    {
        CZxApi first;
        ASSERT_EQ(1, first.IsEnable());
        EXPECT_STREQ(L"MFG:KAVRI;CMD:ESCPL2,BDC;MDL:ALPHA1;", first.ZXGetDeviceID(1, L"Alpha").GetText());
        EXPECT_GT(first.GetDeviceIDResult(), 0);
        CZxApi second;
        // Same printer, other letter case: the cached answer, no library call.
        EXPECT_STREQ(L"MFG:KAVRI;CMD:ESCPL2,BDC;MDL:ALPHA1;", second.ZXGetDeviceID(1, L"ALPHA").GetText());
        EXPECT_EQ(0, second.GetDeviceIDResult());
        // Another printer gets its own identifier, not the first one's.
        EXPECT_STREQ(L"MFG:KAVRI;CMD:ESCPL2;MDL:BETA2;", second.ZXGetDeviceID(1, L"Beta").GetText());
        // The same name as a port name is another key.
        EXPECT_STREQ(L"MFG:KAVRI;CMD:ESCPL2,BDC;MDL:ALPHA1;", second.ZXGetDeviceID(0, L"PORTA:").GetText());
        EXPECT_TRUE(second.ZXGetDeviceID(1, nullptr).IsEmpty());
        EXPECT_TRUE(second.ZXGetDeviceID(1, L"Nobody").IsEmpty());
        EXPECT_EQ(-3, second.GetDeviceIDResult()); // the simulator's "unknown printer"
    }
    EXPECT_EQ(1, sim.Count("ZXGetDeviceID", "Alpha", true));
    EXPECT_EQ(1, sim.Count("ZXGetDeviceID", "Beta", true));
    EXPECT_EQ(1, sim.Count("ZXGetDeviceID", "PORTA:", true));
    // The identifier outlives the unload of the library.
    {
        CZxApi again;
        EXPECT_STREQ(L"MFG:KAVRI;CMD:ESCPL2;MDL:BETA2;", again.ZXGetDeviceID(1, L"Beta").GetText());
    }
    EXPECT_EQ(1, sim.Count("ZXGetDeviceID", "Beta", true));
}

TEST_F(ZxApiBinder, ChannelListsArePerPrinterAndClampedToTheBytesReturned)
{
    CSimPrinterSetup sim(kTwoPrinters);
    CZxApi api;
    ASSERT_EQ(1, api.IsEnable());
    ASSERT_EQ(3, api.ZXGetAvailableChannel(1, L"Alpha"));
    EXPECT_EQ(0x10000005u, api.GetChannelList()[0].Channel);
    EXPECT_EQ(0x8004, api.GetChannelList()[2].Mode);
    ASSERT_EQ(2, api.ZXGetAvailableChannel(1, L"Beta"));
    EXPECT_EQ(0x4u, api.GetChannelList()[0].Channel);
    // Nine entries claimed, two returned: only the two are read.
    ASSERT_EQ(2, api.ZXGetAvailableChannel(1, L"Gamma"));
    EXPECT_EQ(0x10010003u, api.GetChannelList()[1].Channel);
    EXPECT_EQ(3, api.ZXGetAvailableChannel(1, L"alpha two"));
    EXPECT_EQ(ZX_ERR_NO_LIBRARY, api.ZXGetAvailableChannel(1, nullptr));
    EXPECT_EQ(-3, api.ZXGetAvailableChannel(1, L"Nobody"));
    EXPECT_EQ(nullptr, api.GetChannelList());

    EXPECT_EQ(3, api.ZXGetAvailableChannel(1, L"Alpha"));
    EXPECT_EQ(1, sim.Count("ZXGetAvailableChannel", "Alpha", true)); // cached while loaded
}

TEST_F(ZxApiBinder, ReleaseAndUnloadHappenWhenTheLastUserGoes)
{
    CSimPrinterSetup sim(kTwoPrinters);
    auto first = std::make_unique<CZxApi>();
    ASSERT_EQ(1, first->IsEnable());
    auto second = std::make_unique<CZxApi>();
    EXPECT_EQ(1, sim.Count("ZXInitialize"));
    ASSERT_EQ(2, second->ZXGetAvailableChannel(1, L"Beta"));

    first.reset();
    EXPECT_EQ(0, sim.Count("ZXRelease"));
    EXPECT_TRUE(sim.IsLibraryLoaded());

    // A monitoring's extra reference keeps the library past its objects.
    EXPECT_EQ(2u, second->AddReference());
    second.reset();
    EXPECT_EQ(0, sim.Count("ZXRelease"));
    EXPECT_TRUE(sim.IsLibraryLoaded());

    auto third = std::make_unique<CZxApi>();
    EXPECT_EQ(1, sim.Count("ZXInitialize"));
    EXPECT_EQ(1u, third->ReleaseReference());
    EXPECT_EQ(1u, third->ReleaseReference()); // never below the objects alive
    EXPECT_EQ(0, sim.Count("ZXRelease"));
    third.reset();
    EXPECT_EQ(1, sim.Count("ZXRelease"));
    EXPECT_FALSE(sim.IsLibraryLoaded());

    // The channel list went with the library: a new binding asks again.
    CZxApi fourth;
    EXPECT_EQ(2, sim.Count("ZXInitialize"));
    EXPECT_EQ(2, fourth.ZXGetAvailableChannel(1, L"Beta"));
    EXPECT_EQ(2, sim.Count("ZXGetAvailableChannel", "Beta", true));
}

TEST_F(ZxApiBinder, LibraryLackingAnEntryPointStaysDisabledUntilTheLastUserGoes)
{
    CSimPrinterSetup sim(kTwoPrinters, L"zxapi_partial.dll");
    {
        CZxApi first;
        EXPECT_EQ(0, first.IsEnable());
        EXPECT_TRUE(sim.IsLibraryLoaded());
        CZxApiChannel channel(1, L"Alpha", 0x10000005, ZX_MODE_STATUS);
        EXPECT_EQ(0, channel.IsEnable());
        EXPECT_EQ(0, channel.IsChannelSelected());
        EXPECT_EQ(ZX_ERR_BAD, channel.ZXOpenChannel(1, L"Alpha", 0x10000005));
        EXPECT_EQ(ZX_ERR_NO_LIBRARY, channel.ZXGetStatus(1, nullptr, nullptr));
        EXPECT_TRUE(channel.ZXGetDeviceID(1, L"Alpha").IsEmpty());
    }
    EXPECT_FALSE(sim.IsLibraryLoaded());
    EXPECT_EQ(0, sim.Count("ZXInitialize"));

    // The next user tries again and finds a complete library.
    sim.UseLibrary(L"zxapi.dll");
    CZxApi next;
    EXPECT_EQ(1, next.IsEnable());
    EXPECT_EQ(1, sim.Count("ZXInitialize"));
}

TEST_F(ZxApiBinder, FailedStartIsRetriedByTheNextUserAPositiveOneIsNot)
{
    struct Case {
        const char* result;
        int initializeCalls; // for two users at once
        int releaseCalls;    // when both are gone
    } cases[] = {{"-3", 2, 0}, {"5", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        std::string description = std::string("initialize-result = ") + c.result + "\n" + kTwoPrinters;
        CSimPrinterSetup sim(description.c_str());
        {
            CZxApi first;
            EXPECT_EQ(0, first.IsEnable());
            CZxApi second;
            EXPECT_EQ(0, second.IsEnable());
            EXPECT_EQ(c.initializeCalls, sim.Count("ZXInitialize"));
        }
        EXPECT_EQ(c.releaseCalls, sim.Count("ZXRelease"));
        EXPECT_FALSE(sim.IsLibraryLoaded());
    }
}

TEST_F(ZxApiBinder, LoadsOnlyByFullPath)
{
    CSimPrinterSetup sim(kTwoPrinters);
    // A bare file name would be found beside this program by the search
    // order; the binder must not search.
    CZxApiBase::SetLibraryPathOverride(L"zxapi.dll");
    {
        CZxApi api;
        EXPECT_EQ(0, api.IsEnable());
        EXPECT_EQ(nullptr, GetModuleHandleW(L"zxapi.dll"));
        EXPECT_EQ(ZX_ERR_NO_LIBRARY, api.ZXCloseChannel(1));
    }
    // Without an override the driver's set-up data names the library; a
    // printer without a driver gives nothing to load.
    CZxApiBase::SetLibraryPathOverride(nullptr);
    EXPECT_TRUE(CZxApiBase::ResolveLibraryPath().IsEmpty());
    CZxApiBase::SetLibraryPathOverride(sim.LibraryPath().c_str());
    EXPECT_STREQ(sim.LibraryPath().c_str(), CZxApiBase::ResolveLibraryPath().GetText());
}

TEST_F(ZxApiBinder, SelectChannelByIdAndModeMask)
{
    CSimPrinterSetup sim(kTwoPrinters);
    struct Case {
        DWORD channel;
        WORD mask;
        int result;
        WORD mode;
    } cases[] = {
        {0x10000005, ZX_MODE_STATUS, 1, 0x0004},
        {0x10010003, ZX_MODE_STATUS, 0, 0},       // mode 3 lacks the status bit
        {0x10010003, ZX_MODE_COMMAND, 1, 0x0003},
        {0x10010003, 0x0001, 1, 0x0003},          // one of its bits is enough
        {0x02000001, ZX_MODE_STATUS, 1, 0x8004},  // network status channel
        {0x02000001, ZX_MODE_NETWORK | ZX_MODE_STATUS, 1, 0x8004},
        {0x10000005, ZX_MODE_NETWORK, 0, 0},
        {0x4, ZX_MODE_STATUS, 0, 0},              // not in the printer's list
        {0x10000005, 0, 1, 0x0004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.channel << " mask " << c.mask);
        CZxApiChannel channel(1, L"Alpha");
        ASSERT_EQ(1, channel.IsEnable());
        EXPECT_EQ(c.result, channel.SelectChannel(c.channel, c.mask));
        EXPECT_EQ(c.result ? c.channel : 0u, channel.GetSelectedChannel());
        EXPECT_EQ(c.mode, channel.GetSelectedMode());
    }
    CZxApiChannel unknown(1, L"Nobody", 0x10000005, ZX_MODE_STATUS);
    EXPECT_EQ(0, unknown.IsChannelSelected());
    EXPECT_EQ(-1, unknown.SelectChannel(0x10000005, ZX_MODE_STATUS));
    CZxApiChannel badKind(2, L"Alpha", 0x10000005, ZX_MODE_STATUS);
    EXPECT_EQ(0, badKind.IsChannelSelected());
}

TEST_F(ZxApiBinder, StatusChannelTableAndItsCategories)
{
    const DWORD expected[] = {0x4, 0x10000005, 0x10010003, 0x10000003, 0x02000001, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], CZxApiChannel::EnumStatusChannel(i)) << i;
    EXPECT_EQ(0u, CZxApiChannel::EnumStatusChannel(-1));
    EXPECT_EQ(1, CZxApiChannel::GetStatusChannelCategory(0x10000003));
    EXPECT_EQ(2, CZxApiChannel::GetStatusChannelCategory(0x02000001));
    EXPECT_EQ(0, CZxApiChannel::GetStatusChannelCategory(0x12345678));
    EXPECT_EQ(0, CZxApiChannel::GetStatusChannelCategory(0));
}

// Walks the table as the monitoring does: the first row the printer offers
// with the status bit.
DWORD FirstStatusChannel(CZxApiChannel& channel)
{
    DWORD id = 0;
    for (int i = 0; (id = CZxApiChannel::EnumStatusChannel(i)) != 0; ++i)
        if (channel.SelectChannel(id, ZX_MODE_STATUS) > 0)
            break;
    return id;
}

TEST_F(ZxApiBinder, OpensTheStatusChannelAndReadsAReply)
{
    CSimPrinterSetup sim(kTwoPrinters);
    struct Case {
        int kind;
        const wchar_t* name;
        DWORD channel;
    } cases[] = {{1, L"Alpha", 0x10000005}, {0, L"PORTA:", 0x10000005}, {1, L"Beta", 0x02000001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind);
        CZxApiChannel channel(c.kind, c.name);
        ASSERT_EQ(c.channel, FirstStatusChannel(channel));
        EXPECT_GT(channel.OpenChannel(), 0);
        ASSERT_EQ(1, channel.IsChannelOpen());
        // An open channel keeps its selection.
        EXPECT_EQ(-1, channel.SelectChannel(0x10010003, ZX_MODE_COMMAND));
        EXPECT_EQ(c.channel, channel.GetSelectedChannel());

        int size = 0;
        int first = channel.GetStatus(nullptr, &size);
        ASSERT_TRUE(first == -4 || first > 0) << first;
        ASSERT_GT(size, 10);
        std::string reply(static_cast<size_t>(size), '\0');
        ASSERT_GT(channel.GetStatus(reinterpret_cast<unsigned char*>(&reply[0]), &size), 0);
        EXPECT_EQ(0u, reply.find("@BDC ST2\r\n"));
        channel.CloseChannel();
        EXPECT_EQ(0, channel.IsChannelOpen());
        channel.CloseChannel(); // once only
    }
    EXPECT_EQ(3, sim.Count("ZXCloseChannel"));
}

} // namespace
