// The status window's polling channel against the simulated printer: the
// poll cadence by the channel's kind, the model check repeated until it
// passes, the library's refusals, and the print-job road through the
// registry values that a host writes.
#include "ResultWindow.h"
#include "SimPrinterSetup.h"

#include "DetailZxStatus.h"
#include "MonitoredPrinterEntry.h"
#include "StatusValues.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int kKeyChars = 520;

class DetailStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the port name keeps test processes that run at the same time off each
        // other's registry key. The narrow copy is for the simulator's text, the wide one for the
        // calls under test.
        m_port = L"STATDET" + std::to_wstring(GetCurrentProcessId()) + L":";
        m_portAnsi = "STATDET" + std::to_string(GetCurrentProcessId()) + ":";
        // The printer is reached by its port only: its network entry.
        ASSERT_EQ(0, CreateTargetPrnKey(m_port.c_str(), TRUE, m_keyPath, kKeyChars));
    }
    void TearDown() override
    {
        // The test body's locals, the channel and the simulator among them, are destroyed before
        // this runs, so a module still loaded here means that a reference was left behind.
        DeleteTargetPrnKey(m_keyPath);
        EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
    }

    // The binder keeps a port's device identifier for the life of the
    // process, so each identifier gets a port name of its own.
    std::string Printer(const char* deviceId, const char* channel, const char* state,
                        const std::string& port = std::string()) const
    {
        // An empty port argument stands for the fixture's own port. The state text lands inside
        // the [state] section, so it must be lines that belong there.
        return std::string("[printer]\nport = ") + (port.empty() ? m_portAnsi : port) + "\ndeviceid = " + deviceId + "\nchannel = " + channel +
               "\n[state]\nreads = forever\n" + state + "\n";
    }
    // Asks for the size first and then reads that many raw bytes, so zero bytes inside a reply are
    // kept. A missing key, a missing value and an empty value all come back as an empty string.
    std::string StatusValue() const
    {
        HKEY key = nullptr;
        std::string value;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return value;
        DWORD size = 0;
        if (RegQueryValueExW(key, L"Status", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
            value.resize(size);
            RegQueryValueExW(key, L"Status", nullptr, nullptr, reinterpret_cast<BYTE*>(&value[0]), &size);
        }
        RegCloseKey(key);
        return value;
    }
    // The result of the read is not checked: without the value the 0 set here is returned, which
    // differs from the channel the test expects.
    DWORD ChannelValue() const
    {
        DWORD value = 0, size = sizeof(value);
        RegGetValueW(HKEY_CURRENT_USER, m_keyPath, L"Channel", RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    }

    std::wstring m_port;
    std::string m_portAnsi;
    wchar_t m_keyPath[kKeyChars] = L"";
};

const char kModel[] = "MFG:KAVRI;CMD:BDC;MDL:STATDET;";

TEST_F(DetailStatus, PollsAtThePeriodOfTheChannelsKindAndStoresEachReply)
{
    // The period of the kind that must not be used is 9 seconds. If the channel took the wrong
    // one, three polls could not fit into the wait below, which is 5000 ms for the local case and
    // 8000 ms for the network case.
    struct Case {
        const char* channel;
        int local, network, expected;
    } cases[] = {
        {"0x10000005 0x0004", 1, 9, 1}, // local connection
        {"0x10000005 0x8004", 9, 2, 2}, // network connection (mode bit 15)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        CSimPrinterSetup sim(Printer(kModel, c.channel, "ink = black 70").c_str());
        ResultWindow window;
        CDetailZxStatus detail(0, m_port.c_str());
        detail.SetIntervalSecond(c.local, c.network);
        detail.SetIntervalSecond(0, 0); // zeros keep the periods
        // The model is compared without case.
        ASSERT_EQ(1, detail.Initialize(L"", m_port.c_str(), L"statdet", m_port.c_str()));
        ASSERT_EQ(1, detail.StartStatusThread(window.Handle(), nullptr, nullptr));
        EXPECT_EQ(0, detail.Initialize(L"x", nullptr, nullptr, nullptr)); // refused while running
        window.Pump(2000 + 3000 * c.expected, 3);
        EXPECT_EQ(1, detail.EndStatusThread(1));
        auto statuses = window.Of(WM_RESULT_ZXSTATUS);
        ASSERT_EQ(3u, statuses.size());
        EXPECT_EQ(3u, window.Results().size()); // no model or channel complaints
        for (size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(1, statuses[i].code);
            if (i) {
                // The ticks are unsigned, so the difference stays right when the tick count wraps.
                // For a period of 1 second the gap may be 700 to 1900 ms, for 2 seconds 1700 to
                // 2900 ms.
                DWORD gap = statuses[i].tick - statuses[i - 1].tick;
                EXPECT_GE(gap, c.expected * 1000u - 300u) << i;
                EXPECT_LE(gap, c.expected * 1000u + 900u) << i;
            }
        }
        EXPECT_EQ(3, sim.CountReads("ZXGetStatus"));
        // A find result of 0 means that the stored value begins with the header, not merely that
        // it contains it.
        EXPECT_EQ(0u, StatusValue().find("@BDC ST2\r\n"));
        EXPECT_EQ(0x10000005u, ChannelValue());
        EXPECT_EQ(c.expected, detail.GetPollInterval());
        detail.CloseChannel();
    }
}

TEST_F(DetailStatus, ModelAndChannelFailuresAreReportedAtEveryPoll)
{
    struct Case {
        const char* deviceId;
        const char* channel;
        UINT message;
        int code;
    } cases[] = {
        {"MFG:KAVRI;CMD:BDC;", "0x10000005 0x0004", WM_RESULT_ZXDEVICEID, -1}, // no model field
        {"MFG:KAVRI;MDL:STATDET", "0x10000005 0x0004", WM_RESULT_ZXDEVICEID, -1}, // field not ended
        {"MFG:KAVRI;MDL:STATDETX;", "0x10000005 0x0004", WM_RESULT_ZXDEVICEID, -2}, // another model
        {kModel, "0x10010003 0x0003", WM_RESULT_ZXSTCHANNEL, -1}, // no status channel
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        ++index;
        const std::string port = "STATMDL" + std::to_string(index) + "_" + m_portAnsi;
        const std::wstring portW(port.begin(), port.end());
        CSimPrinterSetup sim(Printer(c.deviceId, c.channel, "", port).c_str());
        ResultWindow window;
        CDetailZxStatus detail(0, portW.c_str());
        detail.SetIntervalSecond(1, 1);
        detail.Initialize(L"", portW.c_str(), L"STATDET", portW.c_str());
        // The start succeeds even for a wrong model or a missing channel; these failures show only
        // in the results of the polls.
        ASSERT_EQ(1, detail.StartStatusThread(window.Handle(), nullptr, nullptr));
        // Two results at a period of 1 second show that the check is made again after a failure
        // and that the thread did not give up.
        window.Pump(5000, 2);
        EXPECT_EQ(1, detail.EndStatusThread(1));
        ASSERT_EQ(2u, window.Results().size());
        for (const auto& r : window.Results()) {
            EXPECT_EQ(c.message, r.message);
            EXPECT_EQ(c.code, r.code);
        }
        // The model and the channel are checked ahead of the status read, so a failed check must
        // leave the read count at 0.
        EXPECT_EQ(0, sim.CountReads("ZXGetStatus"));
    }
}

TEST_F(DetailStatus, LibraryRefusalsBecomeTheStatusResult)
{
    // Each refusal has its own code for the window: no status gives 0, "not yet" gives -2, and the
    // library's -3 arrives as -1, not as the library's own number.
    struct Case {
        const char* state;
        int code;
    } cases[] = {
        {"status-result = none", 0},
        {"status-result = notyet", -2},
        {"status-result = -3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CSimPrinterSetup sim(Printer(kModel, "0x10000005 0x0004", c.state).c_str());
        ResultWindow window;
        CDetailZxStatus detail(0, m_port.c_str());
        detail.Initialize(L"", m_port.c_str(), L"STATDET", m_port.c_str());
        ASSERT_EQ(1, detail.StartStatusThread(window.Handle(), nullptr, nullptr));
        window.Pump(5000, 1);
        EXPECT_EQ(1, detail.EndStatusThread(1));
        ASSERT_EQ(1u, window.Results().size());
        EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXSTATUS), window.Results()[0].message);
        EXPECT_EQ(c.code, window.Results()[0].code);
        // A refused read must store nothing. The key is created anew for each test and no case
        // here gets a reply, so the value stays empty through the whole loop.
        EXPECT_EQ("", StatusValue());
        detail.CloseChannel();
    }
}

