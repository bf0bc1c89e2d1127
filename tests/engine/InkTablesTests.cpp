/*
 * Pins down the ink lookups by code and by type, and keeps the position table in step with the
 * decoder's own arrays, which must list the same inks in the same order.
 */
#include "InkTables.h"

#include <gtest/gtest.h>

namespace {

TEST(InkTables, ColorNumberOfInkCode)
{
    // The whole word is compared, so 0x010F is unknown despite its low byte; unknown codes give 0.
    const struct {
        WORD code;
        int number;
    } cases[] = {{0x0F, 12}, {0x07, 6}, {0x06, 5}, {0x0A, 8}, {0x01, 1}, {0x0B, 1}, {0x03, 2},
                 {0x04, 3},  {0x05, 4}, {0x00, 0}, {0x02, 0}, {255, 0},  {0x010F, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.number, GetInkColorNo(c.code)) << "code " << c.code;
}

TEST(InkTables, ColorBitAndNameOfInkType)
{
    for (int type = 0; type <= 12; ++type)
        EXPECT_EQ(1u << type, GetInkColorBit(type)) << type;
    // Type 13 takes the top bit and type 14 takes bit 13 (0x2000), unlike the types below them.
    const struct {
        int type;
        DWORD bit;
    } cases[] = {{13, 0x80000000u}, {14, 0x2000}, {99, 0}, {15, 0}, {-1, 0}, {98, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bit, GetInkColorBit(c.type)) << c.type;

    ASSERT_EQ(16, InkColorTableRows);
    for (int i = 0; i < InkColorTableRows; ++i)
        EXPECT_EQ(34100u + InkColorTable[i].inkType, InkColorTable[i].nameTextId) << i;
}

TEST(InkTables, PositionTableEndsWithEndRowAndMatchesDecoderPairs)
{
    // The row count leaves out the end row at index 9.
    ASSERT_EQ(9, InkPositionTableRows);
    EXPECT_EQ(-1, InkPositionTable[9].position);
    EXPECT_EQ(255, InkPositionTable[9].inkCode);
    for (int i = 0; i < StatusInkTableSize; ++i) {
        EXPECT_EQ(StatusInkCodes[i], InkPositionTable[i].inkCode) << i;
        EXPECT_EQ(StatusInkColors[i], InkPositionTable[i].colorByte) << i;
        EXPECT_NE(0u, GetInkColorBit(InkPositionTable[i].inkType)) << i;
    }
}

} // namespace
