/*
 * Checks how binary status replies are decoded into the fixed-layout StatusBuff record. The tests
 * build a reply from typed, length-prefixed fields with Field, Concat and BinaryReply, pass it to
 * Decode, and read the record back by byte offset with Byte, Word and Dword. ChangedBytes lists
 * the offsets that differ from the record's presets, which shows what a reply left alone. The
 * cases go from valid fields through list limits and malformed lengths to truncated and randomly
 * damaged replies, and end with the choice between binary and text replies by header.
 */
#include "ReplyBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The smallest area that decodes. A reply without a status field fails, so the other cases put
// this beside the field they examine.
const Bytes kStatus4 = Field(0x01, {0x04});

// A reply with every field type the decoder knows, plus an unknown one.
Bytes RichArea()
{
    // The first byte of field 0x0F is the entry size; each entry is then code, colour, remain and,
    // at size 4, one extra byte. The unknown 0x33 stands last so that skipping it is exercised at
    // the end of the area.
    return Concat({
        Field(0x01, {0x03}),
        Field(0x02, {0x05}),
        Field(0x04, {0x10, 0x30, 0x15}),
        // 4-byte entries: a known code; an unknown code with colour 0
        // (entry 1: black 0x01); a known code with remain 101.
        Field(0x0F, {4, 0x0F, 0x0C, 50, 0xA1, 0x20, 0x00, 'n', 0xB2, 0x05, 0x03, 101, 0xC3}),
        Field(0x06, {1, 2, 3}),
        Field(0x19, {0x01, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB}),
        Field(0x0E, {0x12, 0x34}),
        Field(0x24, {0x00, 0x00, 0x00, 0x01}),
        Field(0x29, {0x05}),
        Field(0x2A, {0x01, 0x02, 0x03, 0x04, 0x05}),
        Field(0x0D, {10, 20, 30}),
        Field(0x21, {0x01, 0x12, 0x34}),
        Field(0x33, {9, 9}),
    });
}

TEST(BinaryStatus, OnlyStatusFieldKeepsEveryPreset)
{
    StatusBuff s;
    ASSERT_EQ(1, Decode(BinaryReply(kStatus4), &s));
    // Offset 0 alone may differ from the presets; a decoder that wrote a default elsewhere would
    // add an offset here.
    EXPECT_EQ(std::vector<int>{0}, ChangedBytes(s));
    EXPECT_EQ(4u, Byte(s, 0));
    EXPECT_EQ(0xFFu, Byte(s, 1));

    EXPECT_EQ(0, Decode(BinaryReply(Field(0x02, {0x01})), &s)) << "no status field";
}

