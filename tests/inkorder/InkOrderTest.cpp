// CInkOrder against the simulated installation: the driver's thresholds,
// the per-printer values in the printer's entry, the pop-up switch, the
// running-program test and the start of the ordering program with its
// parameter file.
#include "InkOrderEnv.h"

#include "InkOrder.h"
#include "TestFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class InkOrderTest : public InkOrderEnv {};

// Gathers the four thresholds in index order, so that a whole set is compared in one step and a
// failed comparison prints all of them.
std::vector<DWORD> Thresholds(const CInkOrder& order)
{
    return {order.GetThreshold(0), order.GetThreshold(1), order.GetThreshold(2), order.GetThreshold(3)};
}

TEST_F(InkOrderTest, ReadsTheDriversValuesAndThresholds)
{
    {
        CInkOrder order;
        EXPECT_EQ(1, order.IsReady());
        EXPECT_STREQ(L"1", order.GetInkTankType().GetText());
        const std::wstring program = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kOrderProgram;
        EXPECT_STREQ(program.c_str(), order.GetOrderProgram().GetText());
        EXPECT_EQ((std::vector<DWORD>{20, 10, 5, 0}), Thresholds(order));
        // Each driver's own ordering key; a driver without one offers none.
        EXPECT_EQ(1, order.IsInkOrderSupported(JovSim::kDriverName));
        EXPECT_EQ(1, order.IsInkOrderSupported(JovSim::kDriverName2));
        // The answer follows the driver named in the argument, not the driver the object was set
        // up for: one object answers for all three names.
        EXPECT_EQ(0, order.IsInkOrderSupported(L"KAVRI JOV Sim No Such Driver"));
        EXPECT_STREQ(JovSim::kWhereToBuyText, order.GetCustomBtnWhereToBuy(JovSim::kDriverName).GetText());
        EXPECT_STREQ(JovSim::kWhereToBuyText2, order.GetCustomBtnWhereToBuy(JovSim::kDriverName2).GetText());
        EXPECT_STREQ(L"", order.GetCustomBtnWhereToBuy(L"KAVRI JOV Sim No Such Driver").GetText());
    }
    // Rules behind the rows: no value or an empty one gives the defaults 20, 10, 5, 0. A list that
    // is too short repeats its last number, so "30,15" becomes 30, 15, 15, 15. A blank before a
    // number is skipped, a field that does not start with a digit counts as 0, and a fifth number
    // is ignored. The end of "30,15," is an empty third field, so 0 is what gets repeated there. A
    // number too large for a DWORD stops at 0xFFFFFFFF instead of wrapping.
    struct Case {
        const wchar_t* borderLine; // null: no value
        std::vector<DWORD> thresholds;
    } cases[] = {
        {nullptr, {20, 10, 5, 0}},
        {L"", {20, 10, 5, 0}},
        {L"30,15", {30, 15, 15, 15}},
        {L"40,20,10,5", {40, 20, 10, 5}},
        {L"50", {50, 50, 50, 50}},
        {L"25, 12,x7,3,99", {25, 12, 0, 3}},
        {L"30,15,", {30, 15, 0, 0}},
        {L"99999999999,1,1,1", {0xFFFFFFFF, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.borderLine ? "BorderLine" : "none"));
        SetDriverString(L"BorderLine", c.borderLine);
        // Built after the value is set, so that the thresholds compared belong to this row and not
        // to the one before.
        CInkOrder order;
        EXPECT_EQ(c.thresholds, Thresholds(order));
    }
}