TEST_F(DetailStatus, WhileAJobPrintsOnlyNewStoredRepliesAreAnnounced)
{
    CSimPrinterSetup sim(Printer(kModel, "0x10000005 0x0004", "").c_str());
    const std::wstring part = L"\\\\statsrv\\" + m_port;
    // The name is the prefix followed by the part name with its backslashes turned into slashes:
    // \\statsrv\PORT: becomes Z_KTMS_//statsrv/PORT:.
    const std::wstring mappingName = L"Z_KTMS_//statsrv/" + m_port;
    ResultWindow window;
    CDetailZxStatus detail(0, m_port.c_str());
    // With both periods at 30 seconds, the results that arrive within a few seconds below can only
    // come from the shorter period used while a job prints.
    detail.SetIntervalSecond(30, 30);
    ASSERT_EQ(1, detail.Initialize(L"", m_port.c_str(), L"STATDET", part.c_str()));
    EXPECT_STREQ(mappingName.c_str(), detail.GetMappingName().GetText());
    EXPECT_EQ(0, detail.IsPrinting());
    EXPECT_EQ(0, detail.GetPrintingComStatus());

    // A host stored a reply and took it already; a job prints.
    const char reply[] = "@BDC ST2\r\n\x03\x00\x01\x01\x02";
    ASSERT_EQ(0, SetStatusToRegistry(L"", m_port.c_str(), reinterpret_cast<const BYTE*>(reply), sizeof(reply) - 1,
                                     0x10000005));
    // Set before the thread starts, so that the first polls find a reply already taken and have
    // nothing to announce.
    SetComStatus(L"", m_port.c_str(), COMSTATUS_REPLY_TAKEN);
    // The existence of this named mapping is what makes IsPrinting answer 1. The test holds the
    // handle for as long as the job is meant to last.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, mappingName.c_str());
    ASSERT_NE(nullptr, mapping);
    EXPECT_EQ(1, detail.IsPrinting());

    ASSERT_EQ(1, detail.StartStatusThread(window.Handle(), nullptr, nullptr));
    window.Pump(2700);
    EXPECT_TRUE(window.Results().empty()); // polled every second, nothing new
    EXPECT_EQ(1, detail.GetPollInterval());
    EXPECT_EQ(0, sim.CountReads("ZXGetStatus")); // the printer is not asked

    SetComStatus(L"", m_port.c_str(), COMSTATUS_NEW_REPLY);
    // The count is the total since the window was made, not the new arrivals, so the waits of this
    // test go up 1, 2, 3.
    window.Pump(8000, 1);
    ASSERT_EQ(1u, window.Results().size());
    EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXSTATUS), window.Results()[0].message);
    EXPECT_EQ(1, window.Results()[0].code);
    // Announcing the reply also marks it as taken; otherwise the next poll would announce the same
    // reply again.
    EXPECT_EQ(static_cast<DWORD>(COMSTATUS_REPLY_TAKEN), GetComStatus(L"", m_port.c_str()));

    SetComStatus(L"", m_port.c_str(), COMSTATUS_OFFLINE);
    window.Pump(8000, 2);
    ASSERT_EQ(2u, window.Results().size());
    EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXDEVICEID), window.Results()[1].message);
    EXPECT_EQ(-4, window.Results()[1].code);

    // The job ends: the next poll asks the printer again.
    CloseHandle(mapping);
    window.Pump(8000, 3);
    EXPECT_EQ(1, detail.EndStatusThread(1));
    ASSERT_GE(window.Results().size(), 3u);
    EXPECT_EQ(static_cast<UINT>(WM_RESULT_ZXSTATUS), window.Results()[2].message);
    EXPECT_EQ(1, window.Results()[2].code);
    EXPECT_EQ(1, sim.CountReads("ZXGetStatus"));
    EXPECT_EQ(0u, StatusValue().find("@BDC ST2\r\n"));
    // The host's reply begins with the same header, so the check above cannot tell the two apart.
    // Comparing the whole value shows that the printer's reply has replaced it.
    EXPECT_NE(std::string(reply, sizeof(reply) - 1), StatusValue());
    detail.CloseChannel();
}

TEST_F(DetailStatus, ComStatusMapsToPollCodes)
{
    CDetailZxStatus detail(0, m_port.c_str());
    detail.Initialize(L"", m_port.c_str(), L"STATDET", m_port.c_str());
    // No thread is started: the code is read directly after each registry write. A number outside
    // the known ones, here 77, gives 0 like the value 2, so it is not taken for a failure.
    const struct {
        DWORD value;
        int code;
    } cases[] = {{0, -1}, {1, 1}, {2, 0}, {3, -2}, {4, -3}, {5, -4}, {77, 0}};
    for (const auto& c : cases) {
        SetComStatus(L"", m_port.c_str(), c.value);
        EXPECT_EQ(c.code, detail.GetComStatusCode()) << c.value;
    }
}

} // namespace