TEST(BinaryStatus, RichReplyFillsEveryField)
{
    StatusBuff s;
    ASSERT_EQ(1, Decode(BinaryReply(RichArea()), &s));
    EXPECT_EQ(3u, Byte(s, 0));
    EXPECT_EQ(5u, Byte(s, 1));
    EXPECT_EQ(3u, Byte(s, 2));
    EXPECT_EQ(3u, Byte(s, 13));
    // The expected values differ from the bytes sent: 'n' is stored as 0xFF, 101 is capped at 100,
    // and the unknown code 0x20 with colour 0 becomes code 0x01.
    const unsigned remains[] = {50, 0xFF, 100};
    const unsigned codes[] = {0x0F, 0x01, 0x05};
    const unsigned colours[] = {0x0C, 0x00, 0x03};
    const unsigned extras[] = {0xA1, 0xB2, 0xC3};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(remains[j], Byte(s, 3 + j));
        EXPECT_EQ(codes[j], Word(s, 14 + 2 * j));
        EXPECT_EQ(colours[j], Word(s, 34 + 2 * j));
        EXPECT_EQ(extras[j], Byte(s, 192 + j));
    }
    // The slot after the third entry keeps its preset.
    EXPECT_EQ(0xFFu, Byte(s, 195));
    EXPECT_EQ(3u, Byte(s, 72));
    EXPECT_EQ(0x10u, Byte(s, 73));
    EXPECT_EQ(0x30u, Byte(s, 74));
    EXPECT_EQ(0x15u, Byte(s, 75));
    // This value is sent low byte first (78 56 34 12), unlike the big-endian fields further down.
    // The two bytes after it go to offsets 112 and 113.
    EXPECT_EQ(0x12345678u, Dword(s, 108));
    EXPECT_EQ(0xAAu, Byte(s, 112));
    EXPECT_EQ(0xBBu, Byte(s, 113));
    EXPECT_EQ(0u, Byte(s, 114));
    EXPECT_EQ(1u, Byte(s, 145));
    EXPECT_EQ(3u, Byte(s, 147));
    EXPECT_EQ(1u, Byte(s, 155));
    EXPECT_EQ(1u, Byte(s, 156));
    EXPECT_EQ(0x12u, Byte(s, 157)) << "amount is big-endian";
    EXPECT_EQ(0x34u, Byte(s, 158));
    // No field in the reply carries this 8; the mutation test expects it after every decode,
    // failed ones included.
    EXPECT_EQ(8u, Byte(s, 159));
    EXPECT_EQ(1u, Dword(s, 160));
    EXPECT_EQ(0x1234u, Dword(s, 164));
    EXPECT_EQ(3u, Byte(s, 202));
    EXPECT_EQ(10u, Byte(s, 203));
    EXPECT_EQ(30u, Byte(s, 205));
    EXPECT_EQ(0xFFu, Byte(s, 206));
    EXPECT_EQ(5u, Dword(s, 216));
    // Five bytes were sent, 01 02 03 04 05; the leading 01 is shifted out of the 32-bit value.
    EXPECT_EQ(0x02030405u, Dword(s, 220)) << "the last four bytes remain";
}

TEST(BinaryStatus, InkEntryWithUnknownCodeResolvesByColourFromItsPosition)
{
    // Colour 0 is shared by the two blacks; the search starts at the entry
    // number, so entry 5 finds code 0x0B and entry 2 finds 0x01.
    const Bytes filler = {0x0F, 0x0C, 80};
    for (int entry : {2, 5}) {
        // The leading 3 is the entry size. The filler entries have a known code and merely move
        // the tested entry to its position.
        Bytes data{3};
        for (int k = 0; k < entry; ++k)
            data.insert(data.end(), filler.begin(), filler.end());
        data.insert(data.end(), {0x20, 0x00, 0x32});
        StatusBuff s;
        ASSERT_EQ(1, Decode(BinaryReply(Concat({kStatus4, Field(0x0F, data)})), &s)) << entry;
        EXPECT_EQ(entry == 5 ? 0x0Bu : 0x01u, Word(s, 14 + 2 * entry));
        EXPECT_EQ(0u, Word(s, 34 + 2 * entry));
        EXPECT_EQ(50u, Byte(s, 3 + entry));
        EXPECT_EQ(0xFFu, Byte(s, 192 + entry)) << "3-byte entries leave the extra byte";
    }
}

TEST(BinaryStatus, RemainBytes)
{
    // The letters 'n', 'r', 'w' and 'i' are all above 100, so they must be recognised before the
    // cap is applied or they would be stored as 100. 'N' is 78, an ordinary amount, and is kept.
    const struct {
        BYTE sent;
        unsigned stored;
    } cases[] = {{'n', 0xFF}, {'r', 0xFE}, {'w', 0xFE}, {'i', 0xFD}, {101, 100},
                 {100, 100}, {0, 0},       {0xFF, 100}, {'N', 'N'}};
    for (const auto& c : cases) {
        StatusBuff s;
        ASSERT_EQ(1, Decode(BinaryReply(Concat({kStatus4, Field(0x0F, {3, 0x07, 0x05, c.sent})})), &s));
        EXPECT_EQ(c.stored, Byte(s, 3)) << "sent " << int(c.sent);
    }
}