TEST_F(InkOrderTest, OrderLevelAndBandOfAnInkLevel)
{
    // The band is the first threshold that the level still reaches: 19 misses 20 but reaches 10,
    // so its band is 10. A level below all of them gets the last threshold. The order level is the
    // threshold just passed on the way down: 0 from the first threshold upwards, 20 for 19 as well
    // as for 10, and 10 for 7. At or below the fourth threshold it is that threshold itself, which
    // is why level 0 gives 0 with the defaults while level 9 gives 15 with "30,15". Level
    // 0xFFFFFFFF counts as a very high level.
    struct Case {
        const wchar_t* borderLine;
        DWORD level;
        DWORD orderLevel;
        DWORD band;
    } cases[] = {
        {nullptr, 25, 0, 20}, {nullptr, 20, 0, 20}, {nullptr, 19, 20, 10}, {nullptr, 15, 20, 10},
        {nullptr, 10, 20, 10}, {nullptr, 7, 10, 5},  {nullptr, 5, 10, 5},   {nullptr, 3, 5, 0},
        {nullptr, 0, 0, 0},   {nullptr, 0xFFFFFFFF, 0, 20},
        // Equal thresholds: the band stays, the order level is the last one.
        {L"30,15", 40, 0, 30}, {L"30,15", 20, 30, 15}, {L"30,15", 15, 15, 15}, {L"30,15", 9, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << (c.borderLine ? " 30,15" : ""));
        SetDriverString(L"BorderLine", c.borderLine);
        CInkOrder order;
        EXPECT_EQ(c.orderLevel, order.GetBorderLevel(c.level));
        EXPECT_EQ(c.band, order.GetBand(c.level));
    }
}

TEST_F(InkOrderTest, PerPrinterLevelsLastValuesAndSwitch)
{
    const std::wstring key = EntryKey();
    CInkOrder order;
    EXPECT_EQ(0xFFFFFFFFu, order.GetInkOrderLevel(key.c_str())) << "no level values";
    SetEntryDword(L"InkOrderLevel_3", 5);
    EXPECT_EQ(5u, order.GetInkOrderLevel(key.c_str()));
    // With values 5 and 4 present the answer is 4, the lower one; the six that are still missing
    // do not turn it back into 0xFFFFFFFF.
    SetEntryDword(L"InkOrderLevel_8", 4);
    EXPECT_EQ(4u, order.GetInkOrderLevel(key.c_str()));

    // Only the missing values are created, with the first threshold (read anew).
    SetDriverString(L"BorderLine", L"35,10,5,0");
    // The object was built while the first threshold was still 20, so the 35 found below can only
    // come from a new look at the driver's value.
    EXPECT_EQ(1, order.InitInkOrderLevel(key.c_str()));
    for (int n = 1; n <= 8; ++n) {
        DWORD value = 0;
        ASSERT_TRUE(EntryDword((L"InkOrderLevel_" + std::to_wstring(n)).c_str(), &value));
        // Values 3 and 8 were set above and have to keep their 5 and 4; the other six are new and
        // hold 35.
        EXPECT_EQ(n == 3 ? 5u : n == 8 ? 4u : 35u, value) << n;
    }
    // All eight get the band of the level.
    EXPECT_EQ(1, order.SetInkOrderLevel(key.c_str(), 12));
    for (int n = 1; n <= 8; ++n) {
        DWORD value = 0;
        ASSERT_TRUE(EntryDword((L"InkOrderLevel_" + std::to_wstring(n)).c_str(), &value));
        EXPECT_EQ(10u, value) << n;
    }
    EXPECT_EQ(10u, order.GetInkOrderLevel(key.c_str()));

    // The entry opens but has no such value, which reads as a full 100. Further down, an entry
    // that does not open gives 0 for the same question, so callers get two different answers for
    // "nothing stored".
    EXPECT_EQ(100u, order.GetInkOrderLast(key.c_str(), L"InkOrderLast_2"));
    order.SetInkOrderLast(key.c_str(), L"InkOrderLast_2", 37);
    EXPECT_EQ(37u, order.GetInkOrderLast(key.c_str(), L"InkOrderLast_2"));
    // A switch that was never written reads as 0, the same as one that was explicitly set back to
    // 0.
    EXPECT_EQ(0u, order.GetDisableState(key.c_str()));
    order.SetDisableState(key.c_str(), 1);
    EXPECT_EQ(1u, order.GetDisableState(key.c_str()));
    order.SetDisableState(key.c_str(), 0);
    EXPECT_EQ(0u, order.GetDisableState(key.c_str()));

    // A key that does not open: neutral answers, nothing created.
    const std::wstring missing = TestRoot() + L"\\P0000000000000099";
    EXPECT_EQ(0xFFFFFFFFu, order.GetInkOrderLevel(missing.c_str()));
    EXPECT_EQ(0, order.SetInkOrderLevel(missing.c_str(), 3));
    EXPECT_EQ(0, order.InitInkOrderLevel(missing.c_str()));
    EXPECT_EQ(0u, order.GetInkOrderLast(missing.c_str(), L"InkOrderLast_1"));
    order.SetInkOrderLast(missing.c_str(), L"InkOrderLast_1", 5);
    order.SetDisableState(missing.c_str(), 1);
    EXPECT_EQ(0u, order.GetDisableState(missing.c_str()));
    HKEY probe = nullptr;
    // The two setters without a result, and the two that returned 0, are checked here: had one of
    // them created the key while trying to write, this open would succeed. On failure the handle
    // stays null, so there is nothing to close.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &probe));
}

