#include "StatusInfo.h"

#include "InkTables.h"
#include "MonitorState.h"
#include "TraceLog.h"

#include <cstring>

namespace {

const char kBinaryHeader[] = "@BDC ST2\r\n";
const int kBinaryHeaderSize = 10;
const char kTextHeader[] = "@BDC ST\r\n";
const int kTextHeaderSize = 9;

// Binary reply: header, 16-bit area length, then the field area.
const int kBinaryAreaStart = 12;

const int kMaxInkEntries = 10;
const int kMaxWarnings = 30;
const int kMaxField06 = 10;
const int kMaxField19Data = 32;
const int kMaxMaintenanceBoxes = 13;
const int kMaxTextInkCodes = 20;

// Remain byte of an ink entry or text item as stored in the record.
const BYTE kRemainNotInstalled = 0xFF;
const BYTE kRemainReplace = 0xFE;
const BYTE kRemainCheck = 0xFD;

BYTE BinaryRemain(BYTE value)
{
    switch (value) {
    case 'n': return kRemainNotInstalled;
    case 'r':
    case 'w': return kRemainReplace;
    case 'i': return kRemainCheck;
    default: return value > 100 ? 100 : value;
    }
}

uint32_t BigEndianValue(const BYTE* data, int length)
{
    uint32_t value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | data[i];
    return value;
}

// A 16-bit value at a byte position of the record. The text reply's ink
// codes 10..19 run on from the code list into the colour list.
void StoreWord(StatusBuff* out, int offset, uint16_t value)
{
    std::memcpy(reinterpret_cast<BYTE*>(out) + offset, &value, sizeof(value));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Case-insensitive comparison of a text token (upper case) with the reply
// bytes at pos, after upper-casing them with the ANSI code page.
bool MatchesToken(const char* reply, int pos, int size, const char* token)
{
    const int length = static_cast<int>(std::strlen(token));
    if (size - pos < length)
        return false;
    char upper[8];
    std::memcpy(upper, reply + pos, length);
    CharUpperBuffA(upper, static_cast<DWORD>(length));
    return std::memcmp(upper, token, length) == 0;
}

bool SameLetters(const char* pair, const char* letters)
{
    for (int i = 0; i < 2; ++i) {
        char c = pair[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != letters[i])
            return false;
    }
    return true;
}

BYTE TextRemain(const char* pair)
{
    if (SameLetters(pair, "NA")) return kRemainNotInstalled;
    if (SameLetters(pair, "RE") || SameLetters(pair, "WE")) return kRemainReplace;
    if (SameLetters(pair, "CI")) return kRemainCheck;
    BYTE value = 0;
    if (!CStatusInfo::ParseHexByte(pair, &value) || value > 100)
        return 100;
    return value;
}

enum TextToken { TokenST, TokenER, TokenIQ, TokenWR, TokenINK, TokenNone };
const char* const kTextTokens[] = {"ST:", "ER:", "IQ:", "WR:", "INK:"};

} // namespace

void CStatusInfo::SetPresets(StatusBuff* out)
{
    std::memset(out, 0, sizeof(*out));
    out->printerStatus = 0xFF;
    out->errorCode = 0xFF;
    out->reserved106 = 0xFFFF;
    out->constant8 = 8;
    out->logoCheckResult = 0xFFFFFFFFu;
    out->rcCode = 0xFFFFFFFFu;
    std::memset(out->chipData, 0xFF, sizeof(out->chipData));
    std::memset(out->inkExtra, 0xFF, sizeof(out->inkExtra));
    std::memset(out->maintenanceBox, 0xFF, 10);
    out->field29Value = 0xFFFFFFFFu;
    out->field2AValue = 0xFFFFFFFFu;
}

int CStatusInfo::ConvertStatusInfo(StatusBuff* out, const BYTE* reply, int size)
{
    if (!out)
        return 0;
    SetPresets(out);
    if (!reply || size <= 0)
        return 0;
    if (size >= kBinaryHeaderSize && std::memcmp(reply, kBinaryHeader, kBinaryHeaderSize) == 0)
        return ConvertBinaryStatus(out, reply, size);
    if (size >= kTextHeaderSize && std::memcmp(reply, kTextHeader, kTextHeaderSize) == 0)
        return ConvertAsciiStatus(out, reinterpret_cast<const char*>(reply), size);
    return 0;
}

// Fields follow each other from byte 12: type, length, data. Every field,
// including the ones that are skipped, must lie within the received bytes:
// a reply cut short always fails instead of being half decoded.
int CStatusInfo::ConvertBinaryStatus(StatusBuff* out, const BYTE* reply, int size)
{
    CTraceLog trace(L"CStatusInfo::ConvertBinaryStatus");
    if (!out || !reply || size < 0)
        return 0;
    trace.Printf(L"iBuffSize = %d\n", size);
    trace.DumpStatusReply(reply, size, 1);
    if (size <= kBinaryAreaStart - 1)
        return 0;

    const int areaLength = reply[10] | (reply[11] << 8);
    if (areaLength == 0)
        return 0;
    const BYTE* area = reply + kBinaryAreaStart;
    const int received = size - kBinaryAreaStart;

    int statusFields = 0;
    int inkEntries = 0;
    int pos = 0;
    while (pos < areaLength) {
        if (received - pos < 2)
            return 0;
        const BYTE type = area[pos];
        const int length = area[pos + 1];
        const BYTE* data = area + pos + 2;
        if (received - pos - 2 < length)
            return 0;

        switch (type) {
        case 0x01:
            if (length != 1)
                return 0;
            out->printerStatus = data[0];
            ++statusFields;
            break;
        case 0x02:
            if (length != 1)
                return 0;
            out->errorCode = data[0];
            break;
        case 0x04:
            if (length > kMaxWarnings)
                return 0;
            out->warningCount = static_cast<uint8_t>(length);
            std::memcpy(out->warningCode, data, length);
            break;
        case 0x0F: {
            // data[0] is the entry size, the entries fill the rest of the field.
            if (length < 1)
                return 0;
            const int entrySize = data[0] == 4 ? 4 : 3;
            if ((length - 1) % entrySize != 0)
                return 0;
            for (int at = 1; at < length; at += entrySize) {
                const int j = inkEntries;
                if (j >= kMaxInkEntries)
                    return 0;
                const BYTE* entry = data + at;
                const BYTE colour = entry[1];
                trace.Printf(L"iInkCount = %d, index = %d, ink code = %02X\n", j, pos + 2 + at, entry[0]);
                int found = -1;
                for (int i = 0; i < StatusInkTableSize; ++i) {
                    if (StatusInkCodes[i] == entry[0]) {
                        found = i;
                        break;
                    }
                }
                if (found >= 0) {
                    trace.Printf(L"m1Idx = %d\n", found);
                } else {
                    // The colour alone names the ink; the search starts at the
                    // entry's own position so that shared colours (the two
                    // blacks) resolve by position.
                    trace.Printf(L"iInkCount = %d, index = %d, ink color = %02X\n", j, pos + 2 + at, colour);
                    for (int k = 0; k < StatusInkTableSize; ++k) {
                        const int i = (j + k) % StatusInkTableSize;
                        if (StatusInkColors[i] == colour) {
                            found = i;
                            break;
                        }
                    }
                    if (found < 0)
                        return 0;
                    trace.Printf(L"m2Idx = %d\n", found);
                }
                out->inkCount = static_cast<uint8_t>(j + 1);
                out->inkCodeCount = static_cast<uint8_t>(j + 1);
                out->inkCode[j] = StatusInkCodes[found];
                out->inkColor[j] = colour;
                const BYTE remain = BinaryRemain(entry[2]);
                out->inkRemain[j] = remain;
                trace.Printf(L"ink remain = %d(%02Xh)\n", remain, remain);
                if (entrySize == 4)
                    out->inkExtra[j] = entry[3];
                ++inkEntries;
            }
            break;
        }
        case 0x06:
            if (length > kMaxField06)
                return 0;
            std::memcpy(out->field06Data, data, length);
            break;
        case 0x19:
            // data[0] 0..3: a 32-bit value and up to 32 bytes after it; any
            // other kind is skipped. A field too short for its value fails.
            if (length < 1)
                return 0;
            if (data[0] <= 3) {
                if (length < 5 || length - 5 > kMaxField19Data)
                    return 0;
                out->field19Value = static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8) |
                                    (static_cast<uint32_t>(data[3]) << 16) | (static_cast<uint32_t>(data[4]) << 24);
                std::memcpy(out->field19Data, data + 5, length - 5);
            }
            break;
        case 0x0E:
            out->rcCode = BigEndianValue(data, length);
            break;
        case 0x24:
            out->logoCheckResult = BigEndianValue(data, length);
            break;
        case 0x29:
            out->field29Value = BigEndianValue(data, length);
            break;
        case 0x2A:
            out->field2AValue = BigEndianValue(data, length);
            break;
        case 0x0D:
            if (length > kMaxMaintenanceBoxes)
                return 0;
            out->maintenanceBoxCount = static_cast<uint8_t>(length);
            std::memcpy(out->maintenanceBox, data, length);
            break;
        case 0x21:
            // Paper remaining: unit and a big-endian amount. Longer fields
            // are stepped over by their length byte.
            if (length < 3)
                return 0;
            out->paperRemainPresent = 1;
            out->paperRemainUnit = data[0];
            out->paperRemainAmount[0] = data[1];
            out->paperRemainAmount[1] = data[2];
            break;
        default:
            break;
        }
        pos += 2 + length;
    }
    return statusFields > 0 ? 1 : 0;
}

