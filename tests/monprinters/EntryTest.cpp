// Monitored-printer entries in the program's private HKEY_CURRENT_USER:
// creating, finding, deleting and purging them, the notification defaults
// and the printer's own monitoring switch.
#include "MonitoredPrinterEntry.h"
#include "PlayedSpooler.h"
#include "RegDefaultValue.h"
#include "TestPrinter.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <string>
#include <vector>

using namespace MonPrnTest;

namespace {

const std::wstring kLocal = kLocalTargetKey;
const std::wstring kNetwork = kNetworkTargetKey;
// Pads the index to sixteen digits, so Entry(1) is the local base key plus "\P0000000000000001".
// The name's 17 characters and the terminator fit the 32 elements.
std::wstring Entry(int index)
{
    wchar_t name[32];
    _snwprintf(name, 32, L"P%016d", index);
    return kLocal + L"\\" + name;
}

// Both lists are emptied before and after each test, because the registry outlives the fixture
// object: an entry left behind would shift the first free index that the next test expects.
class Entries : public testing::Test {
protected:
    void SetUp() override { ClearEntries(); }
    void TearDown() override { ClearEntries(); }
    wchar_t path[MAX_PATH] = L"";
};

// The spooler here has no DeletePrinterDataW: the value goes from the
// printer's data key directly.
void RemoveJovSetting()
{
    const std::wstring key = std::wstring(L"System\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter +
                             L"\\PrinterDriverData";
    // The result is ignored since the value may not exist yet; the query through the spooler below
    // is what proves it gone.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), kJovSettingValue);
    HANDLE printer = nullptr;
    // An ASSERT in a helper returns from the helper only, so the calling test records the failure
    // but goes on.
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinter), &printer, nullptr));
    DWORD type = 0, value = 0, needed = 0;
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS),
              GetPrinterDataW(printer, const_cast<wchar_t*>(kJovSettingValue), &type, reinterpret_cast<BYTE*>(&value),
                              sizeof(value), &needed));
    ClosePrinter(printer);
}

} // namespace

TEST_F(Entries, CreateUsesFirstFreeIndexAndLookupIgnoresCase)
{
    // The look-up tells its failures apart: 4 while the list's base key is missing, 1 when the
    // list exists without the name, 5 when the path does not fit.
    EXPECT_EQ(4, GetTargetPrnKey(L"Alpha", FALSE, path, MAX_PATH)) << "no base key yet";

    ASSERT_EQ(0, CreateTargetPrnKey(L"Alpha", FALSE, path, MAX_PATH));
    EXPECT_EQ(kLocal + L"\\P0000000000000000", path);
    // A new entry starts with setting 0 and timer 10, without any profile being read here.
    EXPECT_EQ(0u, ReadDwordValue(path, kEntrySettingValue));
    EXPECT_EQ(10u, ReadDwordValue(path, kEntryTimerValue));
    ASSERT_EQ(0, CreateTargetPrnKey(L"Beta Printer", FALSE, path, MAX_PATH));
    EXPECT_EQ(Entry(1), path);

    // Deleting index 0 while index 1 stays leaves a gap. Gamma must fill it; counting the entries
    // or appending after the last one would not give Entry(0).
    ASSERT_EQ(0, DeleteTargetPrnKey(Entry(0).c_str()));
    ASSERT_EQ(0, CreateTargetPrnKey(L"Gamma", FALSE, path, MAX_PATH));
    EXPECT_EQ(Entry(0), path) << "a freed index is taken again";

    EXPECT_EQ(0, GetTargetPrnKey(L"bETA pRINTER", FALSE, path, MAX_PATH));
    EXPECT_EQ(Entry(1), path);
    // Alpha's entry is deleted but the list is still there, hence 1 and not 4. The output is
    // emptied too, so the path of Beta Printer from the look-up before cannot be mistaken for a
    // result.
    EXPECT_EQ(1, GetTargetPrnKey(L"Alpha", FALSE, path, MAX_PATH));
    EXPECT_STREQ(L"", path);
    // The backslash and entry name alone take 18 characters, which leaves no room in 20 for the
    // base key and the terminator.
    EXPECT_EQ(5, GetTargetPrnKey(L"Gamma", FALSE, path, 20)) << "a key path longer than the output";

    // Network entries are a list of their own, by port name.
    EXPECT_EQ(4, GetTargetPrnKey(L"Gamma", TRUE, path, MAX_PATH));
    ASSERT_EQ(0, CreateTargetPrnKey(L"IP_10.0.0.9", TRUE, path, MAX_PATH));
    EXPECT_EQ(kNetwork + L"\\P0000000000000000", path);
    EXPECT_EQ(0, GetTargetPrnKey(L"ip_10.0.0.9", TRUE, path, MAX_PATH));
    // The flag alone selects the list: the port just found with TRUE is unknown among the local
    // entries.
    EXPECT_EQ(1, GetTargetPrnKey(L"IP_10.0.0.9", FALSE, path, MAX_PATH));
}