// (A steady status writes nothing; Wine's registry ignores a write of the
// same data, so that is not seen here, only what is stored.)
TEST_F(InkOrderTest, LastLevelsAreReadTogetherAndChangesStored)
{
    const std::wstring key = EntryKey();
    // Only two of the three inks get a value, so that the third shows how a missing one is read
    // and later written.
    SetEntryDword(L"InkOrderLast_1", 40);
    SetEntryDword(L"InkOrderLast_2", 30);
    CInkOrder order;
    const CInkOrder::InkLevels first = order.ReadInkOrderLast(key.c_str(), 3);
    ASSERT_EQ(3, first.count);
    EXPECT_EQ((std::vector<DWORD>{40, 30, 100}), std::vector<DWORD>(first.level, first.level + 3))
        << "a missing value reads as GetInkOrderLast gives it";
    EXPECT_EQ(order.GetInkOrderLast(key.c_str(), L"InkOrderLast_3"), first.level[2]);
    // Twelve inks are asked for and eight are reported, so a caller has to loop up to the returned
    // count and not up to the number it passed in.
    EXPECT_EQ(8, order.ReadInkOrderLast(key.c_str(), 12).count) << "at most eight inks";

    // The missing one is written even at the level it reads as; a changed
    // one is stored.
    const uint8_t levels[3] = {40, 29, 100};
    // The earlier reading is passed in as the state to compare with. Comparing levels alone would
    // skip the third ink, since 100 equals 100; its stored flag is what still gets it written.
    order.StoreInkOrderLast(key.c_str(), first, levels);
    DWORD value = 0;
    ASSERT_TRUE(EntryDword(L"InkOrderLast_3", &value));
    EXPECT_EQ(100u, value);
    const CInkOrder::InkLevels after = order.ReadInkOrderLast(key.c_str(), 3);
    EXPECT_EQ((std::vector<DWORD>{40, 29, 100}), std::vector<DWORD>(after.level, after.level + 3));
    // After the write the third ink counts as stored too, so the next equal level has no reason to
    // be written again.
    EXPECT_EQ((std::vector<bool>{true, true, true}), std::vector<bool>(after.stored, after.stored + 3));

    // A key that does not open reads as GetInkOrderLast gives it, and nothing is created.
    const std::wstring missing = TestRoot() + L"\\P0000000000000099";
    const CInkOrder::InkLevels none = order.ReadInkOrderLast(missing.c_str(), 2);
    EXPECT_EQ(order.GetInkOrderLast(missing.c_str(), L"InkOrderLast_1"), none.level[0]);
    // The levels differ from the neutral ones just read, so there is something to write, and still
    // the key must not come into being.
    order.StoreInkOrderLast(missing.c_str(), none, levels);
    HKEY probe = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &probe));
}

