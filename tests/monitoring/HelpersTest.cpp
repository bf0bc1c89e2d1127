// The monitoring exports' helpers, linked from the engine library: the job
// packet test, the values of a printer's entry, the notification list; and
// a start with a file-port job through the real engine.
#include "MonitoringEnv.h"

#include "CopyDataPacket.h"
#include "MonitoredPrinterEntry.h"
#include "MonitoringHelpers.h"
#include "SimFixture.h"
#include "StatusValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mon;

namespace {

TEST(MonitoringHelpers, FilePortJobPackets)
{
    // The result and the job id are checked apart. A trailer starting with 7 together with an item
    // of kind 10 gives 1; with 8 or no trailer the result is 0, yet the id is still read. Text
    // that is no number, or 99999999999, which does not fit a DWORD, gives id 0 with the result
    // still 1.
    struct Case {
        const char* what;
        std::vector<BYTE> packet;
        int expected;
        DWORD jobId;
    } cases[] = {
        {"file-port job", BuildCopyDataPacket({{10, L"1234"}}, {7, 0, 0, 0}), 1, 1234},
        {"last job item wins", BuildCopyDataPacket({{10, L"5"}, {11, L"2"}, {10, L"77"}}, {7}), 1, 77},
        {"another request kind", BuildCopyDataPacket({{10, L"1234"}}, {8, 0, 0, 0}), 0, 1234},
        {"no job item", BuildCopyDataPacket({{11, L"1"}}, {7}), 0, 0},
        {"no trailer", BuildCopyDataPacket({{10, L"9"}}, {}), 0, 9},
        {"job id not a number", BuildCopyDataPacket({{10, L"x12"}}, {7}), 1, 0},
        {"job id too large", BuildCopyDataPacket({{10, L"99999999999"}}, {7}), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a value that no case expects, so an expected 0 proves that the function wrote
        // the id.
        DWORD jobId = 0xDEAD;
        EXPECT_EQ(c.expected, IsPrintingPortFile(c.packet.data(), &jobId));
        EXPECT_EQ(c.jobId, jobId);
    }

    // A header whose sizes lie: nothing is read beyond the packet.
    std::vector<BYTE> lying = BuildCopyDataPacket({{10, L"1234"}}, {7});
    // Still positive as a signed 32-bit number, so a sign test alone would not refuse it; 16 more
    // would reach 0x80000000.
    DWORD tooLong = 0x7FFFFFF0;
    memcpy(&lying[8], &tooLong, 4);  // table size
    memcpy(&lying[16], &tooLong, 4); // entry count
    DWORD jobId = 0xDEAD;
    // Only the result counts for a refused packet; what jobId holds afterwards is left open.
    EXPECT_EQ(0, IsPrintingPortFile(lying.data(), &jobId));
    EXPECT_EQ(0, IsPrintingPortFile(nullptr, &jobId));
}

TEST(MonitoringHelpers, ModelText)
{
    // One object serves all the calls, so the second match also shows that an earlier model text
    // is replaced.
    CWideString model;
    EXPECT_TRUE(ExtractModelText(L"MFG:K;MDL:JOVSIM100;CLS:PRINTER;", model));
    EXPECT_STREQ(L"JOVSIM100", model.GetText());
    // The last field has no semicolon: the value then runs to the end of the text.
    EXPECT_TRUE(ExtractModelText(L"MFG:K;MDL:LAST", model));
    EXPECT_STREQ(L"LAST", model.GetText());
    EXPECT_FALSE(ExtractModelText(L"MFG:K;CLS:PRINTER;", model));
    EXPECT_TRUE(EqualsIgnoringAsciiCase(L"JovSim100", L"JOVSIM100"));
    // A text that is only the beginning of the other is not equal, so the comparison has to reach
    // the end of both.
    EXPECT_FALSE(EqualsIgnoringAsciiCase(L"JOVSIM10", L"JOVSIM100"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase(L"\x00e9", L"\x00c9")) << "only A-Z fold";
}

class EntryValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        AddTestPrinters();
        UsePrinterStates("[state]\nreads = forever\n");
        // A start makes the entry; the values are then the test's.
        ASSERT_EQ(0, StartMonitoring(kPrinter));
        GetEngine().MonitoringEnd();
        ASSERT_FALSE(EntryKey(kPrinter).empty());
        // The tests rely on this printer having no entry. A test that makes one has to delete it
        // again, or this check stops the later tests of the fixture.
        ASSERT_TRUE(EntryKey(kNoEntryPrinter).empty());
    }
};

TEST_F(EntryValues, WithoutAnEntryNothingIsWrittenOrNotified)
{
    BYTE reply[] = {1, 2, 3};
    EXPECT_EQ(1, SetStatusToRegistry(kNoEntryPrinter, L"FILE:", reply, 3, 4));
    // 1 stands for a missing entry; an entry that merely lacks the value reads as 2, as
    // StatusChannelAndComStatus checks.
    EXPECT_EQ(1u, GetComStatus(kNoEntryPrinter, L"FILE:"));
    SetComStatus(kNoEntryPrinter, L"FILE:", 4);
    EXPECT_TRUE(EntryKey(kNoEntryPrinter).empty()) << "no entry is made";
    // 7 is never an expected answer, so the zeros below show that both outputs are written even
    // when the call returns 1.
    int sound = 7, popup = 7;
    EXPECT_EQ(1, CheckSoundNotify(kNoEntryPrinter, L"FILE:", 13, &sound, &popup));
    EXPECT_EQ(0, sound);
    EXPECT_EQ(0, popup);
}

TEST_F(EntryValues, StatusChannelAndComStatus)
{
    // The zero byte in the middle shows that the reply is stored by its length of 4 and not as
    // text that ends at the first zero.
    BYTE reply[] = {'@', 'B', 0, 'C'};
    ASSERT_EQ(0, SetStatusToRegistry(kPrinter, L"FILE:", reply, 4, 0x10000005));
    EXPECT_EQ(std::vector<BYTE>(reply, reply + 4), ReadEntryBinary(kPrinter, L"Status"));
    DWORD channel = 0;
    ASSERT_TRUE(ReadEntryDword(kPrinter, L"Channel", &channel));
    EXPECT_EQ(0x10000005u, channel);

    // The result is ignored because the value may already be absent; either way the next read
    // finds none.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, EntryKey(kPrinter).c_str(), L"ComStatus");
    EXPECT_EQ(2u, GetComStatus(kPrinter, L"FILE:")) << "missing reads as taken";
    SetComStatus(kPrinter, L"FILE:", 5);
    EXPECT_EQ(5u, GetComStatus(kPrinter, L"FILE:"));
}

TEST_F(EntryValues, SoundFollowsThePopUpOfTheClass)
{
    // The pop-up belongs to the class, the sound switch to the whole printer. With 0/1 the sound
    // is enabled but still reported as 0, because the class has no pop-up.
    struct Case {
        DWORD popup, soundEnable;
        int expectedPopup, expectedSound;
    } cases[] = {{1, 1, 1, 1}, {1, 0, 1, 0}, {0, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.popup << "/" << c.soundEnable);
        SetNotify(kPrinter, 501, c.popup, c.soundEnable);
        int sound = 7, popup = 7;
        EXPECT_EQ(0, CheckSoundNotify(kPrinter, L"FILE:", 501, &sound, &popup));
        EXPECT_EQ(c.expectedPopup, popup);
        EXPECT_EQ(c.expectedSound, sound);
    }
    int sound = 7, popup = 7;
    EXPECT_EQ(0, CheckSoundNotify(kPrinter, L"FILE:", 777, &sound, &popup)) << "a class without a value";
    EXPECT_EQ(0, popup);
    EXPECT_EQ(0, sound);
    // A class without a value still returns 0 with both outputs 0, whereas a missing Notify key
    // returns 1, like a missing entry.
    DeleteNotifyKey(kPrinter);
    EXPECT_EQ(1, CheckSoundNotify(kPrinter, L"FILE:", 501, &sound, &popup));
    EXPECT_EQ(0, popup);
}

// A held entry watches the printer list for added entries with one change
// notification: polls while the printer has no entry look it up again but
// arm nothing more; the notification that fires is armed anew.
TEST_F(EntryValues, HeldEntryArmsOneNotificationWhileThePrinterHasNone)
{
    CHeldStatusEntry held;
    for (int poll = 0; poll < 5; ++poll)
        EXPECT_EQ(nullptr, held.Key(kNoEntryPrinter, L"FILE:"));
    EXPECT_EQ(1u, held.ArmedNotifications());

    wchar_t path[512];
    // Making the entry changes the watched list and fires the notification. The next Key call arms
    // it again, taking the count from 1 to 2; the call after that returns the held key and adds
    // nothing.
    ASSERT_EQ(0, CreateTargetPrnKey(kNoEntryPrinter, FALSE, path, 512));
    HKEY key = held.Key(kNoEntryPrinter, L"FILE:");
    EXPECT_NE(nullptr, key) << "the entry that appeared is found at the next poll";
    EXPECT_EQ(key, held.Key(kNoEntryPrinter, L"FILE:")) << "and held";
    EXPECT_EQ(2u, held.ArmedNotifications());
    // The holder lets go before the entry is deleted, and the deletion restores the state that
    // SetUp demands of this printer.
    held.Drop();
    EXPECT_EQ(0, DeleteTargetPrnKey(path));
}

TEST(MonitoringHelpers, NotificationItemsOfTheResourceModule)
{
    std::wstring path = CSimFixture::InstallFolder(1) + L"\\" + JovSim::kResDll;
    // Loaded as data, the module offers its resources without any of its code being run.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module) << "resource module";
    // The classes are expected in the order in which the module lists them, which is not numeric.
    // The index is the caller's cursor: five items move it from 0 to 5.
    const int classes[] = {12, 11, 9, 501, 13};
    int index = 0;
    for (int expectedClass : classes) {
        wchar_t text[260] = {};
        int notifyClass = 0;
        ASSERT_EQ(0, GetNextNotifyItem(module, &index, text, &notifyClass));
        EXPECT_EQ(expectedClass, notifyClass);
        EXPECT_NE(L'\0', text[0]);
    }
    EXPECT_EQ(5, index);
    wchar_t text[260];
    int notifyClass = 0;
    // Past the last item the call returns 1 and sets the cursor back to 0, so the same variable
    // can start a new pass; a negative cursor is treated alike.
    EXPECT_EQ(1, GetNextNotifyItem(module, &index, text, &notifyClass));
    EXPECT_EQ(0, index);
    index = -3;
    EXPECT_EQ(1, GetNextNotifyItem(module, &index, text, &notifyClass));
    EXPECT_EQ(0, index);
    FreeLibrary(module);
}

TEST(MonitoringStart, FilePortJobIsFollowedAndStartsNoMonitoring)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    AddTestPrinters();
    UsePrinterStates("[state]\nreads = forever\n");
    std::vector<BYTE> packet = BuildCopyDataPacket({{10, L"4321"}}, {7, 0, 0, 0});
    DWORD started = GetTickCount();
    EXPECT_EQ(1, StartMonitoring(kPrinter, packet.data()));
    // The unsigned difference stays right even if the tick counter wraps during the wait.
    EXPECT_LT(GetTickCount() - started, 20000u) << "the wait ends";
    EXPECT_FALSE(IsZxApiLoaded()) << "no reference is taken";
    // GetChannel serves as the probe for a running monitoring: 1 here, 0 after the ordinary start
    // below.
    EXPECT_EQ(1, GetEngine().GetChannel(nullptr)) << "no monitor buffer";

    // A packet of another kind starts as usual.
    std::vector<BYTE> other = BuildCopyDataPacket({{10, L"4321"}}, {8, 0, 0, 0});
    EXPECT_EQ(0, StartMonitoring(kPrinter, other.data()));
    EXPECT_EQ(0, GetEngine().GetChannel(nullptr));
    GetEngine().MonitoringEnd();
}

} // namespace