// Text reply: tokens after the header, unknown text skipped byte by byte,
// ended by a form feed or 0xFF.
int CStatusInfo::ConvertAsciiStatus(StatusBuff* out, const char* reply, int size)
{
    CTraceLog trace(L"CStatusInfo::ConvertAsciiStatus");
    if (!out || !reply || size < kTextHeaderSize)
        return 0;

    int statusTokens = 0;
    int pos = kTextHeaderSize;
    while (pos < size) {
        const BYTE c = static_cast<BYTE>(reply[pos]);
        if (c == 0x0C || c == 0xFF)
            return statusTokens > 0 ? 1 : 0;

        int token = TokenNone;
        for (int t = TokenST; t < TokenNone; ++t) {
            if (MatchesToken(reply, pos, size, kTextTokens[t])) {
                token = t;
                break;
            }
        }
        if (token == TokenNone) {
            ++pos;
            continue;
        }
        pos += static_cast<int>(std::strlen(kTextTokens[token]));

        switch (token) {
        case TokenST:
        case TokenER: {
            BYTE value = 0;
            if (size - pos < 3 || !ParseHexByte(reply + pos, &value) || reply[pos + 2] != ';')
                return 0;
            if (token == TokenST) {
                out->printerStatus = value;
                ++statusTokens;
            } else {
                out->errorCode = value;
            }
            pos += 3;
            break;
        }
        case TokenIQ: {
            int count = 0;
            out->inkCount = 0;
            for (;;) {
                if (pos >= size)
                    return 0;
                if (reply[pos] == ';') {
                    ++pos;
                    break;
                }
                if (size - pos < 2 || count >= kMaxInkEntries)
                    return 0;
                out->inkRemain[count] = TextRemain(reply + pos);
                out->inkCount = static_cast<uint8_t>(++count);
                pos += 2;
            }
            break;
        }
        case TokenWR: {
            int count = 0;
            out->warningCount = 0;
            for (;;) {
                if (pos >= size)
                    return 0;
                if (reply[pos] == ';') {
                    ++pos;
                    break;
                }
                BYTE code = 0;
                if (size - pos < 2 || count >= kMaxWarnings || !ParseHexByte(reply + pos, &code))
                    return 0;
                out->warningCode[count] = code;
                out->warningCount = static_cast<uint8_t>(++count);
                pos += 2;
                if (pos < size && reply[pos] == ',')
                    ++pos;
            }
            break;
        }
        case TokenINK: {
            int count = 0;
            out->inkCodeCount = 0;
            for (;;) {
                if (pos >= size)
                    return 0;
                if (reply[pos] == ';') {
                    ++pos;
                    break;
                }
                BYTE high = 0;
                BYTE low = 0;
                if (size - pos < 4 || count >= kMaxTextInkCodes || !ParseHexByte(reply + pos, &high) ||
                    !ParseHexByte(reply + pos + 2, &low))
                    return 0;
                StoreWord(out, static_cast<int>(offsetof(StatusBuff, inkCode)) + 2 * count,
                          static_cast<uint16_t>((high << 8) | low));
                out->inkCodeCount = static_cast<uint8_t>(++count);
                pos += 4;
                if (pos < size && reply[pos] == ',')
                    ++pos;
            }
            break;
        }
        }
    }
    // Out of bytes without the terminator.
    return 0;
}