TEST_F(InkOrderTest, NothingPerPrinterWithoutAnInkTankType)
{
    // This has to come before EntryKey(), which is asked for the entry of the printer now in use.
    UsePrinter(L"No Such Printer", JovSim::kDriverName, JovSim::kModelId);
    const std::wstring key = EntryKey();
    // Real values are placed in the entry so that the neutral answers below cannot be explained by
    // an empty key: without the readiness check these reads would give 5, 40 and 1.
    SetEntryDword(L"InkOrderLevel_1", 5);
    SetEntryDword(L"InkOrderDisable", 1);
    SetEntryDword(L"InkOrderLast_1", 40);
    CInkOrder order;
    EXPECT_EQ(0, order.IsReady());
    EXPECT_EQ(0xFFFFFFFFu, order.GetInkOrderLevel(key.c_str()));
    EXPECT_EQ(0, order.SetInkOrderLevel(key.c_str(), 3));
    EXPECT_EQ(0, order.InitInkOrderLevel(key.c_str()));
    EXPECT_EQ(0u, order.GetInkOrderLast(key.c_str(), L"InkOrderLast_1"));
    EXPECT_EQ(0u, order.GetDisableState(key.c_str()));
    // Tries to overwrite the 1 placed above; the check at the end still finds 1, so the setter
    // left the entry alone.
    order.SetDisableState(key.c_str(), 0);
    StatusBuff record = {};
    EXPECT_EQ(0, order.CallInkOrder(record, 0));
    EXPECT_EQ(0, order.OpenBuyNowPage(&record));
    DWORD value = 0;
    ASSERT_TRUE(EntryDword(L"InkOrderDisable", &value));
    EXPECT_EQ(1u, value);
    // Value 2 was never set here, so finding it would mean that setting or initialising the levels
    // had written despite returning 0.
    EXPECT_FALSE(EntryDword(L"InkOrderLevel_2", &value));
}

TEST_F(InkOrderTest, PopupSwitchOfThePrinterThenOfTheDriver)
{
    // Marks a value to be left out. It must differ from every number used as a real setting in the
    // rows, otherwise such a row would delete the value instead of writing it.
    const DWORD kMissing = 0xABCD;
    // The printer's value decides unless it is missing or 0xFFFFFFFF; then the driver's value is
    // used. On either side only exactly 1 switches the pop-up on: printer 2 with driver 1 gives 0
    // and does not fall through to the driver.
    struct Case {
        DWORD printer; // kMissing: no IoEnablePopup
        DWORD driver;  // kMissing: no EnablePopup
        int enabled;
    } cases[] = {
        {kMissing, 1, 1},        {kMissing, 0, 0}, {kMissing, kMissing, 0}, {kMissing, 0xFFFFFFFF, 0},
        {kMissing, 2, 0},        {1, 0, 1},        {0, 1, 0},               {2, 1, 0},
        {0xFFFFFFFF, 1, 1},      {0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "printer " << c.printer << " driver " << c.driver);
        if (c.printer == kMissing)
            DeleteEntryValue(L"IoEnablePopup");
        else
            SetEntryDword(L"IoEnablePopup", c.printer);
        SetDriverDword(L"EnablePopup", c.driver == kMissing ? nullptr : &c.driver);
        CInkOrder order;
        EXPECT_EQ(c.enabled, order.IsEnablePopup());
    }
    // The printer's entry must open.
    DWORD one = 1;
    // With the driver's switch at 1, a missing printer value alone would give 1, as in the first
    // row. The 0 expected below therefore comes from the deleted entry.
    SetDriverDword(L"EnablePopup", &one);
    RegDeleteTreeW(HKEY_CURRENT_USER, EntryKey().c_str());
    CInkOrder order;
    EXPECT_EQ(0, order.IsEnablePopup());
}

TEST_F(InkOrderTest, RunningOrderingProgramSeenByItsMutex)
{
    CInkOrder order;
    const std::wstring key = EntryKey();
    // The name is made of the last part of the entry's key and the ordering program's file name
    // without its folder, so each printer has a mutex of its own.
    EXPECT_STREQ(L"/P P0000000000000007/M jovsim_order.exe", order.MakePopupMutexName(key.c_str()).GetText());
    EXPECT_EQ(0, order.CheckPopupState(key.c_str()));
    // The mutex is created without being owned: its existence is what counts, not who holds it.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"/P P0000000000000007/M jovsim_order.exe");
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(1, order.CheckPopupState(key.c_str()));
    HANDLE other = CreateMutexW(nullptr, FALSE, L"/P P0000000000000008/M jovsim_order.exe");
    // Mutexes for entries 7 and 8 both exist at this point, but the question is about entry 9, so
    // another printer's running program must not count.
    EXPECT_EQ(0, order.CheckPopupState((TestRoot() + L"\\P0000000000000009").c_str()));
    CloseHandle(other);
    CloseHandle(mutex);
    // Windows removes a named mutex with its last handle, so the state goes back to 0 without any
    // clean-up by the program that made it.
    EXPECT_EQ(0, order.CheckPopupState(key.c_str()));
}

