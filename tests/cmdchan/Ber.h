// Small BER writer for building test packets (good and hostile ones).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Tag, short- or long-form length, content.
inline Bytes Tlv(unsigned char tag, const Bytes& content)
{
    Bytes out{tag};
    size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<unsigned char>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<unsigned char>(n >> 8));
        out.push_back(static_cast<unsigned char>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// A GetResponse with the given PDU fields and varbind list (already encoded).
inline Bytes Response(const Bytes& requestId, const Bytes& status, const Bytes& index, const Bytes& varBindList)
{
    return Tlv(0x30, Cat({Tlv(0x02, {0x00}), Tlv(0x04, Text("tormek")),
                          Tlv(0xA2, Cat({Tlv(0x02, requestId), Tlv(0x02, status), Tlv(0x02, index), varBindList}))}));
}

inline Bytes OneVarBind(const Bytes& value)
{
    return Tlv(0x30, Tlv(0x30, Cat({Tlv(0x06, {0x2B, 0x06, 0x01, 0x04, 0x01, 0xA1, 0x61, 0x73, 0x74}), value})));
}
