/*
 * Checks how a status record becomes two 64-bit masks, one for errors and one for warnings, with
 * four bits for each ink position. The fixture presets a record, and its helpers write remain
 * values or warning codes together with their count. The number of inks comes from an engine-wide
 * setting, not from the record, so a change made by one test would reach the next.
 */
#include "MonitorState.h"
#include "ReplyBuilder.h"

#include <gtest/gtest.h>

namespace {

class ConditionMasks : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(&m_record, PresetImage().data(), sizeof(m_record)); }
    // Back to 4, the value that the first test expects to find.
    void TearDown() override { SetInkColorNum(4); }

    void SetRemains(std::initializer_list<BYTE> remains)
    {
        int i = 0;
        for (BYTE r : remains)
            m_record.inkRemain[i++] = r;
        m_record.inkCount = static_cast<uint8_t>(i);
    }
    void SetWarnings(std::initializer_list<BYTE> codes)
    {
        int i = 0;
        for (BYTE c : codes)
            m_record.warningCode[i++] = c;
        m_record.warningCount = static_cast<uint8_t>(i);
    }

    StatusBuff m_record;
};

TEST_F(ConditionMasks, DefaultInkCountAndWarnings)
{
    EXPECT_EQ(4, GetInkColorNum());
    SetRemains({0, 0xFF, 50, 0xFD, 0});
    SetWarnings({0x11, 0x30});
    // Starting at 1 shows that the call overwrites the masks: bit 0 must be gone from the warning
    // mask.
    uint64_t error = 1, warning = 1;
    CStatusInfo::GetConditionMasks(&m_record, &error, &warning);
    EXPECT_EQ((1ull << 0) | (1ull << 6) | (1ull << 15), error) << "the fifth ink is beyond the ink count";
    EXPECT_EQ((1ull << 4) | (1ull << 1), warning) << "ink 1 low, ink 0 nearly empty";
    EXPECT_EQ(error, Qword(m_record, 56));
    EXPECT_EQ(warning, Qword(m_record, 64));
    EXPECT_EQ(error, CStatusInfo::GetErrorConditionMask(&m_record));
}

TEST_F(ConditionMasks, EveryPositionAndRemainState)
{
    SetInkColorNum(10);
    const struct {
        BYTE remain;
        int bit;
    } states[] = {{0, 0}, {0xFE, 1}, {0xFF, 2}, {0xFD, 3}, {1, -1}, {100, -1}, {0xFC, -1}};
    for (int i = 0; i < 10; ++i) {
        for (const auto& st : states) {
            // All positions first get a plain level of 50, so only the ink under test can set a
            // bit.
            std::memset(m_record.inkRemain, 50, sizeof(m_record.inkRemain));
            m_record.inkRemain[i] = st.remain;
            // For example, 0xFD at position 8 gives bit 4 * 8 + 3 = 35; position 9 has no bits
            // even with ten inks set.
            const uint64_t expected = (st.bit < 0 || i == 9) ? 0 : 1ull << (4 * i + st.bit);
            EXPECT_EQ(expected, CStatusInfo::GetErrorConditionMask(&m_record))
                << "position " << i << " remain " << int(st.remain);
        }
    }
}

TEST_F(ConditionMasks, InkCountLimitsThePositions)
{
    SetRemains({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct {
        int inks;
        uint64_t mask;
    } cases[] = {{0, 0}, {-3, 0}, {2, 0x11}, {9, 0x111111111ull}, {10, 0x111111111ull}, {40, 0x111111111ull}};
    for (const auto& c : cases) {
        SetInkColorNum(c.inks);
        EXPECT_EQ(c.mask, CStatusInfo::GetErrorConditionMask(&m_record)) << c.inks;
    }
}

TEST_F(ConditionMasks, WarningCodes)
{
    // Code 0x10 + i is bit 4i: 0x18 gives bit 32 and the repeated 0x14 gives bit 16 once, while
    // 0x19 and 0x0F lie just outside the range.
    SetWarnings({0x10, 0x18, 0x19, 0x0F, 0x14, 0x14});
    uint64_t warning = 0;
    CStatusInfo::GetConditionMasks(&m_record, nullptr, &warning);
    EXPECT_EQ((1ull << 0) | (1ull << 32) | (1ull << 16), warning);

    // Nearly empty (0x30 + i) is bit 4i + 1, for the nine positions only;
    // other codes of the ink ranges' neighbours add nothing.
    SetWarnings({0x30, 0x38, 0x39, 0x2F, 0x35, 0x15, 0x20, 0x40});
    CStatusInfo::GetConditionMasks(&m_record, nullptr, &warning);
    EXPECT_EQ((1ull << 1) | (1ull << 33) | (1ull << 21) | (1ull << 20), warning);

    // A count beyond the list's room reads no further than the list.
    std::memset(m_record.warningCode, 0, sizeof(m_record.warningCode));
    m_record.warningCount = 0xFF;
    // If this byte were taken for a code, it would set bit 0.
    m_record.reserved103 = 0x10;
    CStatusInfo::GetConditionMasks(&m_record, nullptr, &warning);
    EXPECT_EQ(0u, warning);
}

TEST_F(ConditionMasks, FromADecodedReply)
{
    StatusBuff s;
    const Bytes area = Concat({Field(0x01, {0x04}), Field(0x04, {0x12}),
                               Field(0x0F, {3, 0x0F, 0x0C, 'r', 0x07, 0x05, 'i', 0x06, 0x04, 0, 0x0A, 0x08, 'n'})});
    ASSERT_EQ(1, Decode(BinaryReply(area), &s));
    uint64_t error = 0, warning = 0;
    CStatusInfo::GetConditionMasks(&s, &error, &warning);
    // The last byte of each three-byte entry is the remain: 'r' becomes 0xFE (bit 1), 'i' 0xFD (4
    // + 3 = 7), 0 stays 0 (bit 8) and 'n' 0xFF (12 + 2 = 14).
    EXPECT_EQ((1ull << 1) | (1ull << 7) | (1ull << 8) | (1ull << 14), error);
    EXPECT_EQ(1ull << 8, warning);
}

} // namespace