// The ordering program's start, with the temporary folder of this test
// program's own and the stand-in's record file.
class CallInkOrderTest : public InkOrderEnv {
protected:
    void SetUp() override
    {
        InkOrderEnv::SetUp();
        wchar_t temp[MAX_PATH] = {};
        // The real temporary folder has to be read before TMP and TEMP are redirected below. The
        // process id in the names keeps test programs running side by side out of each other's
        // files.
        GetTempPathW(MAX_PATH, temp);
        const std::wstring base = std::wstring(temp) + L"jovtest_inkorder_" + std::to_wstring(GetCurrentProcessId());
        m_temp = base + L"_tmp";
        m_record = base + L".record";
        CreateDirectoryW(m_temp.c_str(), nullptr);
        ClearFolder();
        // GetTempPathW looks at TMP first and then at TEMP, so both are redirected. The old values
        // are kept in this order, and TearDown relies on it when it restores index 0 and index 1.
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t old[MAX_PATH] = {};
            GetEnvironmentVariableW(name, old, MAX_PATH);
            m_oldTemp.push_back(old);
            SetEnvironmentVariableW(name, m_temp.c_str());
        }
        SetEnvironmentVariableW(JovSim::kOrderRecordEnv, m_record.c_str());
        DeleteRecord();
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"TMP", m_oldTemp[0].c_str());
        SetEnvironmentVariableW(L"TEMP", m_oldTemp[1].c_str());
        SetEnvironmentVariableW(JovSim::kOrderRecordEnv, nullptr);
        // RemoveDirectoryW removes only an empty folder, so the files have to go first.
        ClearFolder();
        RemoveDirectoryW(m_temp.c_str());
        DeleteRecord();
        InkOrderEnv::TearDown();
    }
    // The record is three files: the command line, a copy of the parameter file (.param) and the
    // mark that both are complete (.done). They are deleted together, because a .done left from an
    // earlier run would end the next wait too soon.
    void DeleteRecord()
    {
        for (const wchar_t* tail : {L"", L".param", L".done"})
            DeleteFileW((m_record + tail).c_str());
    }
    std::vector<std::wstring> FilesInTemp()
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((m_temp + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return names;
    }
    void ClearFolder()
    {
        // The names are collected and the search handle is closed before the first deletion, so
        // the folder does not change during the search.
        for (const std::wstring& name : FilesInTemp())
            DeleteFileW((m_temp + L"\\" + name).c_str());
    }
    // Gives the raw bytes, so that encoding and terminator can be compared as well. A file that
    // does not open gives an empty string, which then fails the caller's comparison.
    static std::string ReadBytes(const std::wstring& path)
    {
        std::string bytes;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return bytes;
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
            bytes.append(buffer, read);
        CloseHandle(file);
        return bytes;
    }
    // Waits for the stand-in to finish its record.
    bool WaitForRecord()
    {
        // 200 rounds of 50 ms make about ten seconds before the wait gives up.
        for (int i = 0; i < 200; ++i) {
            if (GetFileAttributesW((m_record + L".done").c_str()) != INVALID_FILE_ATTRIBUTES)
                return true;
            Sleep(50);
        }
        return false;
    }
    static std::string Utf16(const std::wstring& text, bool terminated)
    {
        // A wchar_t has two bytes on Windows, so the byte count is twice the number of characters.
        std::string bytes(reinterpret_cast<const char*>(text.c_str()), text.size() * 2);
        if (terminated)
            bytes.append(2, '\0');
        return bytes;
    }

    // Ten inks, two more than the parameter file takes. The levels include 0 and the top values
    // 0xFD to 0xFF, and the codes are out of order, so that each conversion shows in the expected
    // text.
    static StatusBuff TenInks()
    {
        StatusBuff record = {};
        record.inkCount = 10;
        const uint8_t levels[10] = {100, 0x45, 3, 0, 0xFD, 0xFE, 0xFF, 9, 50, 60};
        const uint16_t codes[10] = {0x01, 0x03, 0x04, 0x05, 0x0F, 0x07, 0x0B, 0x30, 0x06, 0x0A};
        memcpy(record.inkRemain, levels, sizeof levels);
        memcpy(record.inkCode, codes, sizeof codes);
        record.inkCodeCount = 10;
        return record;
    }

    std::wstring m_temp;
    std::wstring m_record;
    std::vector<std::wstring> m_oldTemp;
};

