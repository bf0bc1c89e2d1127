/*
 * Exercises CCopyDataPacket with packets from BuildCopyDataPacket, some of them damaged by
 * overwriting single 32-bit fields through Put32. The tests pin down a division of work: Load
 * judges the total size against the bytes received, while the item and trailer getters each check
 * the fields they depend on.
 */
#include "CopyDataPacket.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> Bytes(const char* text)
{
    // strlen leaves out the closing NUL, so "1234" becomes 4 bytes.
    return std::vector<BYTE>(text, text + strlen(text));
}

void Put32(std::vector<BYTE>& packet, size_t offset, uint32_t value)
{
    // Nothing checks the range: offset + 4 must lie within the packet. memcpy also works at
    // offsets that are not aligned for a uint32_t.
    memcpy(packet.data() + offset, &value, sizeof(value));
}

// In a built packet the entry table follows the header directly. Entries are 16 bytes apart, with
// the data offset at +0 and the data size at +4, so entry 1 starts at kEntry0 + 16.
const size_t kEntry0 = sizeof(CopyDataHeader);

} // namespace

TEST(CopyDataPacket, WellFormedPacketRoundTrips)
{
    std::vector<BYTE> source =
        BuildCopyDataPacket({{10, Bytes("1234")}, {11, Bytes("7")}, {12, std::vector<BYTE>()}}, {7, 8});
    CCopyDataPacket packet;
    ASSERT_EQ(1, packet.Load(source.data(), static_cast<DWORD>(source.size())));
    // Had Load kept a pointer instead of a copy, the checks below would meet 0xCC bytes.
    std::fill(source.begin(), source.end(), 0xCC); // the sender's memory may go away

    DWORD size = 0, type = 0;
    ASSERT_EQ(1, packet.GetItemInfo(0, &size, &type));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(10u, type);
    // Zeroed and larger than the item, so the 4 copied bytes end in a NUL for the string
    // comparison.
    char data[8] = {0};
    ASSERT_EQ(1, packet.GetItemData(0, data, size));
    EXPECT_STREQ("1234", data);
    ASSERT_EQ(1, packet.GetItemInfo(1, &size, &type));
    EXPECT_EQ(11u, type);

    // Three items make 3 the first index past the end. That gives -1, whereas the existing but
    // empty item 2 gives 0 for its data.
    EXPECT_EQ(-1, packet.GetItemInfo(3, &size, &type));
    EXPECT_EQ(-1, packet.GetItemData(3, data, sizeof(data)));
    EXPECT_EQ(0, packet.GetItemData(2, data, sizeof(data))) << "an entry without data";

    BYTE trailer[2] = {0, 0};
    BYTE small[1] = {0x55};
    EXPECT_EQ(0, packet.GetTrailer(small, sizeof(small)));
    EXPECT_EQ(0x55, small[0]) << "nothing copied into a short buffer";
    ASSERT_EQ(1, packet.GetTrailer(trailer, sizeof(trailer)));
    EXPECT_EQ(7, trailer[0]);
    EXPECT_EQ(8, trailer[1]);
}

TEST(CopyDataPacket, LoadRefusesBadHeaders)
{
    std::vector<BYTE> good = BuildCopyDataPacket({{10, Bytes("12")}}, {});
    const DWORD size = static_cast<DWORD>(good.size());
    // Total and received vary separately: size + 1 announces one byte more than arrived, while 23
    // received bytes are too few for a header although the total is right.
    struct Case {
        const char* what;
        uint32_t total;    // written into the header
        DWORD received;    // the size given to Load
    } cases[] = {
        {"total size 0", 0, size},
        {"total size below a header", 20, size},
        {"total size beyond what was received", size + 1, size},
        {"received less than a header", size, 23},
        {"huge total size", 0xFFFFFFFFu, size},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = good;
        Put32(bytes, 0, c.total);
        CCopyDataPacket packet;
        EXPECT_EQ(0, packet.Load(bytes.data(), c.received)) << c.what;
        DWORD itemSize = 0, type = 0;
        // After a refused Load the object acts like one without items, so even index 0 gives -1.
        EXPECT_EQ(-1, packet.GetItemInfo(0, &itemSize, &type)) << c.what << ": nothing was kept";
    }
    CCopyDataPacket packet;
    EXPECT_EQ(0, packet.Load(nullptr, 100));
}

