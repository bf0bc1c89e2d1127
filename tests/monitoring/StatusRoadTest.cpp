// The monitoring road through the real engine library and the simulated
// printer: start, channel, model check, poll period, status polls, end.
#include "MonitoringEnv.h"

#include "MonitoredPrinterEntry.h"
#include "SimFixture.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mon;

namespace {

const char kReady[] = "[state]\nreads = forever\nstatus = 4\n"
                      "ink = black 70\nink = cyan 25\nink = magenta 60\nink = yellow 80\n";
const char kPrinting[] = "[state]\nreads = forever\nstatus = 3\n";
const char kNoStatus[] = "[state]\nreads = forever\nstatus-result = none\n";
const char kNotYet[] = "[state]\nreads = forever\nstatus-result = notyet\n";
// A reply that decodes to RealStatusNo 21 (status 0, error 0xFF, no warnings).
const char kDecodesToError[] = "[state]\nreads = forever\nstatus = 0\nerror = 0xFF\nwarnings = none\n";
const char kReadFails[] = "[state]\nreads = forever\nstatus-result = -5\n";

// The entries a test made for another name, to be deleted at its end.
std::vector<std::wstring>& Decoys()
{
    static std::vector<std::wstring> decoys;
    return decoys;
}

class MonitoringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        AddTestPrinters();
        ASSERT_NE(nullptr, GetEngine().GetStatus);
    }
    void TearDown() override
    {
        while (m_started-- > 0)
            GetEngine().MonitoringEnd();
    }
    // Start (and open the channel) for the printer with the given states.
    void Begin(const char* states, bool openChannel = true, const wchar_t* printer = kPrinter,
               const char* mode = "0x0004")
    {
        UsePrinterStates(states, mode);
        ASSERT_EQ(0, StartMonitoring(printer));
        ++m_started;
        ASSERT_FALSE(EntryKey(printer).empty()) << "the start makes the printer's entry";
        if (openChannel) {
            DWORD channel = 0;
            ASSERT_EQ(0, GetEngine().GetChannel(&channel));
            ASSERT_EQ(0x10000005u, channel);
        }
    }
    void End()
    {
        ASSERT_GT(m_started, 0);
        --m_started;
        GetEngine().MonitoringEnd();
    }
    int m_started = 0;
};

std::vector<BYTE> Marker() { return std::vector<BYTE>{'o', 'l', 'd'}; }

TEST_F(MonitoringTest, WithoutMonitoringEveryExportRefusesAndWritesNothing)
{
    PollResult r = Poll(1);
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(-7, r.popup);
    EXPECT_EQ(-7, r.sound);
    EXPECT_EQ(-7, r.printing);
    EXPECT_EQ(-7, r.real);
    EXPECT_EQ(-7, r.simple);
    DWORD channel = 99;
    EXPECT_EQ(1, GetEngine().GetChannel(&channel));
    EXPECT_EQ(0u, channel);
    EXPECT_EQ(0, GetEngine().CheckModelID());
    int network = 5;
    EXPECT_EQ(-1, GetEngine().GetTimerValue(0, &network));
    GetEngine().MonitoringEnd(); // ends nothing, never crashes
    EXPECT_EQ(1, Poll(0).result);
}

TEST_F(MonitoringTest, NoStatusGivesZeroWithClearedFlags)
{
    Begin(kNoStatus);
    PollResult r = Poll(0);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(0, r.popup);
    EXPECT_EQ(0, r.sound);
    EXPECT_EQ(0, r.printing);
    EXPECT_EQ(0, r.real);
    EXPECT_EQ(-7, r.simple) << "the simple number gets no value";
}

TEST_F(MonitoringTest, StatusNotYetIsAFailureThatTouchesNoValue)
{
    Begin(kNotYet);
    WriteEntryDword(kPrinter, L"ComStatus", 2);
    WriteEntryBinary(kPrinter, L"Status", Marker());
    EXPECT_EQ(-1, Poll(1).result);
    DWORD com = 0;
    ASSERT_TRUE(ReadEntryDword(kPrinter, L"ComStatus", &com));
    EXPECT_EQ(2u, com);
    EXPECT_EQ(Marker(), ReadEntryBinary(kPrinter, L"Status"));
}