TEST_F(CallInkOrderTest, StartsTheOrderingProgramWithItsParameterFile)
{
    // The mark is AUTO with the order level in two digits, so 5 becomes AUTO05. Level 7 is none of
    // the thresholds: the mark stays empty, but the program is started all the same.
    struct Case {
        DWORD orderLevel;
        const wchar_t* mark;
        int inks;
    } cases[] = {{20, L"AUTO20", 10}, {10, L"AUTO10", 10}, {5, L"AUTO05", 3}, {0, L"AUTO00", 1}, {7, L"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "order level " << c.orderLevel);
        DeleteRecord();
        StatusBuff record = TenInks();
        // The number of ink codes stays at ten, so the shorter lists expected below follow from
        // inkCount alone.
        record.inkCount = static_cast<uint8_t>(c.inks);
        CInkOrder order;
        ASSERT_EQ(1, order.CallInkOrder(record, c.orderLevel));
        ASSERT_TRUE(WaitForRecord());

        const std::string line = ReadBytes(m_record);
        std::wstring commandLine(reinterpret_cast<const wchar_t*>(line.data()), line.size() / 2);
        const std::wstring head = L"\"" + std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kOrderProgram +
                                  L"\" /FU \"" + m_temp + L"\\";
        ASSERT_EQ(head, commandLine.substr(0, head.size()));
        ASSERT_EQ(L'"', commandLine.back());
        // The 5 skips the option, its blank and the opening quote; the next line leaves out the
        // closing quote at the end.
        const size_t open = commandLine.find(L"/FU \"") + 5;
        const std::wstring file = commandLine.substr(open, commandLine.size() - 1 - open);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str())) << "the reader deletes the file";

        std::wstring expected = L" /A\n /T \"" + std::wstring(c.mark) + L"\"\n";
        expected += L" /P \"JOV Sim Printer\"\n /D \"KAVRI JOV Sim Driver\"\n /M \"JOVSIM100\"\n /O \"FILE:\"\n";
        if (c.inks == 10) {
            // Eight of the ten inks are listed. /L has the levels in hexadecimal: 100 becomes 64
            // and 9 becomes 09. /IC has the ink codes in decimal: 0x0F becomes 15, 0x0B becomes 11
            // and 0x30 becomes 48. /N has a number looked up for each code: 0x03 gives 02, 0x0F
            // gives 12, 0x0B shares 01 with code 0x01, and 0x30 gives 00.
            expected += L"/L \"64450300FDFEFF09\"\n/N \"0102030412060100\"\n/IC \"0103040515071148\"\n";
        } else if (c.inks == 3) {
            expected += L"/L \"644503\"\n/N \"010203\"\n/IC \"010304\"\n";
        } else if (c.inks == 1) {
            expected += L"/L \"64\"\n/N \"01\"\n/IC \"01\"\n";
        } else {
            // Without inks the three options are still written, each with an empty text.
            expected += L"/L \"\"\n/N \"\"\n/IC \"\"\n";
        }
        // The parameter file ends with a two-byte zero, which is part of the comparison.
        EXPECT_EQ(Utf16(expected, true), ReadBytes(m_record + L".param"));
    }
}

TEST_F(CallInkOrderTest, FailedStartLeavesNoParameterFile)
{
    // The second driver's ordering program is missing.
    const CFileAside missing(JovSim::kOrderProgram2);
    UsePrinter(JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kModelId2);
    CInkOrder order;
    // These two checks rule out the early refusal for a printer that is not ready or has no
    // program, so the 0 below comes from the start itself.
    ASSERT_EQ(1, order.IsReady());
    ASSERT_FALSE(order.GetOrderProgram().IsEmpty());
    EXPECT_EQ(0, order.CallInkOrder(TenInks(), 20));
    // The file is written before the program is started, and after a failed start there is no
    // reader to delete it, so the caller has to.
    EXPECT_TRUE(FilesInTemp().empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_record.c_str()));
}

} // namespace
