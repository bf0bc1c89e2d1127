// The cartridge information file readers against small INI files.
#include "DolkIIStatusCheck.h"
#include "InkInfoDlg.h"
#include "PrnInkInfoEx.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

namespace {

// The stored form of a value: each character as two hex digits.
std::string Hex(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class InkProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"mapink-inkinfo-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        file = folder + L"\\model.ini";
        SetStringResourceModule(GetModuleHandleW(nullptr));
    }
    void TearDown() override
    {
        DeleteFileW(file.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Write(const std::string& text)
    {
        std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::wstring folder, file;
};

TEST_F(InkProfile, DolkEntries)
{
    Write("[DOLK]\r\n"
          "BLACK00=" + Hex("12,34,Photo Black") + "\r\n"
          "BLACK01=" + Hex("7,8,Ink") + "4041" + "\r\n"
          "BLACK02=313\r\n"
          "BLACK03=\r\n"
          "BLACK04=" + Hex("70000,x9,Name,extra") + "\r\n"
          "BLACK05=" + Hex("5") + "\r\n"
          "[OTHER]\r\nBLACK06=" + Hex("1,1,wrong section") + "\r\n");
    struct Case {
        const wchar_t* key;
        int result;
        uint16_t ic1, ic2;
        const wchar_t* name;
    } cases[] = {
        {L"BLACK00", 1, 12, 34, L"Photo Black"},
        {L"black00", 1, 12, 34, L"Photo Black"},
        {L"BLACK01", 1, 7, 8, L"Ink<at>A"},   // pair 40: string 30696
        {L"BLACK02", 1, 0, 0, L""},           // odd length
        {L"BLACK03", 0, 99, 99, L"kept"},     // empty value
        {L"BLACK04", 1, 70000 & 0xFFFF, 0, L"Name"},
        {L"BLACK05", 1, 5, 0, L""},           // missing fields
        {L"BLACK06", 0, 99, 99, L"kept"},
        {nullptr, 0, 99, 99, L"kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.key ? c.key : L"(null key)"));
        DolkInfoEntry e;
        e.IC1 = 99; e.IC2 = 99; e.name = L"kept";
        EXPECT_EQ(c.result, CInkInfoDlg::GetInfoFileDOLKData(file.c_str(), c.key, e));
        EXPECT_EQ(c.ic1, e.IC1);
        EXPECT_EQ(c.ic2, e.IC2);
        EXPECT_STREQ(c.name, e.name.GetText());
    }
    DolkInfoEntry e;
    EXPECT_EQ(0, CInkInfoDlg::GetInfoFileDOLKData(nullptr, L"BLACK00", e));
    std::wstring missing = folder + L"\\none.ini";
    EXPECT_EQ(0, CInkInfoDlg::GetInfoFileDOLKData(missing.c_str(), L"BLACK00", e));
}

TEST_F(InkProfile, Dolk2Entries)
{
    Write("[DOLK2]\r\n"
          "000=" + Hex("1,2,3,-5,BLACK01") + "\r\n"
          "001=" + Hex("65537,,z,2147483647") + "\r\n"
          "[DOLK]\r\n002=" + Hex("1,2,3,4,x") + "\r\n");
    Dolk2InfoEntry e;
    ASSERT_EQ(1, CInkInfoDlg::GetInfoFileDOLK2Data(file.c_str(), L"000", e));
    EXPECT_EQ(1, e.m1);
    EXPECT_EQ(2, e.m2);
    EXPECT_EQ(3, e.m4);
    EXPECT_EQ(-5, e.index);
    EXPECT_STREQ(L"BLACK01", e.stringId.GetText());

    ASSERT_EQ(1, CInkInfoDlg::GetInfoFileDOLK2Data(file.c_str(), L"001", e));
    EXPECT_EQ(1, e.m1); // 65537 truncated to 16 bits
    EXPECT_EQ(0, e.m2);
    EXPECT_EQ(0, e.m4);
    EXPECT_EQ(2147483647, e.index);
    EXPECT_TRUE(e.stringId.IsEmpty());

    EXPECT_EQ(0, CInkInfoDlg::GetInfoFileDOLK2Data(file.c_str(), L"002", e));
    EXPECT_EQ(0, CInkInfoDlg::GetInfoFileDOLK2Data(file.c_str(), nullptr, e));
}

TEST_F(InkProfile, CartridgeNameWalksBlackThenColorKeys)
{
    Write("[DOLK]\r\n"
          "BLACK00=" + Hex("1,1,Black A") + "\r\n"
          "BLACK01=" + Hex("2,2,Black B") + "\r\n"
          "BLACK03=" + Hex("4,4,after a gap") + "\r\n"
          "COLOR00=" + Hex("3,3,Cyan") + "\r\n"
          "COLOR01=" + Hex("2,2,Color twin") + "\r\n"
          "COLOR02=\r\n"
          "COLOR03=" + Hex("5,5,after an empty key") + "\r\n");
    DolkIIStatusCheck check(file.c_str());
    struct Case {
        uint16_t ic1, ic2;
        const wchar_t* name;
    } cases[] = {
        {1, 1, L"Black A"},
        {2, 2, L"Black B"}, // a black match wins over a colour one
        {3, 3, L"Cyan"},
        {4, 4, L""},        // BLACK02 is missing: the walk ends there
        {5, 5, L""},        // COLOR02 is empty: likewise
        {1, 2, L""},        // both codes must match
        {0xFFFF, 0xFFFF, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ic1 << "/" << c.ic2);
        InkInfoRecord r;
        r.IC1 = c.ic1;
        r.IC2 = c.ic2;
        EXPECT_STREQ(c.name, check.GetCartridgeName(r).GetText());
    }
}

TEST_F(InkProfile, CartridgeNameWithoutBlackKeysReadsColorKeys)
{
    Write("[DOLK]\r\nBLACK01=" + Hex("1,1,unreachable") + "\r\nCOLOR00=" + Hex("1,1,Color") + "\r\n");
    InkInfoRecord r;
    r.IC1 = 1;
    r.IC2 = 1;
    EXPECT_STREQ(L"Color", DolkIIStatusCheck(file.c_str()).GetCartridgeName(r).GetText());
    std::wstring missing = folder + L"\\none.ini";
    EXPECT_TRUE(DolkIIStatusCheck(missing.c_str()).GetCartridgeName(r).IsEmpty());
}

// The slots' ink codes before the printer reports its inks: a slot's
// default code stays unless the profile's entries name other inks there; one
// other code replaces it, several leave it unknown (0). Entries without a
// DOLK text name nothing, and slots past the eighth are not slots.
TEST_F(InkProfile, KnownInkCodesFollowTheEntriesThatNameInks)
{
    Write("[DOLK2]\r\n"
          "000=" + Hex("15,0,255,0,LLK") + "\r\n"    // the default of slot 0
          "001=" + Hex("1,0,255,0,BK") + "\r\n"      // and another: the default stays
          "002=" + Hex("3,0,255,1,CY") + "\r\n"      // two other codes at slot 1
          "003=" + Hex("11,0,255,1,MK") + "\r\n"
          "004=" + Hex("1,0,255,2,BK") + "\r\n"      // one other code at slot 2, twice
          "005=" + Hex("1,0,7,2,BK") + "\r\n"
          "006=" + Hex("4,0,255,3,NOTEXT") + "\r\n"  // no DOLK text: names nothing
          "007=" + Hex("3,0,255,8,CY") + "\r\n"      // no such slot
          "008=" + Hex("4,0,255,7,CY") + "\r\n"
          "[DOLK]\r\n"
          "LLK=" + Hex("1,1,Light Light") + "\r\n"
          "BK=" + Hex("2,2,Black") + "\r\n"
          "CY=" + Hex("3,3,Cyan") + "\r\n"
          "MK=" + Hex("4,4,Matte") + "\r\n");
    WORD codes[8] = {};
    ASSERT_EQ(1, CPrnInkInfoEx(L"no printer", file.c_str(), nullptr).GetKnownInkCodes(codes, sizeof codes));
    const WORD known[8] = {15, 0, 1, 10, 1, 3, 4, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(known[i], codes[i]) << "slot " << i;

    // Without a file, or with one that names nothing: the defaults.
    const WORD defaults[8] = {15, 7, 6, 10, 1, 3, 4, 5};
    for (const std::wstring& profile : {std::wstring(), folder + L"\\none.ini"}) {
        ASSERT_EQ(1, CPrnInkInfoEx(L"no printer", profile.c_str(), nullptr).GetKnownInkCodes(codes, sizeof codes));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(defaults[i], codes[i]) << "slot " << i;
    }
    EXPECT_EQ(0, CPrnInkInfoEx(L"no printer", file.c_str(), nullptr).GetKnownInkCodes(codes, 15));
    EXPECT_EQ(0, CPrnInkInfoEx(L"no printer", file.c_str(), nullptr).GetKnownInkCodes(nullptr, 16));
}

} // namespace
