// Tray-program registration with the simulated driver: autostart values in
// the user's Run key, their command files, the real jovtray.exe started
// from them, the monitored-printer entries of the installer road, and the
// installer road's single steps.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "MonitoredPrinterEntry.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SharedPrinterMap.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TrayRegistration.h"

using namespace RegTest;

namespace {

// Runs the tray-program registration against a simulated printer driver, using the real user
// registry, temporary folder and tray program. Registering writes a command file and a Run value
// that names it; the tests read the value back, start it as a log-on would and wait for the tray
// window. Other tests work on the numbered entries of monitored printers: finding, filling,
// purging and deleting them. The fixture adds its two printers once per suite and clears entries
// and Run values before each test, so the order of the tests does not matter.
const wchar_t kPrinterA[] = L"JOV Reg Test A";        // first driver
const wchar_t kPrinterOther[] = L"JOV Reg Test Other"; // second driver: no profile value
const std::wstring kTray1 = std::wstring(JovSim::kInstallFolder) + L"\\jovtray.exe";

// The index is padded with zeros to 16 digits: index 3 gives P0000000000000003 below the local or
// the network key.
std::wstring EntryPath(int index, bool network = false)
{
    wchar_t path[MAX_PATH];
    _snwprintf(path, MAX_PATH, L"%s\\P%016d", network ? kNetworkTargetKey : kLocalTargetKey, index);
    return path;
}

// Creates the entry as the registration would find it. A failed assertion in here leaves just this
// helper; the calling test goes on.
void MakeEntry(int index, const wchar_t* name, DWORD setting = 0, bool network = false)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, EntryPath(index, network).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A null name leaves the value out altogether, which is a different case from an empty name;
    // the purge test uses both. The size counts the closing NUL, as REG_SZ data should.
    if (name)
        RegSetValueExW(key, kEntryNameValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, kEntrySettingValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&setting), sizeof setting);
    RegCloseKey(key);
}

bool EntryExists(int index, bool network = false)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, EntryPath(index, network).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}


// Returns an empty text when the value is absent as well as when it is empty, because the buffer
// starts out empty.
std::wstring EntryName(const std::wstring& path)
{
    wchar_t data[300] = L"";
    DWORD size = sizeof data - sizeof(wchar_t);
    RegGetValueW(HKEY_CURRENT_USER, path.c_str(), kEntryNameValue, RRF_RT_REG_SZ, nullptr, data, &size);
    return data;
}



class TrayRegistration : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AddTestPrinter(kPrinterA, JovSim::kDriverName);
        AddTestPrinter(kPrinterOther, JovSim::kDriverName2);
    }
    static void TearDownTestSuite()
    {
        // The tray program is closed before the printer it was started for is deleted.
        CloseTray(kPrinterA, kDefaultPrinterMapName);
        DeleteTestPrinter(kPrinterA);
        DeleteTestPrinter(kPrinterOther);
        ClearEntries();
    }
    void SetUp() override
    {
        // GTEST_SKIP ends SetUp, and gtest then leaves out the test body, so no test runs against
        // a machine without the driver.
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        // Every test starts from a user without entries and autostart values.
        ClearEntries();
        // USB001 is in the list because a printer without a name is registered under its port
        // name.
        for (const wchar_t* name : {kPrinterA, kPrinterOther, JovSim::kPrinterNameOther, L"USB001"})
            DeleteRunValue(name);
    }
    // Also runs when an assertion ends a test early. A tray window left open would otherwise
    // satisfy the wait of the next test.
    void TearDown() override { CloseTray(kPrinterA, kDefaultPrinterMapName); }
};