TEST(BinaryStatus, BigEndianValueFields)
{
    // Short data is read as a smaller number (FF 00 gives 0xFF00), empty data gives 0, and longer
    // data keeps its last four bytes.
    const struct {
        BYTE type;
        int offset;
        Bytes data;
        uint32_t value;
    } cases[] = {
        {0x0E, 164, {0x12, 0x34}, 0x1234},
        {0x0E, 164, {0x01, 0x02, 0x03, 0x04, 0x05}, 0x02030405},
        {0x0E, 164, {}, 0},
        {0x24, 160, {0xFF, 0x00}, 0xFF00},
        {0x29, 216, {0x00, 0x00, 0x00, 0x00}, 0},
        {0x2A, 220, {0x80, 0x00, 0x00, 0x01}, 0x80000001u},
    };
    for (const auto& c : cases) {
        StatusBuff s;
        ASSERT_EQ(1, Decode(BinaryReply(Concat({kStatus4, Field(c.type, c.data)})), &s));
        EXPECT_EQ(c.value, Dword(s, c.offset)) << "type " << int(c.type) << " bytes " << c.data.size();
    }
}

// Each list at its room and one past it. The last entry at the room is
// checked at its byte position.
TEST(BinaryStatus, ListLimits)
{
    auto run = [](int count) { return Bytes(count, 0); };
    // The remain byte equals the entry's index, so the value found at an offset tells which entry
    // was stored there.
    auto inks = [](int count) {
        Bytes d{3};
        for (int k = 0; k < count; ++k)
            d.insert(d.end(), {0x07, 0x05, static_cast<BYTE>(k)});
        return d;
    };
    auto seq = [](int count, BYTE first) {
        Bytes d;
        for (int k = 0; k < count; ++k)
            d.push_back(static_cast<BYTE>(first + k));
        return d;
    };
    // Five fixed bytes come first, the kind and a four-byte value; just the bytes after them count
    // towards the room of 32.
    auto field19 = [&seq](int extra) { return Concat({Bytes{0x02, 1, 0, 0, 0}, seq(extra, 0x40)}); };
    // lastOffset is the list's start plus its room minus one: warnings start at 73, so 73 + 29 =
    // 102. The byte after a full list can belong to something else: an eleventh remain value would
    // land on offset 13, which holds the ink count.
    const struct {
        const char* name;
        Bytes atRoom;
        Bytes pastRoom;
        int lastOffset;
        unsigned lastValue;
    } cases[] = {
        {"warnings", Field(0x04, seq(30, 1)), Field(0x04, run(31)), 102, 30},
        {"ink entries", Field(0x0F, inks(10)), Field(0x0F, inks(11)), 12, 9},
        {"field 06", Field(0x06, seq(10, 1)), Field(0x06, run(11)), 154, 10},
        {"field 19", Field(0x19, field19(32)), Field(0x19, field19(33)), 143, 0x40 + 31},
        {"maintenance boxes", Field(0x0D, seq(13, 1)), Field(0x0D, run(14)), 215, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusBuff s;
        ASSERT_EQ(1, Decode(BinaryReply(Concat({kStatus4, c.atRoom})), &s));
        EXPECT_EQ(c.lastValue, Byte(s, c.lastOffset));
        // A list that is too long fails the whole reply; it is not cut to fit.
        EXPECT_EQ(0, Decode(BinaryReply(Concat({kStatus4, c.pastRoom})), &s));
    }
    // Ink entries count across fields: the eleventh overall fails too.
    StatusBuff s;
    EXPECT_EQ(0, Decode(BinaryReply(Concat({kStatus4, Field(0x0F, inks(6)), Field(0x0F, inks(5))})), &s));
    ASSERT_EQ(1, Decode(BinaryReply(Concat({kStatus4, Field(0x0F, inks(6)), Field(0x0F, inks(4))})), &s));
    EXPECT_EQ(10u, Byte(s, 2));
    // The second field's entry 3 becomes overall entry 6 + 3 = 9, whose remain byte is at 3 + 9 =
    // 12.
    EXPECT_EQ(3u, Byte(s, 12)) << "second field continues at position 6";
}

TEST(BinaryStatus, MalformedFieldsFail)
{
    // kStatus4 comes first in the later rows, so the failure must come from the field named and
    // not from a missing status.
    const struct {
        const char* name;
        Bytes area;
    } cases[] = {
        {"status length 2", Field(0x01, {4, 4})},
        {"status length 0", Field(0x01, {})},
        {"error length 0", Concat({kStatus4, Field(0x02, {})})},
        {"inks length 0", Concat({kStatus4, Field(0x0F, {})})},
        {"inks partial entry", Concat({kStatus4, Field(0x0F, {3, 0x07, 0x05, 50, 0x07, 0x05})})},
        {"inks partial 4-byte entry", Concat({kStatus4, Field(0x0F, {4, 0x07, 0x05, 50})})},
        {"ink code and colour unknown", Concat({kStatus4, Field(0x0F, {3, 0x20, 0x77, 50})})},
        {"field 19 empty", Concat({kStatus4, Field(0x19, {})})},
        {"field 19 value cut", Concat({kStatus4, Field(0x19, {0x00, 1, 2, 3})})},
        {"field 19 kind only", Concat({kStatus4, Field(0x19, {0x03})})},
        {"paper remaining short", Concat({kStatus4, Field(0x21, {1, 2})})},
        {"paper remaining empty", Concat({kStatus4, Field(0x21, {})})},
    };
    for (const auto& c : cases) {
        StatusBuff s;
        EXPECT_EQ(0, Decode(BinaryReply(c.area), &s)) << c.name;
    }
}

TEST(BinaryStatus, FieldsSteppedByTheirLength)
{
    StatusBuff s;
    // Field 0x19 of another kind is skipped whatever its length.
    ASSERT_EQ(1, Decode(BinaryReply(Concat({Field(0x19, {0x07, 1}), kStatus4})), &s));
    EXPECT_EQ(4u, Byte(s, 0));
    EXPECT_EQ(0u, Dword(s, 108));

    // A longer paper-remaining field takes its first three bytes and the
    // next field starts after the whole field.
    ASSERT_EQ(1, Decode(BinaryReply(Concat({Field(0x21, {2, 0x01, 0x02, 0x01}), kStatus4})), &s));
    EXPECT_EQ(4u, Byte(s, 0));
    EXPECT_EQ(2u, Byte(s, 156));
    EXPECT_EQ(0x0102u, (Byte(s, 157) << 8) | Byte(s, 158));
}

TEST(BinaryStatus, AreaLengthAgainstReceivedBytes)
{
    StatusBuff s;
    const Bytes area = Concat({kStatus4, Field(0x02, {0x06})});
    // The second argument replaces the area length written into the reply: 7 is stated here for 6
    // bytes present.
    EXPECT_EQ(0, Decode(BinaryReply(area, static_cast<int>(area.size()) + 1), &s)) << "length beyond reply";
    // A skipped last field that runs past the received bytes also fails.
    const Bytes cut = Concat({kStatus4, Bytes{0x33, 5, 1, 2}});
    // The 0x33 field claims 5 data bytes and has 2. The stated length of 10 covers the claimed end
    // (3 + 2 + 5), so the check has to be against the bytes received.
    EXPECT_EQ(0, Decode(BinaryReply(cut, static_cast<int>(cut.size()) + 3), &s));

    // A length of 3 covers kStatus4 alone, so the error field behind it is not read and offset 1
    // keeps its preset.
    ASSERT_EQ(1, Decode(BinaryReply(area, 3), &s)) << "bytes after the length are ignored";
    EXPECT_EQ(4u, Byte(s, 0));
    EXPECT_EQ(0xFFu, Byte(s, 1));

    EXPECT_EQ(0, Decode(BinaryReply(area, 0), &s)) << "zero length";
    Bytes tooShort = BinaryReply(area);
    // The header takes 10 bytes and the length 2, so 11 bytes cut the length in half.
    tooShort.resize(11);
    EXPECT_EQ(0, Decode(tooShort, &s));
}

TEST(BinaryStatus, EveryTruncationFailsWithinTheReply)
{
    const Bytes full = BinaryReply(RichArea());
    StatusBuff s;
    ASSERT_EQ(1, Decode(full, &s));
    // Cuts that fall exactly between two fields must fail as well, because the stated length then
    // exceeds what was received.
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_EQ(0, Decode(Bytes(full.begin(), full.begin() + n), &s)) << "size " << n;
}

// Random damage to a valid reply: whatever the result, the decoder stays
// inside the reply (the guard page faults otherwise) and inside the record.
TEST(BinaryStatus, RandomMutationsStayInBounds)
{
    // The fixed seed makes each run repeat the same mutations, so a failing round can be
    // reproduced.
    std::mt19937 rng(20240611);
    const Bytes base = BinaryReply(RichArea());
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes r = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && r.size() > 10; ++e) {
            // Edits start at offset 10, behind the header, so that damaged replies still reach the
            // binary decoder. The size test in the loop keeps the modulus above zero after a cut.
            const size_t at = 10 + rng() % (r.size() - 10);
            switch (rng() % 4) {
            case 0: r[at] = static_cast<BYTE>(rng()); break;
            case 1: r.erase(r.begin() + at); break;
            case 2: r.insert(r.begin() + at, static_cast<BYTE>(rng())); break;
            case 3: r.resize(at); break;
            }
        }
        // In about a third of the rounds the low length byte is set to within 2 of the true area
        // size, so that shortened replies get past the length check and the field parsing is
        // tested too. The whole reply is under 256 bytes, so one byte is enough.
        if (r.size() >= 12 && rng() % 3 == 0)
            r[10] = static_cast<BYTE>(r.size() - 12 + static_cast<int>(rng() % 5) - 2);
        StatusBuff s;
        decoded += Decode(r, &s);
        // These are the list rooms from ListLimits, and they must hold after a failed decode too.
        ASSERT_LE(Byte(s, 2), 10u);
        ASSERT_LE(Byte(s, 13), 10u);
        ASSERT_LE(Byte(s, 72), 30u);
        ASSERT_LE(Byte(s, 202), 13u);
        ASSERT_EQ(8u, Byte(s, 159));
    }
    // Without this the loop could pass with every reply rejected early.
    EXPECT_GT(decoded, 0) << "some mutations leave a decodable reply";
}

