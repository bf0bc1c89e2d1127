/*
 * Feeds text replies to the status decoder and checks the bytes it leaves in the record. A reply
 * succeeds only with a status token, a terminator and no malformed known token before it; unknown
 * text is skipped. In the record, status is at 0 and error at 1, and the ink levels, ink codes and
 * warnings each have a count, at 2, 13 and 72, directly followed by their list.
 */
#include "ReplyBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The separator also follows the last item.
std::string Repeat(const std::string& item, int count, const std::string& separator = "")
{
    std::string all;
    for (int k = 0; k < count; ++k)
        all += item + separator;
    return all;
}

TEST(TextStatus, StatusAndInkLevels)
{
    StatusBuff s;
    ASSERT_EQ(1, Decode(TextReply("ST:04;IQ:6400NARE;\x0C"), &s));
    EXPECT_EQ(4u, Byte(s, 0));
    // Without an ER token the preset 0xFF stays.
    EXPECT_EQ(0xFFu, Byte(s, 1));
    EXPECT_EQ(4u, Byte(s, 2));
    EXPECT_EQ(100u, Byte(s, 3));
    EXPECT_EQ(0u, Byte(s, 4));
    EXPECT_EQ(0xFFu, Byte(s, 5));
    EXPECT_EQ(0xFEu, Byte(s, 6));

    EXPECT_EQ(0, Decode(TextReply("ST:04;IQ:6400NARE;"), &s)) << "no terminator";
}

TEST(TextStatus, Terminators)
{
    // Nothing after the terminator counts: a malformed token there does no harm, and a status
    // token there does not help.
    const struct {
        const char* name;
        std::string body;
        int result;
    } cases[] = {
        {"form feed", "ST:03;\x0C", 1},
        {"0xFF", "ST:03;\xFF", 1},
        {"none", "ST:03;", 0},
        {"terminator after skipped text", "ST:03;junk\x0C", 1},
        {"bytes after the terminator ignored", "ST:03;\x0CST:G", 1},
        {"terminator before any status", "\x0CST:03;", 0},
        {"no status token", "ER:01;\x0C", 0},
    };
    for (const auto& c : cases) {
        StatusBuff s;
        EXPECT_EQ(c.result, Decode(TextReply(c.body), &s)) << c.name;
    }
}

TEST(TextStatus, LowerCaseTokensAndSkippedText)
{
    StatusBuff s;
    ASSERT_EQ(1, Decode(TextReply("xx;st:0a;er:1F;iq:64na5e;wr:10,11;ink:000f,0b07;\x0C"), &s));
    EXPECT_EQ(0x0Au, Byte(s, 0));
    EXPECT_EQ(0x1Fu, Byte(s, 1));
    EXPECT_EQ(3u, Byte(s, 2));
    EXPECT_EQ(100u, Byte(s, 3));
    EXPECT_EQ(0xFFu, Byte(s, 4)) << "items compare like the tokens";
    EXPECT_EQ(0x5Eu, Byte(s, 5));
    EXPECT_EQ(2u, Byte(s, 72));
    EXPECT_EQ(0x10u, Byte(s, 73));
    EXPECT_EQ(0x11u, Byte(s, 74));
    EXPECT_EQ(2u, Byte(s, 13));
    EXPECT_EQ(0x000Fu, Word(s, 14));
    EXPECT_EQ(0x0B07u, Word(s, 16)) << "first pair is the high byte";
}

TEST(TextStatus, InkLevelItems)
{
    // Hex levels are capped at 100, so 0x65 (101) and 0xC8 (200) both store 100. ZZ is no hex
    // pair, yet it stores 100 too instead of failing the reply.
    const struct {
        const char* item;
        unsigned stored;
    } cases[] = {{"NA", 0xFF}, {"RE", 0xFE}, {"WE", 0xFE}, {"CI", 0xFD}, {"64", 100},
                 {"65", 100},  {"C8", 100},  {"ZZ", 100},  {"00", 0},    {"32", 50}};
    for (const auto& c : cases) {
        StatusBuff s;
        ASSERT_EQ(1, Decode(TextReply(std::string("ST:00;IQ:") + c.item + ";\x0C"), &s)) << c.item;
        EXPECT_EQ(c.stored, Byte(s, 3)) << c.item;
        EXPECT_EQ(1u, Byte(s, 2));
    }
}