TEST_F(TrayRegistration, AutostartValueStartsTheTrayProgramAndKeepsItsCommandFile)
{
    ASSERT_EQ(1, RegStartupEntry(1, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    std::wstring value;
    ASSERT_TRUE(GetRunValue(kPrinterA, &value));
    const std::wstring file = CommandFileOf(value);
    EXPECT_EQ(L"\"" + kTray1 + L"\" /FU \"" + file + L"\" /EF \"HKCU\"", value);
    // Position 0 means that the path begins with the temporary folder; a path without it would
    // give npos.
    EXPECT_EQ(0u, file.find(CTestFile::TempFolder())) << file;
    // This road writes plain quoted values, each line ending with a line feed. The installer road
    // below writes length prefixes instead.
    EXPECT_EQ(L"/P \"JOV Reg Test A\"\n/O \"FILE:\"\n/M \"JOVSIM100\"\n", CTestFile::ReadUtf16(file));

    // The log-on start: the real tray program comes up for the printer and
    // keeps the command file for the next log-on.
    ASSERT_TRUE(StartCommandLine(value));
    ASSERT_NE(nullptr, WaitForTrayWindow(kPrinterA, kDefaultPrinterMapName)) << value;
    EXPECT_TRUE(CTestFile::Exists(file));
    CloseTray(kPrinterA, kDefaultPrinterMapName);

    // A new registration replaces the value and removes the old file.
    ASSERT_EQ(1, RegStartupEntry(1, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    std::wstring renewed;
    ASSERT_TRUE(GetRunValue(kPrinterA, &renewed));
    EXPECT_NE(file, CommandFileOf(renewed));
    EXPECT_FALSE(CTestFile::Exists(file));
    EXPECT_TRUE(CTestFile::Exists(CommandFileOf(renewed)));

    // Switched off: value and file go; a second time changes nothing.
    ASSERT_EQ(1, RegStartupEntry(0, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    EXPECT_FALSE(GetRunValue(kPrinterA));
    EXPECT_FALSE(CTestFile::Exists(CommandFileOf(renewed)));
    // Counted after the value is gone: switching off once more must succeed and neither create nor
    // delete a command file.
    const size_t files = TempCommandFiles().size();
    ASSERT_EQ(1, RegStartupEntry(0, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    EXPECT_FALSE(GetRunValue(kPrinterA));
    EXPECT_EQ(files, TempCommandFiles().size());
}

// The user's Run key taken away for a while (its values put back after).
class RunKeyAway {
public:
    // Copies each value with its type and raw bytes, then deletes the key. Away tells whether the
    // deletion worked, and a test must check it, since with the key still there the registration
    // would simply succeed.
    RunKeyAway()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            for (DWORD i = 0;; ++i) {
                wchar_t name[300];
                DWORD nameChars = 300, type = 0, bytes = 0;
                // Without a data buffer this call reports just the size of the data; the second
                // call below fetches them. The loop ends when no value has the index i.
                if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
                // The two extra bytes keep the buffer from being empty for a value without data.
                // The resize below cuts it to what was read.
                std::vector<BYTE> data(bytes + 2);
                // The first call replaced the buffer size by the length of the name without its
                // NUL. Left like that, the second call would find the buffer one character too
                // small.
                nameChars = 300;
                bytes = static_cast<DWORD>(data.size());
                if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data.data(), &bytes) == ERROR_SUCCESS) {
                    data.resize(bytes);
                    m_values.push_back({name, type, data});
                }
            }
            RegCloseKey(key);
        }
        m_away = RegDeleteTreeW(HKEY_CURRENT_USER, kRunKey) == ERROR_SUCCESS;
    }
    // Runs at the end of the scope even when an assertion leaves the test early, so the user's own
    // autostart values come back in that case too.
    ~RunKeyAway()
    {
        HKEY key = nullptr;
        // Creates the key again, or opens it if it has come back in the meantime.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (const Value& v : m_values)
            RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        RegCloseKey(key);
    }
    bool Away() const { return m_away; }

private:
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Value> m_values;
    bool m_away = false;
};

// An autostart value that cannot be written leaves no command file behind:
// nothing would ever read or remove it.
TEST_F(TrayRegistration, NoCommandFileIsLeftWhenTheAutostartValueCannotBeWritten)
{
    const size_t files = TempCommandFiles().size();
    {
        RunKeyAway away;
        ASSERT_TRUE(away.Away());
        // The call still returns 1, so its result does not tell that the value is missing; the two
        // checks below do.
        EXPECT_EQ(1, RegStartupEntry(1, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
        EXPECT_FALSE(GetRunValue(kPrinterA));
        EXPECT_EQ(files, TempCommandFiles().size()) << "the command file stayed";
    }
    // With the key back the same call writes both.
    ASSERT_EQ(1, RegStartupEntry(1, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    std::wstring value;
    ASSERT_TRUE(GetRunValue(kPrinterA, &value));
    EXPECT_TRUE(CTestFile::Exists(CommandFileOf(value)));
    ASSERT_EQ(1, RegStartupEntry(0, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
}

TEST_F(TrayRegistration, APrinterKnownOnlyByItsPortIsRegisteredUnderThePortName)
{
    // Without a printer name the port name becomes the name of the Run value, and the command file
    // has no /P line. Switching off with the same arguments has to find the value under that name
    // again.
    ASSERT_EQ(1, RegStartupEntry(1, L"", JovSim::kDriverName, L"USB001", JovSim::kModelId));
    std::wstring value;
    ASSERT_TRUE(GetRunValue(L"USB001", &value));
    const std::wstring file = CommandFileOf(value);
    EXPECT_EQ(L"/O \"USB001\"\n/M \"JOVSIM100\"\n", CTestFile::ReadUtf16(file));
    ASSERT_EQ(1, RegStartupEntry(0, L"", JovSim::kDriverName, L"USB001", JovSim::kModelId));
    EXPECT_FALSE(GetRunValue(L"USB001"));
    EXPECT_FALSE(CTestFile::Exists(file));
}

TEST_F(TrayRegistration, StartTrayIconExeStartsTheProgramAndTheRemoveSwitchEndsIt)
{
    const size_t files = TempCommandFiles().size();
    ASSERT_EQ(1, StartTrayIconExe(1, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    // Waiting for the window comes before counting the files, because the program has to be up and
    // have read its command file before the count can be back at its old number.
    ASSERT_NE(nullptr, WaitForTrayWindow(kPrinterA, kDefaultPrinterMapName));
    EXPECT_EQ(files, TempCommandFiles().size()) << "the tray program deletes the command file it read";

    // Enable 0 writes /R: the running program is closed.
    ASSERT_EQ(1, StartTrayIconExe(0, kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    EXPECT_TRUE(WaitForNoTray(kPrinterA, kDefaultPrinterMapName));

    // No tray program for the driver: nothing is started, no file stays.
    EXPECT_EQ(0, StartTrayIconExe(1, kPrinterA, L"No Such Driver", JovSim::kPortName, JovSim::kModelId));
    // There is no event to wait for when nothing should start. The pause gives a program started
    // by mistake time to show itself in the file count.
    Sleep(500);
    EXPECT_EQ(files, TempCommandFiles().size());
}

TEST_F(TrayRegistration, InstallerRoadWritesLengthPrefixedFilesTheTrayProgramReads)
{
    ASSERT_EQ(1, RegIconStartupEntry(kPrinterA, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
    std::wstring value;
    ASSERT_TRUE(GetRunValue(kPrinterA, &value));
    const std::wstring file = CommandFileOf(value);
    EXPECT_EQ(L"\"" + kTray1 + L"\" /FU \"" + file + L"\" /EF \"HKCU\"", value);
    // JOV Reg Test A has 14 characters and FILE: has 5. The model line carries no prefix and,
    // being the last, no line feed.
    const std::wstring text = L"/P14 \"JOV Reg Test A\"\n/O5 \"FILE:\"\n/M \"JOVSIM100\"";
    std::vector<BYTE> bytes = CTestFile::ReadBytes(file);
    // The text has 48 characters, so with its NUL the file must have 49 times 2, that is 98 bytes.
    ASSERT_EQ((text.size() + 1) * sizeof(wchar_t), bytes.size()) << "UTF-16 text with its closing NUL";
    EXPECT_EQ(text, CTestFile::ReadUtf16(file));
    // The OR of the last two bytes is 0 just when both are 0. The size check above makes sure that
    // they exist.
    EXPECT_EQ(0, bytes[bytes.size() - 1] | bytes[bytes.size() - 2]);

    ASSERT_TRUE(StartCommandLine(value));
    ASSERT_NE(nullptr, WaitForTrayWindow(kPrinterA, kDefaultPrinterMapName));
    EXPECT_TRUE(CTestFile::Exists(file));
    CloseTray(kPrinterA, kDefaultPrinterMapName);
    // The log-on start keeps its command file, so the test removes it before taking the count for
    // the next part.
    DeleteFileW(file.c_str());

    // The installer's start: the program runs, its file is read and gone;
    // with the tray icon switched off the start closes it again.
    const size_t files = TempCommandFiles().size();
    // The fourth argument is the tray icon setting: 1 leaves the program running, while 0 in the
    // second call makes it close.
    ASSERT_EQ(1, ExecuteIcon(kPrinterA, JovSim::kDriverName, JovSim::kModelId, 1, 1));
    ASSERT_NE(nullptr, WaitForTrayWindow(kPrinterA, kDefaultPrinterMapName));
    EXPECT_EQ(files, TempCommandFiles().size());
    ASSERT_EQ(1, ExecuteIcon(kPrinterA, JovSim::kDriverName, JovSim::kModelId, 0, 1));
    EXPECT_TRUE(WaitForNoTray(kPrinterA, kDefaultPrinterMapName));

    // Both steps return 0 for a driver that is not known and must leave neither a Run value nor a
    // file behind.
    EXPECT_EQ(0, ExecuteIcon(kPrinterA, L"No Such Driver", JovSim::kModelId, 1, 1));
    EXPECT_EQ(0, RegIconStartupEntry(L"JOV Reg Test B", L"No Such Driver", JovSim::kPortName, JovSim::kModelId));
    EXPECT_FALSE(GetRunValue(L"JOV Reg Test B"));
    Sleep(300);
    EXPECT_EQ(files, TempCommandFiles().size());
}

TEST_F(TrayRegistration, CreateMonitoringRegTakesThePrintersOwnEntryWhereverItStands)
{
    struct Case {
        const char* what;
        // The position in the list is the index of the entry, so a null makes a gap in the
        // numbering.
        std::vector<const wchar_t*> entries; // by index; null = no entry there
        const wchar_t* printer;
        int expected;                        // index of the entry taken
    } cases[] = {
        {"entry after three others", {L"One", L"Two", L"Three", kPrinterA}, kPrinterA, 3},
        {"entry after a gap", {nullptr, kPrinterA}, kPrinterA, 1},
        {"name in other letter case", {L"jov reg test a"}, kPrinterA, 0},
        {"new printer fills the first gap", {L"One", nullptr, L"Two"}, kPrinterA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearEntries();
        // The setting 7 marks the entries made here. The entry taken must come back with 0, and
        // the others must keep their 7.
        for (size_t i = 0; i < c.entries.size(); ++i)
            if (c.entries[i]) MakeEntry(static_cast<int>(i), c.entries[i], 7);
        // The text x is replaced by the path of the entry taken, and the return value is the
        // length of that path without its NUL.
        wchar_t path[MAX_PATH] = L"x";
        const int length = CreateMonitoringReg(c.printer, path, MAX_PATH);
        const std::wstring expected = EntryPath(c.expected);
        EXPECT_EQ(expected, path);
        EXPECT_EQ(static_cast<int>(expected.size()), length);
        // The name is written anew in the caller's spelling: the entry found as jov reg test a
        // holds JOV Reg Test A afterwards.
        EXPECT_EQ(c.printer, EntryName(expected));
        EXPECT_EQ(0u, EntryDword(expected, kEntrySettingValue));
        EXPECT_EQ(10u, EntryDword(expected, kEntryTimerValue));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            if (static_cast<int>(i) == c.expected) continue;
            // Other entries stay as they were, and a gap that was not chosen stays a gap.
            EXPECT_EQ(c.entries[i] != nullptr, EntryExists(static_cast<int>(i))) << i;
            if (c.entries[i]) {
                EXPECT_EQ(7u, EntryDword(EntryPath(static_cast<int>(i)), kEntrySettingValue)) << i;
            }
        }
        EXPECT_FALSE(EntryExists(static_cast<int>(c.entries.size()) + 1));
    }

    wchar_t small[10] = L"";
    // The last part of the path alone, P and 16 digits, has 17 characters, so it cannot fit into
    // 10.
    EXPECT_EQ(-1, CreateMonitoringReg(kPrinterA, small, 10));
    EXPECT_EQ(-1, CreateMonitoringReg(L"", small, 10));
}

TEST_F(TrayRegistration, PurgeRemovesStaleEntriesOneAfterAnother)
{
    // Returns -1 when there is no local entry to look at; the call below returns 1 after a purge.
    EXPECT_EQ(-1, PurgeMonitoringReg()) << "no local entries at all";

    MakeEntry(0, kPrinterA);
    // Three stale entries in a row: an unknown printer, an empty name and no name. A purge that
    // skipped the next entry after each deletion would leave one of them.
    MakeEntry(1, L"JOV Reg No Such Printer");
    MakeEntry(2, L"");
    MakeEntry(3, nullptr);
    MakeEntry(4, JovSim::kPrinterName);
    // In the network branch the entry with an empty name must go. The one named USB001 stays,
    // although the suite adds no printer of that name.
    MakeEntry(0, L"", 0, true);
    MakeEntry(1, L"USB001", 0, true);
    EXPECT_EQ(1, PurgeMonitoringReg());
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(i == 0 || i == 4, EntryExists(i)) << i;
    EXPECT_FALSE(EntryExists(0, true));
    EXPECT_TRUE(EntryExists(1, true));

    // Deleting one entry and a whole tree.
    EXPECT_EQ(0, DeleteTargetEntry(EntryPath(0).c_str()));
    EXPECT_FALSE(EntryExists(0));
    EXPECT_EQ(-1, DeleteTargetEntry(EntryPath(0).c_str()));
    MakeEntry(7, L"Deep");
    HKEY sub = nullptr;
    // One call creates both levels, Notify and More. Registry keys with subkeys cannot be removed
    // by a plain key deletion, so this checks that DeleteKeyTree works its way down.
    RegCreateKeyExW(HKEY_CURRENT_USER, (EntryPath(7) + L"\\Notify\\More").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &sub, nullptr);
    RegCloseKey(sub);
    EXPECT_EQ(0, DeleteKeyTree(EntryPath(7).c_str()));
    EXPECT_FALSE(EntryExists(7));
    EXPECT_EQ(-1, DeleteKeyTree(EntryPath(7).c_str()));
}

TEST_F(TrayRegistration, TrayIconSettingComesFromTheFirstEntryThatHasIt)
{
    DWORD value = 99;
    EXPECT_EQ(0, GetTrayIconInfo(kPrinterA, &value)) << "no entries";
    // Entry 0 has the right name in other letters but no setting, and entry 1 has a setting for
    // another printer. The search must pass both and take the 0 from entry 2.
    MakeEntry(0, L"JOV REG TEST A"); // no TrayIconEnable
    MakeEntry(1, L"Someone Else");
    MakeEntry(2, kPrinterA);
    DWORD off = 0, on = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, EntryPath(1).c_str(), L"TrayIconEnable", REG_DWORD, &on, sizeof on);
    RegSetKeyValueW(HKEY_CURRENT_USER, EntryPath(2).c_str(), L"TrayIconEnable", REG_DWORD, &off, sizeof off);
    // The result tells that a setting was found and the value tells which, so an icon that is
    // switched off gives 1 together with 0.
    EXPECT_EQ(1, GetTrayIconInfo(L"jov reg test a", &value));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(0, GetTrayIconInfo(L"JOV Reg Nobody", &value));
}

TEST_F(TrayRegistration, DefaultRegistryFillsTheEntryFromTheModelProfile)
{
    MakeEntry(0, L"JOV Reg No Such Printer"); // stale: purged first
    ASSERT_EQ(1, CreateDefaultRegistry(kPrinterA, JovSim::kDriverName, JovSim::kModelId, JovSim::kPortName));
    const std::wstring entry = EntryOf(kPrinterA);
    // Index 0 shows that the purge came first: with the stale entry still in place the new one
    // would have got index 1.
    EXPECT_EQ(EntryPath(0), entry);
    EXPECT_EQ(1u, EntryDword(entry, L"TrayIconEnable"));
    EXPECT_EQ(1u, EntryDword(entry, L"SoundNotifyEnable"));
    EXPECT_EQ(0u, EntryDword(entry, L"TrayIconSelected"));
    EXPECT_EQ(1u, EntryDword(entry + L"\\Notify", L"501"));
    // The same timer value that CreateMonitoringReg gives a new entry.
    EXPECT_EQ(10u, EntryDword(entry, kEntryTimerValue));

    // The second driver names its profile only by model ID.
    EXPECT_EQ(0, CreateDefaultRegistry(kPrinterOther, JovSim::kDriverName2, L"NO-SUCH-MODEL", JovSim::kPortName))
        << "no profile for the model";
}

TEST(TrayRegistrationHelpers, ModelIdsNamesAndTheCommandFileOfAnAutostartValue)
{
    if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
    struct ModelCase {
        const wchar_t* driver;
        const wchar_t* printer;
        int result;
        const wchar_t* model;
    } models[] = {
        {JovSim::kDriverName, JovSim::kPrinterName, 1, JovSim::kModelId},
        {JovSim::kDriverName2, L"", 1, JovSim::kModelId2},
        {L"No Such Driver", L"", 0, L""},
        {JovSim::kDriverName, L"JOV Reg No Such Printer", 1, JovSim::kModelId}, // the driver answers
    };
    for (const ModelCase& c : models) {
        // Starts with a text so that the row with the unknown driver shows that the model is
        // emptied on failure, not just left alone.
        CWideString model = L"old";
        EXPECT_EQ(c.result, GetModelID(c.driver, model, c.printer)) << c.driver << L" / " << c.printer;
        EXPECT_STREQ(c.model, model.GetText());
    }

    // A name in other letters or with a server in front gives the printer's installed name. A name
    // that is empty or not found gives the second argument.
    struct NameCase {
        const wchar_t* name;
        const wchar_t* expected;
    } names[] = {
        {JovSim::kPrinterName, JovSim::kPrinterName},
        {L"jov sim printer", JovSim::kPrinterName},
        {L"\\\\server\\JOV Sim Printer", JovSim::kPrinterName},
        {L"JOV Reg No Such Printer", L"fallback"},
        {L"", L"fallback"},
    };
    for (const NameCase& c : names)
        EXPECT_STREQ(c.expected, GetRealFriendlyName(c.name, L"fallback").GetText()) << c.name;

    // IsWow64 tells a 32-bit process on a 64-bit system (whose autostart
    // value goes to the 64-bit view): a 64-bit build always gets 0, a
    // 32-bit build 1 exactly when the system's own processor is not x86.
    SYSTEM_INFO native = {};
    // Unlike GetSystemInfo, this reports the real processor to a 32-bit process on a 64-bit system
    // too.
    GetNativeSystemInfo(&native);
    const int wow64 = sizeof(void*) == 4 && native.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL ? 1 : 0;
    EXPECT_EQ(wow64, IsWow64()) << (sizeof(void*) == 8 ? "a 64-bit process" : "a 32-bit process");

    // The command file that an autostart value names is deleted, whatever
    // the program path before it holds; a file that is no command file of
    // ours stays.
    struct FileCase {
        // The row with C:/For has a slash and an F ahead of the real switch, which a search for
        // those two characters alone would hit. The last two rows name the file behind another
        // switch or without quotes, and there it must stay.
        const wchar_t* format; // %s: the command file
        bool deleted;
    } files[] = {
        {L"\"C:\\x\\jovtray.exe\" /FU \"%s\" /EF \"HKCU\"", true},
        {L"C:\\x\\jovtray.exe /FU \"%s\" /EF \"HKCU\"", true},
        {L"\"C:/For/jovtray.exe\" /FU \"%s\"", true},
        {L"\"C:\\x\\jovtray.exe\" /P \"%s\"", false},
        {L"\"C:\\x\\jovtray.exe\" /FU %s", false},
    };
    const std::wstring commandFile = CTestFile::TempFolder() + L"Z_Ktrayreg_old.tmp";
    for (const FileCase& c : files) {
        // Created anew for each row, since a row before may have deleted it. The handle must be
        // closed at once, because it was opened without sharing and would block the deletion.
        HANDLE f = CreateFileW(commandFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(f);
        wchar_t value[512];
        _snwprintf(value, 512, c.format, commandFile.c_str());
        SetRunValue(L"JOV Reg Old Value", value);
        DelOldIconRegFile(HKEY_CURRENT_USER, kRunKey, L"JOV Reg Old Value");
        EXPECT_EQ(!c.deleted, CTestFile::Exists(commandFile)) << value;
    }
    const std::wstring userFile = CTestFile::TempFolder() + L"trayreg_user_file.txt";
    CloseHandle(CreateFileW(userFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Same form as the first row, which is deleted, and in the same folder, so the name of the
    // file is all that can save it.
    SetRunValue(L"JOV Reg Old Value", (L"\"C:\\x\\jovtray.exe\" /FU \"" + userFile + L"\" /EF \"HKCU\"").c_str());
    DelOldIconRegFile(HKEY_CURRENT_USER, kRunKey, L"JOV Reg Old Value");
    EXPECT_TRUE(CTestFile::Exists(userFile)) << "a file without the prefix of the command files";
    DeleteFileW(userFile.c_str());
    // A bare name would be looked for in the current folder: left alone.
    wchar_t currentFolder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, currentFolder);
    // With the temporary folder as the current one the bare name really leads to the file.
    // Elsewhere it would lead nowhere, and the check would pass without meaning anything.
    SetCurrentDirectoryW(CTestFile::TempFolder().c_str());
    HANDLE bare = CreateFileW(commandFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(bare);
    SetRunValue(L"JOV Reg Old Value", L"\"C:\\x\\jovtray.exe\" /FU \"Z_Ktrayreg_old.tmp\" /EF \"HKCU\"");
    DelOldIconRegFile(HKEY_CURRENT_USER, kRunKey, L"JOV Reg Old Value");
    EXPECT_TRUE(CTestFile::Exists(commandFile)) << "a bare name is no command file of ours";
    // The current folder belongs to the whole process, so it is set back before other code runs.
    SetCurrentDirectoryW(currentFolder);
    // A Run value that does not exist: the call has nothing to delete and must simply return.
    DelOldIconRegFile(HKEY_CURRENT_USER, kRunKey, L"JOV Reg No Value");
    DeleteRunValue(L"JOV Reg Old Value");
    DeleteFileW(commandFile.c_str());
}

// The command file lies in the temporary folder, whichever form the folder
// has: a drive's root (its one backslash is part of the folder), a folder
// with or without its last backslash. A file in a folder below it, or the
// temporary folder below the root the file lies in, is no command file of
// ours and stays.
TEST(TrayRegistrationHelpers, TheCommandFileOfAnAutostartValueIsFoundInATemporaryFolderOfEachForm)
{
    // The process id in folder and file names keeps test programs that run at the same time apart.
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const std::wstring base = CTestFile::TempFolder() + L"jovreg_temp_" + pid; // no backslash at its end
    const std::wstring below = base + L"\\below";
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW(below.c_str(), nullptr);
    wchar_t oldTmp[MAX_PATH] = L"";
    // Remembers whether TMP was set at all, so that an absent variable is removed again afterwards
    // and not left behind with an empty text.
    const bool hadTmp = GetEnvironmentVariableW(L"TMP", oldTmp, MAX_PATH) > 0;
    struct Case {
        std::wstring temp;   // the temporary folder (TMP)
        std::wstring folder; // the command file's folder
        bool deleted;
    } cases[] = {
        {L"C:\\", L"C:\\", true},
        {base, base + L"\\", true},
        {base + L"\\", base + L"\\", true},
        {base, below + L"\\", false},
        {L"C:\\", base + L"\\", false},
        {base, L"C:\\", false},
    };
    for (const Case& c : cases) {
        const std::wstring file = c.folder + L"Z_Ktrayreg_forms_" + pid + L".tmp";
        SCOPED_TRACE(testing::Message() << "TMP=" << std::string(c.temp.begin(), c.temp.end()) << " file "
                                        << std::string(file.begin(), file.end()));
        CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        // An ordinary account may not be allowed to create files in the root of C:. Without this
        // check, a row that expects the deletion would pass with a file that never existed.
        ASSERT_TRUE(CTestFile::Exists(file));
        // Windows looks at TMP first when asked for the temporary folder, so this moves the folder
        // for the current process alone.
        SetEnvironmentVariableW(L"TMP", c.temp.c_str());
        SetRunValue(L"JOV Reg Forms Value", L"\"C:\\x\\jovtray.exe\" /FU \"" + file + L"\" /EF \"HKCU\"");
        DelOldIconRegFile(HKEY_CURRENT_USER, kRunKey, L"JOV Reg Forms Value");
        // Set back right after the call under test, so the rest of the loop and the later tests
        // see the real temporary folder.
        SetEnvironmentVariableW(L"TMP", hadTmp ? oldTmp : nullptr);
        EXPECT_EQ(!c.deleted, CTestFile::Exists(file));
        // Removes the file in the rows where it had to stay; otherwise the folders below could not
        // be removed.
        DeleteFileW(file.c_str());
    }
    DeleteRunValue(L"JOV Reg Forms Value");
    // RemoveDirectoryW takes empty folders only, so the inner folder has to go before the outer
    // one.
    RemoveDirectoryW(below.c_str());
    RemoveDirectoryW(base.c_str());
}

} // namespace