TEST(CopyDataPacket, HostileOffsetsAndSizesAreRefused)
{
    // One packet with items of 4 and 10 bytes and a 2-byte trailer, then one
    // field made hostile per case.
    const std::vector<BYTE> good = BuildCopyDataPacket({{10, Bytes("abcd")}, {11, Bytes("0123456789")}}, {1, 2});
    const uint32_t total = static_cast<uint32_t>(good.size());
    // The expected results differ by getter: a bad data offset or size still leaves GetItemInfo at
    // 1, as it does not judge the data's range. Index 0x0FFFFFFF is chosen for overflow: times 16
    // it is 0xFFFFFFF0, and adding the header's size passes 32 bits. An offset of total points
    // just behind the last byte.
    struct Case {
        const char* what;
        size_t field;
        uint32_t value;
        int info;    // GetItemInfo(index)
        int data;    // GetItemData(index) into an 8-byte buffer
        int trailer; // GetTrailer into a 128-byte buffer
        DWORD index;
    } cases[] = {
        {"entry count beyond the table", 16, 3, 0, 0, 1, 2},
        {"huge entry count", 16, 0xFFFFFFFFu, 0, 0, 1, 0x0FFFFFFF},
        {"table offset beyond the packet", 4, total, 0, 0, 0, 0},
        {"table offset wrapping 32 bits", 4, 0xFFFFFFF8u, 0, 0, 0, 0},
        {"table size beyond the packet", 8, total, 1, 1, 0, 0},
        {"table size wrapping 32 bits", 8, 0xFFFFFFF0u, 1, 1, 0, 0},
        {"trailer beyond the packet", 20, total, 1, 1, 0, 0},
        {"data offset beyond the packet", kEntry0 + 0, total, 1, 0, 1, 0},
        {"data offset 0", kEntry0 + 0, 0, 1, 0, 1, 0},
        {"data reaching past the end", kEntry0 + 16 + 0, total - 3, 1, 0, 1, 1},
        {"data size wrapping 32 bits", kEntry0 + 4, 0xFFFFFFFFu, 1, 0, 1, 0},
        {"data larger than the output buffer", kEntry0 + 4, 9, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = good;
        Put32(bytes, c.field, c.value);
        CCopyDataPacket packet;
        // Load has to accept each case, since the total size at offset 0 is left intact; otherwise
        // the getters would not be tested.
        ASSERT_EQ(1, packet.Load(bytes.data(), static_cast<DWORD>(bytes.size()))) << c.what;
        DWORD size = 0, type = 0;
        EXPECT_EQ(c.info, packet.GetItemInfo(c.index, &size, &type)) << c.what;
        BYTE out[8];
        memset(out, 0x5A, sizeof(out));
        int data = packet.GetItemData(c.index, out, sizeof(out));
        EXPECT_EQ(c.data, data) << c.what;
        if (data != 1) {
            for (BYTE b : out)
                EXPECT_EQ(0x5A, b) << c.what << ": the output buffer was written";
        }
        // Far more room than the 2-byte trailer needs, so a refusal comes from the packet's fields
        // and not from a short buffer.
        BYTE trailer[128];
        EXPECT_EQ(c.trailer, packet.GetTrailer(trailer, sizeof(trailer))) << c.what;
    }
}

TEST(CopyDataPacket, ExtraReceivedBytesAreNotPartOfThePacket)
{
    // The total size says where the packet ends, even when more arrived.
    std::vector<BYTE> bytes = BuildCopyDataPacket({{10, Bytes("abcd")}}, {});
    // Taken before the resize, so the header still states the old size while 16 more bytes are
    // handed to Load.
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    bytes.resize(total + 16, 0xEE);
    Put32(bytes, kEntry0 + 4, 8); // data size reaching into the extra bytes
    CCopyDataPacket packet;
    ASSERT_EQ(1, packet.Load(bytes.data(), static_cast<DWORD>(bytes.size())));
    BYTE out[8];
    // Eight bytes would fit both the buffer and the received memory, so the packet's stated end is
    // what makes this fail.
    EXPECT_EQ(0, packet.GetItemData(0, out, sizeof(out)));
}
