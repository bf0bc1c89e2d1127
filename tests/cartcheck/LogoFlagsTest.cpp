// The evaluations of the printer's genuineness words and the logo texts.
#include "DolkWrDlg.h"
#include "GenuineProof.h"
#include "InkInfoDlg.h"
#include "MainteWaitDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

TEST(LogoFlags, FoldAndRcMask)
{
    struct Case {
        uint32_t logo;
        uint32_t mask;
        std::array<int32_t, 8> flags;
    } cases[] = {
        {0x00000000, 0xFF, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x00000001, 0xFF, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0x0000000F, 0xFE, {0, 0, 0, 0, 0, 0, 0, 0}}, // slot 0 not in the mask
        {0x80000800, 0xFF, {0, 0, 1, 0, 0, 0, 0, 1}},
        {0xFFFFFFFF, 0x15, {1, 0, 1, 0, 1, 0, 0, 0}},
        {0xFFFFFFFF, 0x1FF, {1, 1, 1, 1, 1, 1, 1, 1}}, // only the low byte counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo);
        std::array<int32_t, 8> flags;
        flags.fill(9);
        DolkWrDlg::CheckLOGOflagErr(c.logo, c.mask, flags.data(), 32);
        EXPECT_EQ(c.flags, flags);
    }
    // Only the given size is written.
    std::array<int32_t, 8> flags;
    flags.fill(9);
    DolkWrDlg::CheckLOGOflagErr(0xFFFFFFFF, 0xFF, flags.data(), 8);
    EXPECT_EQ((std::array<int32_t, 8>{1, 1, 9, 9, 9, 9, 9, 9}), flags);
}

TEST(LogoFlags, GenuineTexts)
{
    EXPECT_TRUE(IsGenuineLogoText(L"KAVRI"));
    EXPECT_TRUE(IsGenuineLogoText(L"KAVRI-JOV3"));
    for (const wchar_t* text : {L"", L"kavri", L"KAVRI ", L"KAVR", L"KAVRI-JOV", L"KAVRI-JOV3X"})
        EXPECT_FALSE(IsGenuineLogoText(text)) << testing::PrintToString(std::wstring(text));
    EXPECT_FALSE(IsGenuineLogoText(nullptr, 5));
}

// The chip's text is compared whole: a genuine text followed by a NUL and
// more, or by a NUL alone, is not genuine. Parsed from replies, as the
// cartridge check gets them.
TEST(LogoFlags, TextWithANulIsNotGenuine)
{
    const struct {
        std::string logo;
        bool genuine;
    } cases[] = {
        {"KAVRI", true},
        {"KAVRI-JOV3", true},
        {std::string("KAVRI\0", 6), false},
        {std::string("KAVRI\0X", 7), false},
        {std::string("KAVRI-JOV3\0", 11), false},
        {std::string("KAVRI\0-JOV3", 11), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.logo));
        const std::string reply = "@BDC PS\r\nII:01;LOG:" + c.logo + ";\x0C";
        InkInfoRecord records[kInkInfoSlots];
        ASSERT_EQ(1, CInkInfoDlg::AnalyzeInfomationData(reinterpret_cast<const BYTE*>(reply.data()),
                                                         static_cast<int>(reply.size()), records, 0));
        ASSERT_EQ(static_cast<int>(c.logo.size()), records[0].LOG.GetLength());
        EXPECT_EQ(c.genuine, IsGenuineLogoText(records[0].LOG));
    }
}

// jovmon has two maintenance tanks, jovmon_alt one.
TEST(LogoFlags, MaintenanceTanks)
{
    struct Case {
        uint32_t result;
        uint32_t mask;
        std::array<int32_t, 4> flags;
    } cases[] = {
#if JOV_ALT_FAMILY
        {0x0000, 0xFF, {0, 0, 0, 0}},
        {0x0011, 0xFF, {1, 0, 0, 0}},
        {0x0010, 0xFF, {0, 0, 0, 0}},
        {0xFFFF0001, 0x02, {0, 0, 0, 0}},
#else
        {0x0000, 0xFF, {0, 0, 0, 0}},
        {0x0011, 0xFF, {1, 1, 0, 0}},
        {0x0F10, 0xFF, {0, 1, 0, 0}},
        {0xFFFF0001, 0x02, {0, 0, 0, 0}},  // only the low 16 bits, and the caller's mask
        {0x0111, 0x0101, {1, 0, 0, 0}},    // the mask is an 8-bit value
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        std::array<int32_t, 4> flags;
        flags.fill(9);
        CMainteWaitDlg::CheckMainteGenuineErr(c.result, c.mask, flags.data(), 16);
        EXPECT_EQ(c.flags, flags);
    }
}