TEST_F(Entries, CreateStopsWhenTheSubkeyCannotBeCreated)
{
    // Below a volatile base key no lasting subkey can be made: every index
    // would fail the same way.
    HKEY base = nullptr;
    // Windows refuses a non-volatile subkey below a volatile key, which gives a creation failure
    // that does not depend on access rights or on the index tried.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kLocalTargetKey, 0, nullptr, REG_OPTION_VOLATILE,
                                             KEY_ALL_ACCESS, nullptr, &base, nullptr));
    RegCloseKey(base);
    // The time limit catches a loop that goes on through the indices after the first failure. The
    // unsigned subtraction stays right even if the tick count wraps in between.
    const DWORD start = GetTickCount();
    EXPECT_EQ(3, CreateTargetPrnKey(L"Alpha", FALSE, path, MAX_PATH));
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_TRUE(ListEntries(kLocalTargetKey).empty());
}

TEST_F(Entries, DeletionsReportWhatFailed)
{
    const std::wstring tree = kLocal + L"\\Tree";
    // One call makes A, B and C, since creating a key also creates the missing keys above it. The
    // nesting and the sibling A2 make the deletion recurse and go on to a second branch.
    AddRawEntry(tree.c_str(), L"A\\B\\C", L"deep");
    AddRawEntry(tree.c_str(), L"A2", nullptr);
    EXPECT_EQ(0, DeleteRegKeyTree(tree.c_str()));
    EXPECT_FALSE(KeyExists(tree.c_str()));
    EXPECT_EQ(-1, DeleteRegKeyTree(tree.c_str())) << "a missing key";
    EXPECT_EQ(-1, DeleteTargetPrnKey(tree.c_str()));

    // An entry holding a subkey whose path is longer than 260 characters
    // cannot be deleted: that is a failure, and the entry is marked.
    ASSERT_EQ(0, CreateTargetPrnKey(L"Stuck", FALSE, path, MAX_PATH));
    const std::wstring stuck = path;
    // 250 characters stay within the 255 allowed for one key name, so the subkey can be created.
    // With its backslash and the 18 characters of "\P" and sixteen digits the path has 269
    // characters before the base key is counted, past the 260 limit.
    AddRawEntry(stuck.c_str(), std::wstring(250, L'x').c_str(), nullptr);
    EXPECT_EQ(-1, DeleteTargetPrnKey(stuck.c_str()));
    EXPECT_TRUE(KeyExists(stuck.c_str()));
    // The setting was 0 at creation, so 255 can only come from the failed deletion.
    EXPECT_EQ(255u, ReadDwordValue(stuck.c_str(), kEntrySettingValue));
}

TEST_F(Entries, PurgeRemovesStaleEntriesAndKeepsLiveOnes)
{
    // Two stale entries in a row catch an enumeration that advances its index after a deletion:
    // the second would move into the freed position and be skipped.
    AddRawEntry(kLocalTargetKey, L"P0000000000000000", L"MonPrn Gone One");
    AddRawEntry(kLocalTargetKey, L"P0000000000000001", L"MonPrn Gone Two");
    AddRawEntry(kLocalTargetKey, L"P0000000000000002", L"monprn TEST printer");   // live, any case
    AddRawEntry(kLocalTargetKey, L"P0000000000000003", L"MonPrn Gone Stuck");
    AddRawEntry(Entry(3).c_str(), std::wstring(250, L'y').c_str(), nullptr);      // cannot be deleted
    // An empty name and a missing name are separate cases, and both make an entry stale, in the
    // local list as in the network list.
    AddRawEntry(kLocalTargetKey, L"P0000000000000004", L"");
    AddRawEntry(kLocalTargetKey, L"P0000000000000005", nullptr);
    AddRawEntry(kNetworkTargetKey, L"P0000000000000000", nullptr);
    AddRawEntry(kNetworkTargetKey, L"P0000000000000001", L"IP_10.0.0.8");
    AddRawEntry(kNetworkTargetKey, L"P0000000000000002", L"");

    const DWORD start = GetTickCount();
    // The entry that cannot be deleted neither turns the result into a failure nor keeps the purge
    // from reaching entries 4 and 5 behind it. The time limit catches endless retries on it.
    EXPECT_EQ(0, PurgeTargetPrnKeys());
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_EQ((std::vector<std::wstring>{L"P0000000000000002", L"P0000000000000003"}), ListEntries(kLocalTargetKey));
    // The named port entry stays although no printer of that name was set up; only the nameless
    // ones go.
    EXPECT_EQ(std::vector<std::wstring>{L"P0000000000000001"}, ListEntries(kNetworkTargetKey));
}