TEST_F(MonitoringTest, ValidReplyIsDecodedAndStoredWithItsChannel)
{
    struct Case {
        const char* states;
        int real, simple, printing;
    } cases[] = {
        {kReady, 1, 1, 1},
        {kPrinting, 11, 999, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.states);
        Begin(c.states);
        WriteEntryDword(kPrinter, L"ComStatus", 2);
        WriteEntryDword(kPrinter, L"Channel", 0);
        PollResult r = Poll(0);
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(c.real, r.real);
        EXPECT_EQ(c.simple, r.simple);
        EXPECT_EQ(c.printing, r.printing);
        std::vector<BYTE> stored = ReadEntryBinary(kPrinter, L"Status");
        ASSERT_GE(stored.size(), 12u);
        EXPECT_EQ(0, memcmp(stored.data(), "@BDC ST2\r\n", 10));
        EXPECT_EQ(stored.size(), 12u + (stored[10] | (stored[11] << 8))) << "exactly the reply, nothing more";
        DWORD value = 0;
        ASSERT_TRUE(ReadEntryDword(kPrinter, L"Channel", &value));
        EXPECT_EQ(0x10000005u, value);
        ASSERT_TRUE(ReadEntryDword(kPrinter, L"ComStatus", &value));
        EXPECT_EQ(1u, value);
        End();
    }
}

TEST_F(MonitoringTest, CommunicationErrorsBecomeForcedStatusNumbers)
{
    struct Case {
        const char* states;
        int enableError;
        int simple;
        DWORD comStatus;
    } cases[] = {
        {kDecodesToError, 1, 14, 4}, // reported: 22
        {kDecodesToError, 0, 11, 0}, // silent: 21
        {kReadFails, 1, 14, 4},
        {kReadFails, 0, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.states << " enable " << c.enableError);
        Begin(c.states);
        WriteEntryBinary(kPrinter, L"Status", Marker());
        WriteEntryDword(kPrinter, L"ComStatus", 1);
        SetNotify(kPrinter, c.simple, 1, 1);
        PollResult r = Poll(c.enableError);
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(c.simple, r.simple);
        EXPECT_EQ(0, r.real);
        EXPECT_EQ(0, r.printing);
        EXPECT_EQ(1, r.popup) << "the forced number's class decides";
        EXPECT_EQ(1, r.sound);
        DWORD com = 99;
        ASSERT_TRUE(ReadEntryDword(kPrinter, L"ComStatus", &com));
        EXPECT_EQ(c.comStatus, com);
        EXPECT_EQ(Marker(), ReadEntryBinary(kPrinter, L"Status")) << "an error reply is not stored";
        SetNotify(kPrinter, c.simple, 0, 0);
        End();
    }
}

