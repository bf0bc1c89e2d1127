// The SNMP GetRequest builder (exact bytes) and the BER / SNMP decoder fed
// good, truncated and hostile packets, each placed flush against an
// inaccessible page so that any read past the packet faults.
#include "Ber.h"
#include "GuardPage.h"

#include "BerNode.h"
#include "SnmpReplyPacket.h"
#include "ZxApiEx2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Gives back the bytes written, or an empty vector when the builder returns a negative result, so
// a refusal can be tested with empty(). The 0xEE fill makes a skipped byte show up in an exact
// comparison.
Bytes Build(const Bytes& command, int bufferSize = 256)
{
    Bytes buffer(static_cast<size_t>(bufferSize), 0xEE);
    int n = CZxApiEx2::MakeSnmpPacket(command.data(), static_cast<int>(command.size()), buffer.data(), bufferSize);
    if (n < 0)
        return Bytes();
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

// The command travels inside the object identifier, not in the value, which is the NULL at the end
// (05 00). 45 bytes come before the command and 2 after it, so a packet is 47 bytes longer than
// its command: 5 + 47 = 52 here and 10 + 47 = 57 for the second one.
TEST(SnmpPacketBuilder, StatusProbeAndExCommandBytes)
{
    const Bytes st = Build({'s', 't', 0x01, 0x00, 0x01});
    const Bytes expectSt = {0x30, 0x32, 0x02, 0x01, 0x00, 0x04, 0x06, 't',  'o',  'r',  'm',  'e',  'k',
                            0xA0, 0x25, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x1A,
                            0x30, 0x18, 0x06, 0x14, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xA1, 0x61, 0x01, 0x02,
                            0x02, 0x2C, 0x01, 0x01, 0x02, 0x01, 's',  't',  0x01, 0x00, 0x01, 0x05, 0x00};
    EXPECT_EQ(expectSt, st);

    const Bytes ex = Build({'E', 'X', 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00});
    ASSERT_EQ(57u, ex.size());
    const Bytes head = {0x30, 0x37};
    EXPECT_EQ(head, Bytes(ex.begin(), ex.begin() + 2));
    // The nested lengths must grow together with the command. For 57 bytes in all, the PDU length
    // at offset 14 is 57 - 15 = 42, the varbind list at 25 is 57 - 26 = 31, the varbind at 27 is
    // 57 - 28 = 29, and the identifier at 29 is 15 fixed bytes + 10 = 25.
    EXPECT_EQ(0x2A, ex[14]);
    EXPECT_EQ(0x1F, ex[25]);
    EXPECT_EQ(0x1D, ex[27]);
    EXPECT_EQ(0x19, ex[29]);
    const Bytes tail = {'E', 'X', 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00, 0x05, 0x00};
    EXPECT_EQ(tail, Bytes(ex.begin() + 45, ex.end()));

    // The builder's own packet decodes with our decoder: the tree is sound.
    SnmpReplyPacket decoded(ex.data(), static_cast<int>(ex.size()));
    ASSERT_EQ(0, decoded.GetResult());
    EXPECT_EQ(0xA0, decoded.GetPduTag());
    EXPECT_EQ(1, decoded.GetRequestId());
    EXPECT_EQ(1, decoded.GetVarBindCount());
    EXPECT_STREQ(L"tormek", decoded.GetCommunity().GetText());
}

TEST(SnmpPacketBuilder, EnterpriseNumberIsTwoBase128Bytes)
{
    // CZxApiEx2 keeps the number between calls and puts it into later packets, so it has to be
    // restored at the end or the exact bytes expected elsewhere would no longer match.
    const unsigned saved = CZxApiEx2::GetEnterpriseNumber();
    // Two base-128 bytes carry 14 bits, so the accepted range is 128 to 0x3FFF: 127 fits in one
    // byte and 0x4000 needs three. The first byte has its top bit set to say that another follows:
    // 128 = 1 * 128 + 0 gives 81 00, and 0x3FFF = 127 * 128 + 127 gives FF 7F.
    struct Case {
        unsigned number;
        bool accepted;
        unsigned char b0, b1;
    } cases[] = {{128, true, 0x81, 0x00}, {0x3FFF, true, 0xFF, 0x7F}, {127, false, 0, 0}, {0x4000, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.accepted, CZxApiEx2::SetEnterpriseNumber(c.number));
        if (!c.accepted)
            continue;
        Bytes p = Build({'s', 't', 0x01, 0x00, 0x01});
        ASSERT_EQ(52u, p.size());
        EXPECT_EQ(c.b0, p[35]);
        EXPECT_EQ(c.b1, p[36]);
    }
    EXPECT_TRUE(CZxApiEx2::SetEnterpriseNumber(saved));
}

TEST(SnmpPacketBuilder, RefusesWhatTheLayoutCannotHold)
{
    // 82 bytes is the longest command whose lengths stay single BER bytes.
    EXPECT_EQ(82u + 47u, Build(Bytes(82, 'a')).size());
    EXPECT_EQ(0x7F, Build(Bytes(82, 'a'))[1]);
    EXPECT_TRUE(Build(Bytes(83, 'a')).empty());
    // 209 + 47 = 256 would just fit the buffer that Build supplies, so the refusal comes from the
    // length limit and not from lack of room.
    EXPECT_TRUE(Build(Bytes(209, 'a')).empty());
    EXPECT_TRUE(Build(Bytes()).empty());
    // Too small a buffer is refused, and nothing is written into it.
    Bytes small(51, 0xEE);
    const unsigned char st[5] = {'s', 't', 0x01, 0x00, 0x01};
    EXPECT_EQ(-1, CZxApiEx2::MakeSnmpPacket(st, 5, small.data(), 51));
    EXPECT_EQ(Bytes(51, 0xEE), small);
    EXPECT_EQ(-1, CZxApiEx2::MakeSnmpPacket(st, 5, nullptr, 256));
}

// A good GetResponse: one varbind whose value holds a leading byte and "OK".
Bytes GoodResponse()
{
    return Response({0x01}, {0x00}, {0x00}, OneVarBind(Tlv(0x04, Cat({{0x00}, Text("ex:OK;")}))));
}

struct DecodeCase {
    const char* what;
    Bytes packet;
    int result;      // 0 decoded, -1 refused
    int varBinds;    // when decoded
};

TEST(SnmpReplyDecoder, GoodAndHostilePackets)
{
    const Bytes good = GoodResponse();
    Bytes lengthPastEnd = good;
    // One more than the true length makes the message claim a byte beyond the buffer. This relies
    // on the length at offset 1 being a single short-form byte.
    lengthPastEnd[1] = static_cast<unsigned char>(lengthPastEnd[1] + 1);
    Bytes childPastParent = good;
    childPastParent[3] = 0x05; // the version INTEGER claims more than the message holds
    Bytes deep;
    for (int i = 0; i < 40; ++i)
        deep = Tlv(0x30, deep.empty() ? Tlv(0x02, {0x00}) : deep);

    // In the 0x85 row the stated length is 3 and matches the three bytes left, so it is the count
    // of length bytes that is refused. FF FF FF FF would turn into -1 in a signed 32-bit int, and
    // 7F FF FF FF would overflow once the header size is added. The 300-byte value needs a
    // two-byte length (82 01 2C), so the long form is also tested where it must be accepted.
    const DecodeCase cases[] = {
        {"good response", good, 0, 1},
        {"trailing bytes after the message are ignored", Cat({good, {0x00, 0x00}}), 0, 1},
        {"long-form lengths", Tlv(0x30, Cat({Tlv(0x02, {0x00}), Tlv(0x04, Text("tormek")),
                                             Tlv(0xA2, Cat({Tlv(0x02, {0x01}), Tlv(0x02, {0x00}), Tlv(0x02, {0x00}),
                                                            OneVarBind(Tlv(0x04, Bytes(300, 'x')))}))})),
         0, 1},
        {"no varbind list", Tlv(0x30, Cat({Tlv(0x02, {0x00}), Tlv(0x04, Text("c")),
                                           Tlv(0xA2, Cat({Tlv(0x02, {0x01}), Tlv(0x02, {0x00}), Tlv(0x02, {0x00})}))})),
         0, 0},
        {"two varbinds", Response({0x01}, {0x00}, {0x00},
                                  Tlv(0x30, Cat({Tlv(0x30, Cat({Tlv(0x06, {0x2B}), Tlv(0x05, {})})),
                                                 Tlv(0x30, Cat({Tlv(0x06, {0x2B}), Tlv(0x05, {})}))}))),
         0, 2},
        {"two-byte request-id", Response({0x01, 0x00}, {0x00}, {0x00}, OneVarBind(Tlv(0x05, {}))), -1, 0},
        {"two-byte error status", Response({0x01}, {0x00, 0x02}, {0x00}, OneVarBind(Tlv(0x05, {}))), -1, 0},
        {"two-byte error index", Response({0x01}, {0x00}, {0x00, 0x01}, OneVarBind(Tlv(0x05, {}))), -1, 0},
        {"message not a SEQUENCE", Cat({{0x31}, Bytes(good.begin() + 1, good.end())}), -1, 0},
        {"community not an OCTET STRING", Tlv(0x30, Cat({Tlv(0x02, {0x00}), Tlv(0x02, {0x01}),
                                                         Tlv(0xA2, Cat({Tlv(0x02, {1}), Tlv(0x02, {0}), Tlv(0x02, {0})}))})),
         -1, 0},
        {"PDU missing", Tlv(0x30, Cat({Tlv(0x02, {0x00}), Tlv(0x04, Text("c"))})), -1, 0},
        {"varbind list not a SEQUENCE", Response({0x01}, {0x00}, {0x00}, Tlv(0x04, Text("x"))), -1, 0},
        {"indefinite length", {0x30, 0x80, 0x02, 0x01, 0x00, 0x00, 0x00}, -1, 0},
        {"five length bytes", {0x30, 0x85, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}, -1, 0},
        {"huge long-form length", {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00}, -1, 0},
        {"long form cut off", {0x30, 0x82, 0x00}, -1, 0},
        {"message length past the end", lengthPastEnd, -1, 0},
        {"child past its parent", childPastParent, -1, 0},
        {"child of one byte", {0x30, 0x01, 0x02}, -1, 0},
        {"child with a huge length", {0x30, 0x06, 0x04, 0x84, 0x7F, 0xFF, 0xFF, 0xFF}, -1, 0},
        {"nesting too deep", deep, -1, 0},
        {"one byte", {0x30}, -1, 0},
        {"empty", {}, -1, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGuardPage guard(c.packet.data(), c.packet.size());
        // Asserted for the empty packet as well, so the decoder gets a real pointer with length 0
        // there and not a null one.
        ASSERT_TRUE(guard.Data());
        SnmpReplyPacket packet(guard.Data(), static_cast<int>(guard.Size()));
        EXPECT_EQ(c.result, packet.GetResult());
        if (c.result == 0)
            EXPECT_EQ(c.varBinds, packet.GetVarBindCount());
    }
}

// The outer length states the full size, so a prefix of k bytes is too short for k from 0 up to
// size - 1. Placing just k bytes before the guard page makes a read at offset k fault, even if the
// decoder would go on to refuse the packet.
TEST(SnmpReplyDecoder, EveryTruncationIsRefused)
{
    const Bytes good = GoodResponse();
    for (size_t k = 0; k < good.size(); ++k) {
        SCOPED_TRACE(k);
        CGuardPage guard(good.data(), k);
        ASSERT_TRUE(guard.Data());
        SnmpReplyPacket packet(guard.Data(), static_cast<int>(k));
        EXPECT_EQ(-1, packet.GetResult());
    }
}

TEST(SnmpReplyDecoder, FieldsAndVarBindParts)
{
    const Bytes p = Response({0x07}, {0x00}, {0x00}, OneVarBind(Tlv(0x04, Cat({{0x00}, Text("ex:OK;")}))));
    SnmpReplyPacket packet(p.data(), static_cast<int>(p.size()));
    ASSERT_EQ(0, packet.GetResult());
    EXPECT_EQ(0, packet.GetVersion());
    EXPECT_EQ(0xA2, packet.GetPduTag());
    EXPECT_EQ(7, packet.GetRequestId());
    BerNode* vb = packet.GetVarBind(0);
    ASSERT_TRUE(vb);
    EXPECT_FALSE(packet.GetVarBind(1));
    BerNode* name = SnmpReplyPacket::GetVarBindName(vb);
    ASSERT_TRUE(name);
    EXPECT_EQ(9, name->GetContentLength());
    BerNode* value = SnmpReplyPacket::GetVarBindValue(vb);
    ASSERT_TRUE(value);
    EXPECT_EQ(0x04, value->GetTag());
    ASSERT_EQ(7, value->GetContentLength());
    EXPECT_EQ(0, std::memcmp(value->GetContent() + 1, "ex:OK;", 6));

    // A varbind whose first element is not an identifier has no name.
    const Bytes q = Response({0x01}, {0x00}, {0x00}, Tlv(0x30, Tlv(0x30, Cat({Tlv(0x04, {}), Tlv(0x05, {})}))));
    // The packet is still accepted: a wrong tag in the name's place shows up as a null name, while
    // the second element is returned as the value.
    SnmpReplyPacket other(q.data(), static_cast<int>(q.size()));
    ASSERT_EQ(0, other.GetResult());
    EXPECT_FALSE(SnmpReplyPacket::GetVarBindName(other.GetVarBind(0)));
    EXPECT_EQ(0x05, SnmpReplyPacket::GetVarBindValue(other.GetVarBind(0))->GetTag());
}

TEST(BerNodeParse, ResultIsTheElementLength)
{
    BerNode node;
    const Bytes shortOne = {0x02};
    ASSERT_TRUE(node.SetRaw(shortOne.data(), 1));
    // One byte cannot hold both a tag and a length. The result is 0 here, not -1, so a caller has
    // to treat zero and negative results alike as failure.
    EXPECT_EQ(0, node.Parse());
    const Bytes element = Cat({Tlv(0x04, Bytes(200, 'y')), {0xAA}});
    ASSERT_TRUE(node.SetRaw(element.data(), static_cast<int>(element.size())));
    // 1 tag byte + 2 length bytes (81 C8) + 200 content bytes = 203. The trailing AA is not
    // counted, so the result can be used to step to the next element. The byteCount of 2 includes
    // the 81 marker.
    EXPECT_EQ(203, node.Parse());
    EXPECT_EQ(2, node.GetLengthField().byteCount);
    EXPECT_EQ(200u, node.GetLengthField().value);
    EXPECT_EQ(200, node.GetContentLength());
    EXPECT_EQ(0, node.GetChildCount());
}

TEST(BerNodeParse, NestingDepthIsBounded)
{
    auto nested = [](int levels) {
        Bytes b = Tlv(0x02, {0x00});
        for (int i = 0; i < levels; ++i)
            b = Tlv(0x30, b);
        return b;
    };
    BerNode node;
    const Bytes ok = nested(BerNode::MaxDepth);
    ASSERT_TRUE(node.SetRaw(ok.data(), static_cast<int>(ok.size())));
    EXPECT_EQ(static_cast<int>(ok.size()), node.Parse());
    // MaxDepth wrappers must parse and MaxDepth + 2 must not; the result for MaxDepth + 1 is left
    // open here.
    const Bytes tooDeep = nested(BerNode::MaxDepth + 2);
    ASSERT_TRUE(node.SetRaw(tooDeep.data(), static_cast<int>(tooDeep.size())));
    EXPECT_EQ(-1, node.Parse());
}

} // namespace