// An entry goes with its printer only: a printer whose open fails while the
// spooler's list of local printers and connections still holds it (the
// spooler restarting, a connection's print server out of reach) keeps its
// entry; once the list lacks it, the entry goes, whatever the open said.
TEST_F(Entries, PurgeKeepsTheEntriesOfPrintersThatCannotBeOpenedOnlyNow)
{
    const wchar_t connection[] = L"\\\\MONPRNSRV\\MonPrn Queue";
    // The last two rows repeat the open errors of the first two with the printer unlisted, and the
    // result turns from both entries kept to none. So the list decides, not the error code.
    const struct {
        const char* what;
        DWORD error;      // of the test printer's open
        bool unlisted;    // the list lacks the test printer
        bool connection;  // the list holds the connection
        std::vector<std::wstring> kept;
    } cases[] = {
        {"spooler not answering", RPC_S_SERVER_UNAVAILABLE, false, true,
         {L"P0000000000000000", L"P0000000000000001"}},
        {"no such printer, but listed", ERROR_INVALID_PRINTER_NAME, false, true,
         {L"P0000000000000000", L"P0000000000000001"}},
        {"no such printer, no longer listed", ERROR_INVALID_PRINTER_NAME, true, false, {}},
        {"spooler not answering, no longer listed", RPC_S_SERVER_UNAVAILABLE, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearEntries();
        AddRawEntry(kLocalTargetKey, L"P0000000000000000", kPrinter);
        AddRawEntry(kLocalTargetKey, L"P0000000000000001", connection); // its open fails: no such server here
        // Neither openable nor listed in any row, so this entry must go even where the other two
        // stay.
        AddRawEntry(kLocalTargetKey, L"P0000000000000002", L"MonPrn Gone");
        // Constructed anew for each row, so every case starts with its own open error and list.
        CPlayedSpooler spooler(kPrinter, c.error);
        if (c.unlisted) spooler.Unlist(kPrinter);
        if (c.connection) spooler.ListConnection(connection);
        PurgeTargetPrnKeys(); // -1: there is no network list
        EXPECT_EQ(c.kept, ListEntries(kLocalTargetKey));
    }
}

TEST_F(Entries, PurgeOfEmptyOrMissingLists)
{
    EXPECT_EQ(-1, PurgeTargetPrnKeys()) << "no lists at all";
    AddRawEntry(kLocalTargetKey, L"P0000000000000000", L"MonPrn Gone");
    EXPECT_EQ(-1, PurgeTargetPrnKeys()) << "the network list is missing, the local one is still purged";
    EXPECT_TRUE(ListEntries(kLocalTargetKey).empty());
    HKEY key = nullptr;
    // An empty list is enough: once the network key exists the result changes from -1 to 0, though
    // there is nothing to purge.
    RegCreateKeyExW(HKEY_CURRENT_USER, kNetworkTargetKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(0, PurgeTargetPrnKeys());
}

TEST_F(Entries, NotifyDefaultsKeepTheUsersChoices)
{
    ASSERT_EQ(0, CreateTargetPrnKey(kPrinter, FALSE, path, MAX_PATH));
    const std::wstring notify = std::wstring(path) + L"\\Notify";
    ASSERT_TRUE(SetNotifyDefaults(path, kModelRecorder, ProfilePath().c_str()));
    // The profile section has ITEMNUM=2 with ITEM001=1 and ITEM002=0, so exactly 001 and 002 are
    // written. ITEM003=1 lies past the count and ITEM01=7 lacks the three digits.
    EXPECT_EQ(1u, ReadDwordValue(notify.c_str(), L"001"));
    EXPECT_EQ(0u, ReadDwordValue(notify.c_str(), L"002"));
    EXPECT_EQ(0xDEADBEEF, ReadDwordValue(notify.c_str(), L"003")) << "beyond ITEMNUM";
    EXPECT_EQ(0xDEADBEEF, ReadDwordValue(notify.c_str(), L"01"));

    // The user switches 001 off and 002 goes missing: a second run keeps
    // the choice and fills the gap.
    DWORD off = 0;
    // The profile's default for 001 is 1, so a run that simply rewrote the defaults would show up
    // as 1 below.
    RegSetKeyValueW(HKEY_CURRENT_USER, notify.c_str(), L"001", REG_DWORD, &off, sizeof(off));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, notify.c_str(), L"002");
    ASSERT_TRUE(SetNotifyDefaults(path, kModelRecorder, ProfilePath().c_str()));
    EXPECT_EQ(0u, ReadDwordValue(notify.c_str(), L"001"));
    EXPECT_EQ(0u, ReadDwordValue(notify.c_str(), L"002"));

    EXPECT_FALSE(SetNotifyDefaults(path, kModelNoItems, ProfilePath().c_str())) << "no ITEMNUM";
    EXPECT_FALSE(SetNotifyDefaults(path, kModelRecorder, (InstallFolder() + L"\\none.ini").c_str()));
}

TEST_F(Entries, RegDefaultValuesFromTheProfile)
{
    ASSERT_EQ(0, CreateTargetPrnKey(kPrinter, FALSE, path, MAX_PATH));
    EXPECT_EQ(0, SetRegDefaultValue(ProfilePath().c_str(), kModelRecorder, path));
    EXPECT_EQ(1u, ReadDwordValue(path, L"SoundNotifyEnable"));
    EXPECT_EQ(1u, ReadDwordValue(path, L"TrayIconEnable"));
    EXPECT_EQ(0u, ReadDwordValue(path, L"TrayIconSelected"));
    EXPECT_EQ(1u, ReadDwordValue((std::wstring(path) + L"\\Notify").c_str(), L"001"));

    // This section has the switches but no ITEMNUM, so the notification part fails with 4.
    // SoundNotifyEnable goes from 1 to 0: unlike the notification items, an existing switch is
    // overwritten.
    EXPECT_EQ(4, SetRegDefaultValue(ProfilePath().c_str(), kModelNoItems, path));
    EXPECT_EQ(0u, ReadDwordValue(path, L"SoundNotifyEnable")) << "the switches are written all the same";
    // The entry must exist beforehand; a missing one gives 1 and is not created on the way.
    EXPECT_EQ(1, SetRegDefaultValue(ProfilePath().c_str(), kModelRecorder, (kLocal + L"\\P9").c_str()));
    EXPECT_FALSE(KeyExists((kLocal + L"\\P9").c_str()));
}

TEST(JovSetting, SwitchedOffOrMissingPrintersAreInvalid)
{
    HANDLE printer = nullptr;
    // Writing printer data needs more than the default access, hence the explicit request.
    PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinter), &printer, &all));
    RemoveJovSetting();
    EXPECT_FALSE(IsJovInvalid(kPrinter)) << "no value";
    struct Case {
        DWORD value;
        bool invalid;
    };
    // Only the exact value 1 switches monitoring off. 0x101 has 1 in its low byte and would be
    // taken for it if just one byte were compared.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{0x101, false}}) {
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  SetPrinterDataW(printer, const_cast<wchar_t*>(kJovSettingValue), REG_DWORD,
                                  reinterpret_cast<BYTE*>(const_cast<DWORD*>(&c.value)), sizeof(DWORD)));
        EXPECT_EQ(c.invalid, IsJovInvalid(kPrinter)) << c.value;
    }
    ClosePrinter(printer);
    // The value lies under HKEY_LOCAL_MACHINE, outside the private user key, so it has to be
    // removed explicitly or it would outlast the test.
    RemoveJovSetting();
    // A name that cannot be opened counts as invalid, while an empty or null name does not.
    EXPECT_TRUE(IsJovInvalid(L"MonPrn No Such Printer"));
    EXPECT_FALSE(IsJovInvalid(L""));
    EXPECT_FALSE(IsJovInvalid(nullptr));
}
