/*
 * Turns a simulated state into the bytes a printer would answer with. StatusReply picks the form:
 * verbatim bytes if the state carries them, else the text or the binary form. The binary form
 * gathers its fields in a separate area first, because the header in front of them holds their
 * total length. The text forms are tags closed by semicolons with a form feed at the end. Nothing
 * is kept between calls, so equal states give equal replies.
 */
#include "ReplyEncoder.h"

#include <cstdio>
#include <cstring>

namespace jovsim {

namespace {

void Append(Bytes& b, const char* text)
{
    b.insert(b.end(), text, text + std::strlen(text));
}

// The width is a minimum, padded with zeros: 4 with two digits gives "04", while 0x123 with two
// digits still gives all of "123".
void AppendHex(Bytes& b, unsigned value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    Append(b, buf);
}

// One field of the binary area: type, length, data (at most 255 bytes).
void Field(Bytes& area, BYTE type, const Bytes& data)
{
    // The length has a single byte, so longer data is cut to keep length and data in step.
    size_t n = data.size() > 255 ? 255 : data.size();
    area.push_back(type);
    area.push_back(BYTE(n));
    area.insert(area.end(), data.begin(), data.begin() + n);
}

Bytes BigEndian32(DWORD v)
{
    return Bytes{BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}

} // namespace

Bytes CReplyEncoder::StatusReply(const SimState& state)
{
    if (state.raw) return *state.raw;
    return state.textFormat ? TextStatus(state) : BinaryStatus(state);
}

Bytes CReplyEncoder::BinaryStatus(const SimState& s)
{
    Bytes area;
    Field(area, 0x01, Bytes{BYTE(s.status)});
    if (s.error >= 0) Field(area, 0x02, Bytes{BYTE(s.error)});
    if (!s.warnings.empty()) Field(area, 0x04, s.warnings);
    if (!s.inks.empty()) {
        // The first data byte gives the size of every entry, so one ink with an extra byte widens
        // them all; inks without one are filled up with 0xFF.
        bool four = false;
        for (const SimInk& ink : s.inks) four = four || ink.extra >= 0;
        Bytes data{BYTE(four ? 4 : 3)};
        for (const SimInk& ink : s.inks) {
            data.push_back(ink.code);
            data.push_back(ink.colour);
            data.push_back(ink.level);
            if (four) data.push_back(BYTE(ink.extra >= 0 ? ink.extra : 0xFF));
        }
        Field(area, 0x0F, data);
    }
    if (!s.tanks.empty()) Field(area, 0x0D, s.tanks);
    if (s.paperUnit >= 0)
        Field(area, 0x21, Bytes{BYTE(s.paperUnit), BYTE(s.paperAmount >> 8), BYTE(s.paperAmount)});
    if (s.jobKind >= 0) {
        Bytes data{BYTE(s.jobKind), BYTE(s.jobValue), BYTE(s.jobValue >> 8), BYTE(s.jobValue >> 16),
                   BYTE(s.jobValue >> 24)};
        data.insert(data.end(), s.jobText.begin(), s.jobText.end());
        Field(area, 0x19, data);
    }
    if (s.rc) Field(area, 0x0E, BigEndian32(*s.rc));
    if (s.logo) Field(area, 0x24, BigEndian32(*s.logo));
    if (s.mainteGenuine) Field(area, 0x29, BigEndian32(*s.mainteGenuine));
    area.insert(area.end(), s.extraFields.begin(), s.extraFields.end());

    Bytes reply;
    Append(reply, "@BDC ST2\r\n");
    // The length goes out low byte first, unlike the 32-bit fields: an area of 300 bytes is
    // written as 2C 01.
    reply.push_back(BYTE(area.size()));
    reply.push_back(BYTE(area.size() >> 8));
    reply.insert(reply.end(), area.begin(), area.end());
    return reply;
}

Bytes CReplyEncoder::TextStatus(const SimState& s)
{
    Bytes r;
    Append(r, "@BDC ST\r\n");
    Append(r, "ST:");
    AppendHex(r, unsigned(s.status), 2);
    Append(r, ";");
    if (s.error >= 0) {
        Append(r, "ER:");
        AppendHex(r, unsigned(s.error), 2);
        Append(r, ";");
    }
    if (!s.inks.empty()) {
        Append(r, "IQ:");
        for (const SimInk& ink : s.inks) {
            // The letters lie above the 0..100 range of a percentage ('i' is 105), so a real level
            // is never taken for one; 50 is written as "32".
            switch (ink.level) {
            case 'n': Append(r, "NA"); break;
            case 'r': Append(r, "RE"); break;
            case 'w': Append(r, "WE"); break;
            case 'i': Append(r, "CI"); break;
            default: AppendHex(r, ink.level, 2); break;
            }
        }
        Append(r, ";");
    }
    if (!s.warnings.empty()) {
        Append(r, "WR:");
        for (size_t i = 0; i < s.warnings.size(); ++i) {
            if (i) Append(r, ",");
            AppendHex(r, s.warnings[i], 2);
        }
        Append(r, ";");
    }
    if (!s.inks.empty()) {
        Append(r, "INK:");
        for (size_t i = 0; i < s.inks.size(); ++i) {
            if (i) Append(r, ",");
            AppendHex(r, s.inks[i].code, 4);
        }
        Append(r, ";");
    }
    r.push_back(0x0C);
    return r;
}

Bytes CReplyEncoder::InkInformation(const SimState& s, int slot)
{
    Bytes r;
    Append(r, "@BDC PS\r\n");
    const SimChip* chip = nullptr;
    for (const SimChip& c : s.chips) {
        // There is no early exit, so the last chip given for a slot wins.
        if (c.slot == slot) chip = &c;
    }
    if (!chip) {
        Append(r, "NA;");
        r.push_back(0x0C);
        return r;
    }
    // The version tag is written first wherever it stands among the items, and is "01" when no
    // item sets it. The loop further down skips it so that it isn't sent twice.
    std::string version = "01";
    for (const auto& item : chip->items) {
        if (item.first == "II") version = item.second;
    }
    Append(r, "II:");
    Append(r, version.c_str());
    Append(r, ";");
    for (const auto& item : chip->items) {
        if (item.first == "II") continue;
        Append(r, item.first.c_str());
        Append(r, ":");
        r.insert(r.end(), item.second.begin(), item.second.end());
        Append(r, ";");
    }
    r.push_back(0x0C);
    return r;
}

} // namespace jovsim
