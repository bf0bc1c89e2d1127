// Builders for status replies and raw views of the decoded record, shared
// by the decoder tests. Every decode runs on a copy that ends flush against
// an inaccessible page.
#pragma once

#include "GuardPage.h"
#include "StatusInfo.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// One binary field: type, length, data.
inline Bytes Field(BYTE type, const Bytes& data)
{
    Bytes f{type, static_cast<BYTE>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Binary reply around a field area; areaLength -1 means the area's size.
inline Bytes BinaryReply(const Bytes& area, int areaLength = -1)
{
    if (areaLength < 0)
        areaLength = static_cast<int>(area.size());
    const char header[] = "@BDC ST2\r\n";
    Bytes r(header, header + 10);
    r.push_back(static_cast<BYTE>(areaLength & 0xFF));
    r.push_back(static_cast<BYTE>(areaLength >> 8));
    r.insert(r.end(), area.begin(), area.end());
    return r;
}

inline Bytes TextReply(const std::string& body)
{
    const std::string all = "@BDC ST\r\n" + body;
    return Bytes(all.begin(), all.end());
}

inline int Decode(const Bytes& reply, StatusBuff* out)
{
    CGuardPage guarded(reply.data(), reply.size());
    return CStatusInfo::ConvertStatusInfo(out, guarded.Data(), static_cast<int>(guarded.Size()));
}

inline const BYTE* Raw(const StatusBuff& s) { return reinterpret_cast<const BYTE*>(&s); }
inline unsigned Byte(const StatusBuff& s, int offset) { return Raw(s)[offset]; }
inline unsigned Word(const StatusBuff& s, int offset) { return Raw(s)[offset] | (Raw(s)[offset + 1] << 8); }
inline uint32_t Dword(const StatusBuff& s, int offset)
{
    uint32_t v;
    std::memcpy(&v, Raw(s) + offset, 4);
    return v;
}
inline uint64_t Qword(const StatusBuff& s, int offset)
{
    uint64_t v;
    std::memcpy(&v, Raw(s) + offset, 8);
    return v;
}

// The record's contents before any field is decoded, by byte position.
inline std::array<BYTE, 248> PresetImage()
{
    std::array<BYTE, 248> p{};
    auto fill = [&p](int from, int to, BYTE v) {
        for (int i = from; i <= to; ++i)
            p[i] = v;
    };
    fill(0, 1, 0xFF);
    fill(106, 107, 0xFF);
    p[159] = 8;
    fill(160, 167, 0xFF);
    fill(172, 201, 0xFF);
    fill(203, 212, 0xFF);
    fill(216, 223, 0xFF);
    return p;
}

// Byte positions where the record differs from the presets.
inline std::vector<int> ChangedBytes(const StatusBuff& s)
{
    const std::array<BYTE, 248> p = PresetImage();
    std::vector<int> changed;
    for (int i = 0; i < 248; ++i)
        if (Raw(s)[i] != p[i])
            changed.push_back(i);
    return changed;
}