TEST_F(MonitoringTest, OfflinePrinterAndComStatusThree)
{
    // With the channel open: offline wins over the error switch.
    ASSERT_TRUE(SetWorkOffline(kPrinter, true));
    Begin(kReadFails);
    PollResult r = Poll(1);
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(12, r.simple); // 72
    DWORD com = 0;
    ASSERT_TRUE(ReadEntryDword(kPrinter, L"ComStatus", &com));
    EXPECT_EQ(5u, com);
    End();

    // Without a channel: ComStatus 3 comes first and stays; else offline.
    struct Case {
        DWORD before;
        bool offline;
        int enableError;
        DWORD after;
    } cases[] = {
        {3, true, 1, 3},
        {3, false, 0, 3},
        {2, true, 1, 5},
        {2, false, 1, 2},
        {2, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ComStatus " << c.before << " offline " << c.offline);
        ASSERT_TRUE(SetWorkOffline(kPrinter, c.offline));
        Begin(kReady, false);
        WriteEntryDword(kPrinter, L"ComStatus", c.before);
        PollResult p = Poll(c.enableError);
        EXPECT_EQ(1, p.result);
        EXPECT_EQ(11, p.simple) << "without a channel every forced number takes the default row";
        EXPECT_EQ(0, p.real);
        ASSERT_TRUE(ReadEntryDword(kPrinter, L"ComStatus", &com));
        EXPECT_EQ(c.after, com);
        End();
    }
    SetWorkOffline(kPrinter, false);
}

TEST_F(MonitoringTest, RepeatedPaperNearEndNotifiesOnceUnlessPrinting)
{
    struct Case {
        const char* status;
        int printing;
        int secondPopup;
    } cases[] = {
        {"4", 1, 0},
        {"3", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // One ready read first, so no earlier poll's number carries over.
        std::string states = std::string("[state]\nstatus = 4\n[state]\nreads = forever\nstatus = ") + c.status +
                             "\nwarnings = 0x00\npaper = 0 10\n";
        Begin(states.c_str());
        SetNotify(kPrinter, 13, 1, 1);
        SetNotify(kPrinter, 1, 0, 1);
        PollResult ready = Poll(0);
        EXPECT_EQ(1, ready.real);
        EXPECT_EQ(0, ready.popup);
        PollResult first = Poll(0);
        EXPECT_EQ(82, first.real);
        EXPECT_EQ(13, first.simple);
        EXPECT_EQ(c.printing, first.printing);
        EXPECT_EQ(1, first.popup);
        EXPECT_EQ(1, first.sound);
        PollResult second = Poll(0);
        EXPECT_EQ(82, second.real);
        EXPECT_EQ(c.secondPopup, second.popup);
        EXPECT_EQ(c.secondPopup, second.sound);
        End();
    }
}

TEST_F(MonitoringTest, NotificationNeedsTheNotifySubkey)
{
    Begin(kReady);
    SetNotify(kPrinter, 1, 1, 1);
    EXPECT_EQ(1, Poll(0).popup);
    DeleteNotifyKey(kPrinter);
    PollResult r = Poll(0);
    // The same status again, not printing and not 13: notified again, but
    // without the subkey nothing pops up.
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(0, r.popup);
    EXPECT_EQ(0, r.sound);
}

// The entry's keys stay open between polls: what others change in the
// entry between two polls is seen by the second one.
TEST_F(MonitoringTest, ChangesToTheEntryBetweenPollsAreSeenByTheNext)
{
    struct Case {
        const char* what;
        void (*change)();
        int popup, sound;
    } cases[] = {
        {"notify value and sound switch", [] { SetNotify(kPrinter, 1, 1, 0); }, 1, 0},
        {"notify key made anew", [] { DeleteNotifyKey(kPrinter); SetNotify(kPrinter, 1, 1, 1); }, 1, 1},
        {"entry made anew at another index", [] {
             // Decoys take the free indexes up to the printer's old one (an
             // earlier program on this machine may have left lower ones
             // free); the printer's new entry comes after them.
             wchar_t path[520] = L"";
             std::wstring old = EntryKey(kPrinter);
             ASSERT_EQ(0, DeleteTargetPrnKey(old.c_str()));
             do {
                 ASSERT_LT(Decoys().size(), 64u) << "no decoy took the old index " << TestText::Narrow(old);
                 ASSERT_EQ(0, CreateTargetPrnKey(L"JOV Decoy Entry", FALSE, path, 520));
                 Decoys().push_back(path);
             } while (old != path);
             ASSERT_EQ(0, CreateTargetPrnKey(kPrinter, FALSE, path, 520));
             ASSERT_NE(old, std::wstring(path));
             SetNotify(kPrinter, 1, 1, 1);
         }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(kReady);
        SetNotify(kPrinter, 1, 0, 1);
        PollResult first = Poll(0);
        EXPECT_EQ(1, first.result);
        EXPECT_EQ(0, first.popup);
        c.change();
        WriteEntryBinary(kPrinter, L"Status", Marker());
        PollResult r = Poll(0);
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(c.popup, r.popup);
        EXPECT_EQ(c.sound, r.sound);
        std::vector<BYTE> stored = ReadEntryBinary(kPrinter, L"Status");
        ASSERT_GE(stored.size(), 10u);
        EXPECT_EQ(0, memcmp(stored.data(), "@BDC ST2\r\n", 10)) << "stored in the printer's entry as it is now";
        End();
    }
    for (const std::wstring& decoy : Decoys()) DeleteTargetPrnKey(decoy.c_str());
    Decoys().clear();
}

TEST_F(MonitoringTest, ModelCheckComparesTheDevicesModelIgnoringCase)
{
    struct Case {
        const wchar_t* printer;
        int expected;
    } cases[] = {
        {kPrinter, 1},        // "jovsim100" against "JOVSIM100"
        {kPrinterOther, 2},
        {kPrinterNoModel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected);
        Begin(kReady, false, c.printer);
        EXPECT_EQ(c.expected, GetEngine().CheckModelID());
        End();
    }
}

TEST_F(MonitoringTest, TimerValueMatrix)
{
    struct Case {
        const wchar_t* printer;
        const char* mode;
        bool openFirst;
        DWORD channel;
        int expected;
        int network;
    } cases[] = {
        {kPrinter, "0x0004", true, 0, 5, 0},            // set-up data, local
        {kPrinter, "0x8004", true, 0, 30, 1},           // set-up data, network
        {kPrinter, "0x0004", false, 0x02000001, -1, -9}, // channel not offered
        {kPrinterTwo, "0x0004", true, 0, 10, 0},        // resource string 1340
        {kPrinterTwo, "0x8004", false, 0x10000005, 30, 1}, // selected here as network: times 3
        {kPrinterTwo, "0x8004", false, 0, 10, 0},
        {kPrinterTwo, "0x8004", true, 0x10000005, 10, 1}, // the buffer knows the mode: no selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.printer == kPrinter ? "first" : "second") << " driver, mode "
                                        << c.mode << ", channel " << c.channel);
        Begin(kReady, c.openFirst, c.printer, c.mode);
        int network = -9;
        EXPECT_EQ(c.expected, GetEngine().GetTimerValue(c.channel, &network));
        EXPECT_EQ(c.network, network);
        End();
    }
    Begin(kReady);
    EXPECT_EQ(-1, GetEngine().GetTimerValue(0, nullptr));
}

TEST_F(MonitoringTest, EndClosesTheChannelAndASecondStartKeepsTheFirstBuffer)
{
    ASSERT_FALSE(IsZxApiLoaded());
    ClearJournal();
    Begin(kReady);
    ASSERT_EQ(0, StartMonitoring(kPrinter)); // second start: same buffer and channel
    ++m_started;
    EXPECT_EQ(1, Poll(0).real) << "the channel of the first start is still used";
    End();
    EXPECT_TRUE(IsZxApiLoaded()) << "one reference remains";
    EXPECT_EQ(1, Poll(0).result);
    EXPECT_EQ(1, CountJournalLines(ReadJournal(), "ZXCloseChannel"));
    End();
    EXPECT_FALSE(IsZxApiLoaded()) << "every reference is given back";
}

TEST_F(MonitoringTest, FailedStartGivesTheLibraryBack)
{
    Begin(kReady, false);
    End();
    ASSERT_FALSE(IsZxApiLoaded());
    // An empty port name makes the printer information invalid; the names of
    // the earlier printer still find the library, so the start takes it.
    EXPECT_EQ(1, StartMonitoring(kPrinter, nullptr, L""));
    EXPECT_FALSE(IsZxApiLoaded());
    EXPECT_EQ(1, GetEngine().GetChannel(nullptr));
}

} // namespace

// The printer's library stalls in every device-id and channel-list query
// (until released): no export holds the host's thread longer than the
// query's bound, a query while the first one is still in the library
// answers at once, and the library is released only after they return.
TEST_F(MonitoringTest, StalledDeviceIdQueryHoldsNoExportPastItsBound)
{
    const std::string event = "JovMonStall" + std::to_string(GetCurrentProcessId());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_TRUE(release);
    const DWORD bound = 10000; // the engine's bound of a query
    const size_t from = ReadJournal().size();
    Begin(("[state]\nreads = forever\nstall = ZXGetDeviceID ZXGetAvailableChannel\nstall-ms = 30000\nstall-event = " +
           event + "\n")
              .c_str(),
          false);
    ULONGLONG start = GetTickCount64();
    DWORD channel = 0;
    EXPECT_EQ(1, GetEngine().GetChannel(&channel)) << "no channel list within the bound";
    EXPECT_LT(GetTickCount64() - start, bound + 2000u);
    EXPECT_GE(GetTickCount64() - start, bound - 1000u);
    // The model check (its device identifier may be kept from an earlier
    // query of this process) is bounded too.
    start = GetTickCount64();
    GetEngine().CheckModelID();
    EXPECT_LT(GetTickCount64() - start, bound + 2000u);
    // Both queries are still in the library: the next ones answer at once.
    start = GetTickCount64();
    EXPECT_EQ(1, GetEngine().GetChannel(&channel));
    GetEngine().CheckModelID();
    EXPECT_LT(GetTickCount64() - start, 1000u);
    EXPECT_EQ(1, CountJournalLines(ReadJournal().substr(from), "ZXGetAvailableChannel")) << ReadJournal().substr(from);
    End();
    Sleep(300);
    EXPECT_EQ(std::string::npos, ReadJournal().find("ZXRelease", from)) << "released under the stalled queries";
    SetEvent(release);
    // Released, the late answers come back and the binding goes after them.
    const ULONGLONG end = GetTickCount64() + 5000;
    while (ReadJournal().find("ZXRelease", from) == std::string::npos && GetTickCount64() < end)
        Sleep(20);
    const std::string journal = ReadJournal().substr(from);
    ASSERT_NE(std::string::npos, journal.find("ZXRelease")) << journal;
    EXPECT_EQ(CountJournalLines(journal, "ZXGetAvailableChannel") + CountJournalLines(journal, "ZXGetDeviceID") -
                  CountJournalLines(journal, "stall-end") * 2,
              0)
        << "each stalled query came back (its stall line and its own line)\n"
        << journal;
    EXPECT_LT(journal.rfind("stall-end"), journal.find("ZXRelease")) << journal;
    CloseHandle(release);
}