TEST(TextStatus, ListLimits)
{
    StatusBuff s;
    ASSERT_EQ(1, Decode(TextReply("ST:00;IQ:" + Repeat("32", 10) + ";\x0C"), &s));
    EXPECT_EQ(10u, Byte(s, 2));
    // The tenth level, at 3 + 9 = 12, is the last that fits before the ink code count at 13.
    EXPECT_EQ(50u, Byte(s, 12));
    EXPECT_EQ(0, Decode(TextReply("ST:00;IQ:" + Repeat("32", 11) + ";\x0C"), &s));

    ASSERT_EQ(1, Decode(TextReply("ST:00;WR:" + Repeat("12", 29, ",") + "13;\x0C"), &s));
    EXPECT_EQ(30u, Byte(s, 72));
    EXPECT_EQ(0x13u, Byte(s, 102));
    EXPECT_EQ(0, Decode(TextReply("ST:00;WR:" + Repeat("12", 31, ",") + ";\x0C"), &s));

    // Codes 10..19 run on into the colour list at 34..53.
    ASSERT_EQ(1, Decode(TextReply("ST:00;INK:" + Repeat("0107", 19) + "ABCD;\x0C"), &s));
    // Codes take two bytes each from 14 on, so code 10 lands at 14 + 20 = 34 and code 19 at 14 +
    // 38 = 52.
    EXPECT_EQ(20u, Byte(s, 13));
    EXPECT_EQ(0x0107u, Word(s, 34));
    EXPECT_EQ(0xABCDu, Word(s, 52));
    EXPECT_EQ(0u, Byte(s, 54));
    EXPECT_EQ(0, Decode(TextReply("ST:00;INK:" + Repeat("0107", 21, ",") + ";\x0C"), &s));
}

TEST(TextStatus, MalformedTokensFail)
{
    // A malformed known token fails the whole reply, even after a valid status: a wrong number of
    // digits, a character that is no hex digit, or a missing semicolon.
    const char* const cases[] = {
        "ST:4;\x0C",        "ST:044;\x0C",       "ST:G1;\x0C",      "ST:04\x0C",
        "ST:04;ER:0x;\x0C", "ST:04;WR:1G;\x0C",  "ST:04;WR:10,1\x0C", "ST:04;INK:00G1;\x0C",
        "ST:04;INK:001;\x0C", "ST:04;IQ:64\x0C", "ST:0",
    };
    for (const char* body : cases) {
        StatusBuff s;
        EXPECT_EQ(0, Decode(TextReply(body), &s)) << body;
    }
}

TEST(TextStatus, TruncationsAndMutationsStayInBounds)
{
    const Bytes full = TextReply("ST:04;ER:00;IQ:64NA0A;WR:10,21;INK:000F,0007;\x0C");
    StatusBuff s;
    ASSERT_EQ(1, Decode(full, &s));
    // Each shorter prefix lacks the closing form feed, so it must fail; a read past its end would
    // fault on the guard page.
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_EQ(0, Decode(Bytes(full.begin(), full.begin() + n), &s)) << "size " << n;

    std::mt19937 rng(77);
    const char alphabet[] = "STERIQWNK:;,0123456789ABCDEFaf\x0C\xFF";
    for (int round = 0; round < 3000; ++round) {
        Bytes r = full;
        // Edits start at 9, behind the header, so the text decoder is still reached. The size
        // check prevents a modulo by zero after a cut back to the header.
        for (int e = 0; e < 3 && r.size() > 9; ++e) {
            const size_t at = 9 + rng() % (r.size() - 9);
            const BYTE c = static_cast<BYTE>(alphabet[rng() % (sizeof(alphabet) - 1)]);
            switch (rng() % 3) {
            case 0: r[at] = c; break;
            case 1: r.insert(r.begin() + at, c); break;
            case 2: r.resize(at); break;
            }
        }
        // A mutated reply may still be valid, so the result is left unchecked; the counts must
        // stay within their lists either way.
        Decode(r, &s);
        ASSERT_LE(Byte(s, 2), 10u);
        ASSERT_LE(Byte(s, 13), 20u);
        ASSERT_LE(Byte(s, 72), 30u);
    }
}

TEST(ParseHexByte, Pairs)
{
    // The refused characters include the direct neighbours of the digits, '/' and ':', and the
    // letter just after F in both cases.
    const struct {
        const char* text;
        int result;
        unsigned value;
    } cases[] = {{"00", 1, 0}, {"7f", 1, 0x7F}, {"A0", 1, 0xA0}, {"fF", 1, 0xFF}, {"g0", 0, 0},
                 {"0g", 0, 0}, {" 1", 0, 0},    {"1:", 0, 0},    {"/0", 0, 0},    {"G", 0, 0}};
    for (const auto& c : cases) {
        BYTE value = 0;
        EXPECT_EQ(c.result, CStatusInfo::ParseHexByte(c.text, &value)) << c.text;
        if (c.result) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
}

} // namespace
