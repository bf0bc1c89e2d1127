/*
 * Decodes an SNMP GetRequest that carries a printer command inside its object identifier, and
 * encodes the matching GetResponse. Parsing walks the nested BER elements from the outside in,
 * moving one position through each container and using that container's end as the limit for its
 * children. The request id, community and identifier are kept as raw content bytes, so the
 * response echoes them exactly without converting them. The response is assembled from the inside
 * out, because each length prefix needs the finished size of its content.
 */
#include "SnmpCodec.h"

#include <initializer_list>

namespace jovsim {

namespace {

struct Element {
    unsigned char tag = 0;
    size_t begin = 0; // first content byte
    size_t end = 0;   // one past the last content byte
};

// Reads the element at pos (inside [pos, limit)); pos moves past it.
bool ReadElement(const Bytes& b, size_t& pos, size_t limit, Element& e)
{
    // Two bytes are the minimum: a tag and the first length byte. On any failure pos keeps its old
    // value.
    if (limit > b.size() || pos + 2 > limit) return false;
    e.tag = b[pos];
    size_t p = pos + 1;
    size_t length = b[p++];
    // With the high bit set, the low seven bits count the big-endian length bytes that follow: 82
    // 01 04 gives 260. A bare 80, the indefinite form, is refused.
    if (length & 0x80) {
        size_t n = length & 0x7F;
        if (n < 1 || n > 4 || p + n > limit) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = (length << 8) | b[p++];
    }
    // Subtracting from limit, which p never exceeds here, avoids the wraparound that p + length
    // could have.
    if (length > limit - p) return false;
    e.begin = p;
    e.end = p + length;
    pos = e.end;
    return true;
}

bool ReadExpected(const Bytes& b, size_t& pos, size_t limit, unsigned char tag, Element& e)
{
    // On a tag mismatch pos has already moved past the element, so callers must give up rather
    // than try another tag.
    return ReadElement(b, pos, limit, e) && e.tag == tag;
}

void AppendLength(Bytes& out, size_t length)
{
    // Uses the shortest form: 100 becomes 64, 200 becomes 81 C8, and 300 becomes 82 01 2C.
    if (length < 0x80) {
        out.push_back(static_cast<unsigned char>(length));
    } else if (length <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<unsigned char>(length));
    } else if (length <= 0xFFFF) {
        out.push_back(0x82);
        out.push_back(static_cast<unsigned char>(length >> 8));
        out.push_back(static_cast<unsigned char>(length));
    } else {
        out.push_back(0x83);
        out.push_back(static_cast<unsigned char>(length >> 16));
        out.push_back(static_cast<unsigned char>(length >> 8));
        out.push_back(static_cast<unsigned char>(length));
    }
}

Bytes Tlv(unsigned char tag, const Bytes& content)
{
    Bytes out{tag};
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

bool CSnmpCodec::ParseGetRequest(const Bytes& b, SnmpRequest& out)
{
    size_t pos = 0;
    Element message, version, community, pdu, requestId, status, index, list, varbind, oid, value;
    if (!ReadExpected(b, pos, b.size(), 0x30, message)) return false;
    pos = message.begin;
    if (!ReadExpected(b, pos, message.end, 0x02, version) || version.end - version.begin != 1 || b[version.begin] != 0)
        return false;
    if (!ReadExpected(b, pos, message.end, 0x04, community)) return false;
    if (!ReadExpected(b, pos, message.end, 0xA0, pdu) || pos != message.end) return false;
    pos = pdu.begin;
    if (!ReadExpected(b, pos, pdu.end, 0x02, requestId) || !ReadExpected(b, pos, pdu.end, 0x02, status)
        || !ReadExpected(b, pos, pdu.end, 0x02, index) || !ReadExpected(b, pos, pdu.end, 0x30, list)
        || pos != pdu.end)
        return false;
    pos = list.begin;
    // Exactly one varbind is accepted; a second would leave pos short of the list's end.
    if (!ReadExpected(b, pos, list.end, 0x30, varbind) || pos != list.end) return false;
    pos = varbind.begin;
    // The value may have any tag and its content is ignored.
    if (!ReadExpected(b, pos, varbind.end, 0x06, oid) || !ReadElement(b, pos, varbind.end, value)
        || pos != varbind.end)
        return false;

    // 1.3.6.1.4.1, the enterprise arc (base-128, any number), then the
    // printer-command branch; what follows is the command.
    static const unsigned char head[] = {0x2B, 0x06, 0x01, 0x04, 0x01};
    static const unsigned char branch[] = {0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
    size_t p = oid.begin;
    if (oid.end - p < sizeof(head)) return false;
    for (unsigned char h : head)
        if (b[p++] != h) return false;
    size_t arcBytes = 0;
    // Bytes with the high bit set continue the arc and the first without it ends it, so 82 2C
    // counts one here. At most four bytes in total pass.
    while (p < oid.end && (b[p] & 0x80)) { ++p; ++arcBytes; }
    if (p >= oid.end || arcBytes > 3) return false;
    ++p;
    // The extra one demands at least one command byte after the branch.
    if (oid.end - p < sizeof(branch) + 1) return false;
    for (unsigned char c : branch)
        if (b[p++] != c) return false;

    // The output is first written here, so a rejected request leaves it untouched.
    out.requestId.assign(b.begin() + long(requestId.begin), b.begin() + long(requestId.end));
    out.community.assign(b.begin() + long(community.begin), b.begin() + long(community.end));
    out.oid.assign(b.begin() + long(oid.begin), b.begin() + long(oid.end));
    out.command.assign(b.begin() + long(p), b.begin() + long(oid.end));
    return true;
}

Bytes CSnmpCodec::BuildGetResponse(const SnmpRequest& request, int errorStatus, int errorIndex, const Bytes* reply)
{
    Bytes value;
    // A null reply yields an SNMP NULL, while an empty one still yields an octet string holding
    // the single leading zero byte.
    if (reply) {
        Bytes content{0x00};
        content.insert(content.end(), reply->begin(), reply->end());
        value = Tlv(0x04, content);
    } else {
        value = Bytes{0x05, 0x00};
    }
    Bytes varbind = Tlv(0x30, Join({Tlv(0x06, request.oid), value}));
    Bytes pdu = Tlv(0xA2, Join({Tlv(0x02, request.requestId), Tlv(0x02, Bytes{static_cast<unsigned char>(errorStatus)}),
                               Tlv(0x02, Bytes{static_cast<unsigned char>(errorIndex)}), Tlv(0x30, varbind)}));
    return Tlv(0x30, Join({Tlv(0x02, Bytes{0x00}), Tlv(0x04, request.community), pdu}));
}

} // namespace jovsim