TEST(StatusReply, HeaderDispatch)
{
    // The binary rows give their size, 10 + 2 + 3 = 15, because the length bytes include a zero
    // that would end a plain string literal. Both headers are matched with their exact case.
    const struct {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"binary", std::string("@BDC ST2\r\n\x03\x00\x01\x01\x04", 15), 1},
        {"binary header lower case", std::string("@bdc st2\r\n\x03\x00\x01\x01\x04", 15), 0},
        {"text", "@BDC ST\r\nST:04;\x0C", 1},
        {"text header lower case", "@bdc st\r\nST:04;\x0C", 0},
        {"text header only", "@BDC ST\r\n", 0},
        {"cut header", "@BDC ST", 0},
        {"other reply", "@BDC PS\r\nST:04;\x0C", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        StatusBuff s;
        // The fill makes leftovers visible: after a failed decode the record must equal the
        // presets, so no 0x5A may remain.
        std::memset(&s, 0x5A, sizeof(s));
        EXPECT_EQ(c.result, Decode(Bytes(c.bytes.begin(), c.bytes.end()), &s)) << c.name;
        if (!c.result) {
            EXPECT_TRUE(ChangedBytes(s).empty()) << c.name << ": presets written";
        }
    }
    StatusBuff s;
    // A null reply still gets the presets written; a null record, tested last, is refused.
    EXPECT_EQ(0, CStatusInfo::ConvertStatusInfo(&s, nullptr, 10));
    EXPECT_TRUE(ChangedBytes(s).empty());
    EXPECT_EQ(0, CStatusInfo::ConvertStatusInfo(nullptr, reinterpret_cast<const BYTE*>("@BDC ST\r\n"), 9));
}

} // namespace