int CStatusInfo::ParseHexByte(const char* chars, BYTE* value)
{
    if (!chars || !value)
        return 0;
    const int high = HexDigit(chars[0]);
    if (high < 0)
        return 0;
    const int low = HexDigit(chars[1]);
    if (low < 0)
        return 0;
    *value = static_cast<BYTE>((high << 4) | low);
    return 1;
}

uint64_t CStatusInfo::GetErrorConditionMask(const StatusBuff* record)
{
    if (!record)
        return 0;
    int inks = GetInkColorNum();
    if (inks > kMaxInkEntries)
        inks = kMaxInkEntries;
    uint64_t mask = 0;
    // Positions 0..8 have mask bits; the tenth position adds nothing.
    for (int i = 0; i < inks && i < StatusInkTableSize; ++i) {
        switch (record->inkRemain[i]) {
        case 0: mask |= 1ull << (4 * i); break;
        case kRemainReplace: mask |= 1ull << (4 * i + 1); break;
        case kRemainNotInstalled: mask |= 1ull << (4 * i + 2); break;
        case kRemainCheck: mask |= 1ull << (4 * i + 3); break;
        default: break;
        }
    }
    return mask;
}

void CStatusInfo::GetConditionMasks(StatusBuff* record, uint64_t* errorMask, uint64_t* warningMask)
{
    uint64_t error = 0;
    uint64_t warning = 0;
    if (record) {
        error = GetErrorConditionMask(record);
        int count = record->warningCount;
        if (count > kMaxWarnings)
            count = kMaxWarnings;
        for (int k = 0; k < count; ++k) {
            const int code = record->warningCode[k];
            if (code >= 0x10 && code < 0x10 + StatusInkTableSize)
                warning |= 1ull << (4 * (code - 0x10));
        }
        record->errorMask = error;
        record->warningMask = warning;
    }
    if (errorMask)
        *errorMask = error;
    if (warningMask)
        *warningMask = warning;
}
