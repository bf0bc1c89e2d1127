/*
 * Turns a printer's raw status reply into a fixed record, picks a status number for it and builds
 * the CPrinterStatus object. CreateStatusObject drives the path: ConvertStatusInfo presets the
 * record and passes it to the binary or the text decoder, GetStatusNo matches it against
 * StatusCodeTable, GetConditionMasks adds the ink bits, and SearchStatusInfo finds the table row
 * whose buttons and trouble dialog are then adapted to the connection and the utility library. The
 * record must be decoded before a number or mask is derived from it. Printer names come from the
 * monitor state, and the local-connection probe is process-wide.
 */
#include "StatusInfo.h"

#include "InkTables.h"
#include "ModelProfile.h"
#include "MonitorState.h"
#include "PrinterAccess.h"
#include "PrinterStatus.h"
#include "StatusTables.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "ZxApiChannel.h"

#include <winspool.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The sizes leave out the terminating zero of the literals. The two headers differ at the eighth
// byte ('2' against a carriage return), so a reply matches at most one of them.
const char kBinaryHeader[] = "@BDC ST2\r\n";
const int kBinaryHeaderSize = 10;
const char kTextHeader[] = "@BDC ST\r\n";
const int kTextHeaderSize = 9;

// Binary reply: header, 16-bit area length, then the field area.
const int kBinaryAreaStart = 12;

// The decoders test these limits before they write into the record's fixed arrays. Raising one
// needs a check of the array sizes in StatusBuff first.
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

// Percentages end at 100 and the letters start at 'i' (105), so a letter cannot be mistaken for an
// amount. The stored markers 0xFD to 0xFF lie above 100 for the same reason. Other values above
// 100 are cut to 100, for example 120 becomes 100.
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

// The bytes 01 02 give 0x0102 = 258. A length of zero gives 0, and with more than four bytes the
// leading ones are shifted out, so the last four count.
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
    // The length test above must come first, since the copy reads that many reply bytes. Eight
    // bytes are enough for the longest token, "INK:" with four; a token of more than eight would
    // overrun the buffer.
    char upper[8];
    std::memcpy(upper, reply + pos, length);
    CharUpperBuffA(upper, static_cast<DWORD>(length));
    return std::memcmp(upper, token, length) == 0;
}

// The letters must be passed in upper case, because only the reply's pair is converted. The caller
// has to make sure that two bytes are readable.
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

// None of the letter pairs is a valid hex number, so the order of the tests does not matter. "32"
// is hexadecimal and gives 50. An unreadable pair or a value above 100 counts as 100 instead of
// failing the reply.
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

// The enum values index kTextTokens, so both lists must keep the same order. TokenNone comes last
// and doubles as the number of tokens for the search loop.
enum TextToken { TokenST, TokenER, TokenIQ, TokenWR, TokenINK, TokenNone };
const char* const kTextTokens[] = {"ST:", "ER:", "IQ:", "WR:", "INK:"};

} // namespace

// The zero fill has to come first, as it would wipe the other presets. Fields set to all ones here
// keep that value when a reply does not carry them, which tells them apart from a reported zero.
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
    // The decoders write just what the reply holds, so the presets must be in place before them.
    // They are also set when there is no reply or its header is unknown: the caller then gets 0
    // and a preset record. After a failure further on, the record may be partly filled.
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
    // Needs the header and both length bytes, 12 bytes in all. This also keeps the received count
    // below from going negative.
    if (size <= kBinaryAreaStart - 1)
        return 0;

    // The area length is stored low byte first: 05 01 means 0x0105 = 261. The 32-bit values of the
    // fields 0x0E, 0x24, 0x29 and 0x2A are read high byte first instead.
    const int areaLength = reply[10] | (reply[11] << 8);
    if (areaLength == 0)
        return 0;
    const BYTE* area = reply + kBinaryAreaStart;
    const int received = size - kBinaryAreaStart;

    int statusFields = 0;
    int inkEntries = 0;
    int pos = 0;
    // The announced length ends the loop, while the checks inside use the bytes that really
    // arrived. An announced length larger than the reply therefore fails at the first missing
    // field, and bytes after the area are ignored.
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
            // Counts the status fields, because a reply without one is refused at the end even
            // when everything else was readable.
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
            // An entry size other than 4 is read as 3. With size 3 a field length of 7 holds (7 -
            // 1) / 3 = 2 entries; a length of 6 leaves a remainder and fails the reply.
            const int entrySize = data[0] == 4 ? 4 : 3;
            if ((length - 1) % entrySize != 0)
                return 0;
            for (int at = 1; at < length; at += entrySize) {
                // The count runs on across fields, so a second ink field appends its entries to
                // those of the first. The limit of ten therefore holds for the whole reply.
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
                    // The modulo lets the search wrap round, so each table row is tested once
                    // whatever the starting position. If the table had nine rows, entry 7 would
                    // look at rows 7, 8, 0, 1 and so on.
                    for (int k = 0; k < StatusInkTableSize; ++k) {
                        const int i = (j + k) % StatusInkTableSize;
                        if (StatusInkColors[i] == colour) {
                            found = i;
                            break;
                        }
                    }
                    // An ink known neither by code nor by colour fails the whole reply, not just
                    // this entry.
                    if (found < 0)
                        return 0;
                    trace.Printf(L"m2Idx = %d\n", found);
                }
                out->inkCount = static_cast<uint8_t>(j + 1);
                out->inkCodeCount = static_cast<uint8_t>(j + 1);
                // The code comes from the table, so an entry found by its colour gets the table's
                // code in place of its own unknown one. The colour is stored as received.
                out->inkCode[j] = StatusInkCodes[found];
                out->inkColor[j] = colour;
                const BYTE remain = BinaryRemain(entry[2]);
                out->inkRemain[j] = remain;
                trace.Printf(L"ink remain = %d(%02Xh)\n", remain, remain);
                // Three-byte entries have no such byte and leave the preset 0xFF.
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
                // Five bytes are the kind and the 32-bit value; the rest is data, so the field may
                // be 5 to 37 bytes long. The value is stored low byte first: 78 56 34 12 gives
                // 0x12345678.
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
            // The field's length is itself the number of entries, one byte for each.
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
        // Two bytes for type and length, then the data: a field 01 01 06 at position 0 moves the
        // position to 3. Since at least two is added each time, the loop ends even with empty
        // fields.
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
    // Tokens may come in any order and may repeat; a repeated list starts again at count zero and
    // overwrites the earlier one. A terminator is accepted only here, between tokens, and gives 1
    // only after at least one "ST:" was read.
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
            // Moves on by one byte, not by a whole word, so a token is also found straight after
            // unknown text.
            ++pos;
            continue;
        }
        pos += static_cast<int>(std::strlen(kTextTokens[token]));

        switch (token) {
        case TokenST:
        case TokenER: {
            BYTE value = 0;
            // The size test guards the three reads after it. "ST:06;" stores 6 and moves on past
            // the two digits and the semicolon.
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
                // The pairs follow each other without a separator: "IQ:64NA;" gives 100 and not
                // installed, with a count of 2. This sets inkCount alone; the number of ink codes
                // comes from the "INK:" list.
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
                // Unlike an ink amount, an unreadable warning code fails the reply. The size test
                // has to stand before ParseHexByte, which reads two characters unchecked.
                if (size - pos < 2 || count >= kMaxWarnings || !ParseHexByte(reply + pos, &code))
                    return 0;
                out->warningCode[count] = code;
                out->warningCount = static_cast<uint8_t>(++count);
                pos += 2;
                // The comma is optional, so "WR:1031;" and "WR:10,31;" both give the codes 0x10
                // and 0x31.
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
                // The first pair is the high byte: "0C5B" is stored as 0x0C5B in the machine's own
                // byte order. Codes are two bytes apart, so code 12 lies 24 bytes after the start
                // of inkCode.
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

// Needs two readable characters, which the caller checks. "4a" gives 0x4A. The target is written
// only on success, so a caller's preset value survives a failure.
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

// Gives each ink four bits, from low to high: empty, replace, not installed, check. Ink 2 with the
// replace mark sets bit 4 * 2 + 1 = 9, that is 0x200. An amount from 1 to 100 sets nothing.
uint64_t CStatusInfo::GetErrorConditionMask(const StatusBuff* record)
{
    if (!record)
        return 0;
    // The number of inks comes from the model, not from the record's inkCount. It is cut to ten so
    // that the loop stays inside the amounts a reply can fill.
    int inks = GetInkColorNum();
    if (inks > kMaxInkEntries)
        inks = kMaxInkEntries;
    uint64_t mask = 0;
    // Positions 0..8 have mask bits; the tenth position adds nothing.
    for (int i = 0; i < inks && i < StatusInkTableSize; ++i) {
        switch (record->inkRemain[i]) {
        // The shift needs a 64-bit one: from ink 8 on the bits lie at 32 and above, outside a
        // 32-bit value.
        case 0: mask |= 1ull << (4 * i); break;
        case kRemainReplace: mask |= 1ull << (4 * i + 1); break;
        case kRemainNotInstalled: mask |= 1ull << (4 * i + 2); break;
        case kRemainCheck: mask |= 1ull << (4 * i + 3); break;
        default: break;
        }
    }
    return mask;
}

// Stores both masks in the record as well, so a caller that needs them there may pass null for the
// outputs. Without a record the outputs are set to 0.
void CStatusInfo::GetConditionMasks(StatusBuff* record, uint64_t* errorMask, uint64_t* warningMask)
{
    uint64_t error = 0;
    uint64_t warning = 0;
    if (record) {
        error = GetErrorConditionMask(record);
        int count = record->warningCount;
        if (count > kMaxWarnings)
            count = kMaxWarnings;
        // Ink i low (0x10 + i) sets bit 4i, ink i nearly empty (0x30 + i)
        // bit 4i + 1: the nearly-empty list and the meters' warning marks
        // read that bit.
        for (int k = 0; k < count; ++k) {
            // Codes outside both ink ranges set no bit here; they still take part in the choice
            // made by PickWarning.
            const int code = record->warningCode[k];
            if (code >= kWarningInkLow && code < kWarningInkLow + StatusInkTableSize)
                warning |= 1ull << (4 * (code - kWarningInkLow));
            else if (code >= kWarningInkNearlyEmpty && code < kWarningInkNearlyEmpty + StatusInkTableSize)
                warning |= 1ull << (4 * (code - kWarningInkNearlyEmpty) + 1);
        }
        record->errorMask = error;
        record->warningMask = warning;
    }
    if (errorMask)
        *errorMask = error;
    if (warningMask)
        *warningMask = warning;
}

// ---------------------------------------------------------------------------
// The status model: status numbers, table rows and the printer status object.

namespace {

// The utility library's question whether it supports a kind of window.
typedef int (*UtIsSupportTypeFn)(const wchar_t* printer, const wchar_t* driver, int kind);

bool EndsWithExe(const CWideString& path)
{
    // The length test keeps TailPart from being asked for more characters than a short or empty
    // path has.
    return path.GetLength() >= 4 && path.TailPart(4).CompareIgnoreCase(L".EXE") == 0;
}


// The local-connection test selects the local status channel with both
// command mode bits.
const WORD kLocalTestModeMask = 0x3;

// Never null: the setter puts the default probe in place of null, so IsLocalConnection calls it
// without a test. Atomic because it can be replaced while another thread reads it.
std::atomic<CStatusInfo::LocalConnectionProbe> g_localConnectionProbe{&CStatusInfo::ProbeLocalConnection};

// Whether the printer has at least one job in its queue; -1 when the
// printer cannot be asked.
int HasQueuedJob(const wchar_t* printerName, CTraceLog& trace)
{
    HANDLE printer = nullptr;
    if (!printerName || !*printerName || !OpenPrinterForUse(printerName, &printer))
        return -1;
    trace.Printf(L"OpenPrinter Success\n");
    BYTE one[1] = {};
    DWORD needed = 0;
    DWORD returned = 0;
    // Asks for one job with a buffer too small for a job record. A waiting job makes the call fail
    // and report the size it needs, so the result is read from the counts and the return value is
    // not used.
    EnumJobsW(printer, 0, 2, 1, one, sizeof(one), &needed, &returned);
    ClosePrinter(printer);
    return (needed != 0 || returned != 0) ? 1 : 0;
}

} // namespace

CStatusInfo::CStatusInfo() : m_htmlHelp(0) {}

CStatusInfo::~CStatusInfo() = default;

int CStatusInfo::SetIniFileName(const wchar_t* iniFile, bool probeHtmlHelp)
{
    // Null clears the name, and with an empty name CreateStatusObject leaves out the trouble
    // dialog.
    m_iniFileName = iniFile ? iniFile : L"";
    if (iniFile && probeHtmlHelp) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".HTM", 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            // Set when .HTM files are registered on this system. A later call without the probe
            // leaves the flag as it is.
            m_htmlHelp = 1;
        }
    }
    return 1;
}

// The category selects both the treatment of the reply and the rows of StatusInfoTable: 1 marks
// channels whose reply is decoded, 2 the print server, and 0 everything else.
int CStatusInfo::GetChannelCategory(DWORD channel)
{
    switch (channel) {
    case 0x4:
    case kChannelStatusLocal:
    case 0x10010003:
    case 0x10000003:
        return 1;
    case kChannelPrintServer:
        return 2;
    default:
        return 0;
    }
}

int CStatusInfo::PickWarning(int count, const BYTE* codes)
{
    if (count <= 0 || !codes)
        return 0;
    // Ranks warnings by their high nibble, and the position in the list decides just within one
    // rank. For 0x12, 0x31 the result is 0x31, because nibble 3 is looked for before nibble 1. If
    // no code has a listed nibble, the first code is taken.
    static const int nibbleOrder[] = {2, 4, 3, 1};
    for (int nibble : nibbleOrder) {
        for (int i = 0; i < count; ++i) {
            if ((codes[i] >> 4) == nibble)
                return codes[i];
        }
    }
    return codes[0];
}

// The first row whose conditions all hold gives the number, so the order of StatusCodeTable is its
// priority and a special row must stand before a general one. A result of 0 means that no row
// matched.
WORD CStatusInfo::GetStatusNo(const StatusBuff* record)
{
    CTraceLog trace(L"CStatusInfo::GetStatusNo");
    if (!record)
        return 0;
    const int count = record->warningCount < 30 ? record->warningCount : 30;
    const int picked = PickWarning(count, record->warningCode);
    // The ink mask is worked out at the first row that asks for it and then kept for the rest of
    // the search.
    bool haveMask = false;
    uint64_t errorMask = 0;
    for (int i = 0; i < StatusCodeTableRows; ++i) {
        const StatusCodeEntry& row = StatusCodeTable[i];
        if (row.status != kStatusCodeAny && (row.status & 0xFF) != record->printerStatus)
            continue;
        if (row.error != kStatusCodeAny && (row.error & 0xFF) != record->errorCode)
            continue;
        if (row.warning != kStatusCodeAny) {
            // A row can demand that there are no warnings at all. Otherwise its code must equal
            // the one picked warning; further warnings in the record do not match it.
            if (row.warning == kStatusCodeNoWarning) {
                if (count != 0)
                    continue;
            } else if (count <= 0 || (row.warning & 0xFF) != picked) {
                continue;
            }
        }
        // Without a paper field in the reply the unit is just a preset zero, so a row that names a
        // unit must not match then.
        if (row.paperUnit != kStatusCodeAny
            && (!record->paperRemainPresent || (row.paperUnit & 0xFF) != record->paperRemainUnit))
            continue;
        // The nine inks need 36 bits: 32 in the low part and four in the high one. A high part of
        // 1 with a low part of 0 is bit 32, ink 8 empty.
        const uint64_t rowMask = (static_cast<uint64_t>(row.maskHigh & 0xF) << 32) | row.maskLow;
        if (rowMask != 0) {
            if (!haveMask) {
                errorMask = GetErrorConditionMask(record);
                haveMask = true;
            }
            // One common bit is enough, so a row can cover the same condition for several inks.
            if ((rowMask & errorMask) == 0)
                continue;
        }
        trace.Printf(L"StatusCode Table index : %d\n", i);
        return row.statusNo;
    }
    return 0;
}

int CStatusInfo::SearchStatusInfo(int category, int statusNo)
{
    CTraceLog trace(L"CStatusInfo::SearchStatusInfo");
    const int wanted = static_cast<int16_t>(category & 0xFFFF);
    for (int i = 0; i < StatusInfoTableRows; ++i) {
        const StatusInfoEntry& row = StatusInfoTable[i];
        // The table ends at the row with category 0 and number -1. That row is also a real result
        // for exactly this search, which is why it is tested before the general comparison.
        const bool terminator = row.category == 0 && row.realStatusNo == -1;
        if (terminator) {
            if (wanted == 0 && statusNo == -1) {
                trace.Printf(L"StatusInfo Table index : %d\n", i);
                return i;
            }
            return -1;
        }
        if (row.category == wanted && row.realStatusNo == statusNo) {
            trace.Printf(L"StatusInfo Table index : %d\n", i);
            return i;
        }
    }
    return -1;
}

// Returns a new object that the caller gives back through DeleteStatusObject, or null when the
// reply cannot be decoded, no table row fits or memory runs out.
CPrinterStatus* CStatusInfo::CreateStatusObject(DWORD channel, const BYTE* reply, int size, int forcedStatusNo,
                                                int networkFlag, int printServerPath) const
{
    CTraceLog trace(L"CStatusInfo::CreateStatusObject");
    // The profile's write time is examined once for this decoding's reads.
    CProfileReadScope profileReads;
    trace.Printf(L"Channel : %08x\n", static_cast<unsigned>(channel));
    const int category = GetChannelCategory(channel);

    StatusBuff record;
    std::memset(&record, 0, sizeof(record));
    const StatusBuff* decoded = nullptr;
    int statusNo = -1;
    // On other channels the reply is ignored and the number stays -1 unless one is forced. A reply
    // that fails to decode ends the call even when a number is forced.
    if (reply && category == 1) {
        if (!ConvertStatusInfo(&record, reply, size))
            return nullptr;
        decoded = &record;
        statusNo = GetStatusNo(&record);
        GetConditionMasks(&record, nullptr, nullptr);
    }
    // A forced number replaces the decoded one, but the record still goes to the status object.
    // Zero means that nothing is forced.
    if (forcedStatusNo != 0)
        statusNo = forcedStatusNo;
    trace.Printf(L"StatusNo : %d\n", statusNo);

    int index = SearchStatusInfo(category, statusNo);
    // A number without a row in this category falls back to the category's row for -1.
    if (index < 0) {
        statusNo = -1;
        index = SearchStatusInfo(category, -1);
        if (index < 0)
            return nullptr;
    }
    // A copy, because the buttons are changed below and the table is shared by later calls.
    StatusInfoEntry row = StatusInfoTable[index];

    if (row.subButton == kSubButtonOffline) {
        trace.Printf(L"Status is Offline\n");
        // The button goes only when the queue is known to be empty. If the printer cannot be
        // asked, the result is -1 and the button stays.
        if (HasQueuedJob(GetMonitorState().GetBaseInfo().GetPrinterName(), trace) == 0) {
            trace.Printf(L"Job Not found\n");
            row.subButton = 0;
        }
    } else if (networkFlag || (channel != 0 && channel != kChannelStatusLocal)) {
        // Away from the local status channel the row's own buttons are mostly replaced. The
        // paper-near-end rows keep theirs, and a row without buttons must not gain the default
        // one.
        const bool paperNearEnd = row.realStatusNo == STATUSNO_PAPERNEAREND_CM
                                  || row.realStatusNo == STATUSNO_PAPERNEAREND_FT
                                  || row.realStatusNo == STATUSNO_PAPERNEAREND_PA;
        const bool noButtons = row.mainButton == kButtonNone && row.subButton == 0;
        if (!paperNearEnd && !noButtons) {
            trace.Printf(L"Button info changing\n");
            // With a print server path the main button stays, unless it is the print server button
            // itself. The second button is removed in both cases.
            if (printServerPath == 0 || row.mainButton == kButtonPrintServer)
                row.mainButton = kButtonDefault;
            row.subButton = 0;
        }
    }

    // The structure points at record and row, which live on this stack frame, so its pointers are
    // valid only until this method returns.
    StatusClassInfo info;
    info.pStatusBuff = decoded;
    info.pStatusInfo = &row;
    info.pTroubleInfo = FindTroubleInfo(row.troubleId);
    info.printServerPath = printServerPath;
    if (!m_iniFileName.IsEmpty())
        SetTroubleDialogInfo(&info);

    trace.Printf(L"CStatusInfo::CreateStatusObject pCNowStatus = (CPrinterStatus *)new CPrinterStatus(&StatusClassInfo)\n");
    CPrinterStatus* status = new (std::nothrow) CPrinterStatus(&info);
    if (status)
        trace.Printf(L"CreateStatusObject success\n");
    return status;
}

void CStatusInfo::DeleteStatusObject(CPrinterStatus* status)
{
    delete status;
}

// Chooses what the trouble button opens, in a fixed order: first a window or function of the
// model's utility, then a page from the model's resources, else nothing. The topic must have a
// positive setting in the ini file for either to be tried.
void CStatusInfo::SetTroubleDialogInfo(StatusClassInfo* info) const
{
    CTraceLog trace(L"CStatusInfo::SetTroubleDialogInfo");
    if (!info)
        return;
    TroubleDialogInfo& ts = info->troubleDialog;
    // Cleared first, so that each early return leaves a dialog without a type and the test after
    // the library part does not see an old one.
    ts = TroubleDialogInfo();
    if (!info->pStatusInfo)
        return;
    const StatusInfoEntry& row = *info->pStatusInfo;

    wchar_t key[16];
    // Topic 7 gives the key "TSS007". The zero is set by hand afterwards because _snwprintf does
    // not add one when the text fills the buffer.
    _snwprintf(key, 16, L"TSS%03d", row.topic);
    key[15] = L'\0';
    // A missing language section counts as no topic.
    const int topicValue = GetLanguageInt(key, 0, m_iniFileName);
    if (topicValue <= 0) {
        trace.Printf(L"CStatusInfo::SetTroubleDialogInfo GetCurLangInt() == 0\n");
        return;
    }

    // Taken as a signed 16-bit number: 0xFFFF becomes -1, which skips the utility and goes on to
    // the resource page.
    const int16_t param = static_cast<int16_t>(row.utilityParam & 0xFFFF);
    const int real = row.realStatusNo;
    if (param >= 0) {
        CBaseInfo& base = GetMonitorState().GetBaseInfo();
        const bool local = IsLocalConnection() != 0;
        const CWideString utility = base.GetUtilityDllName();
        trace.Printf(L"strUtilityName = %s\n", utility.GetText());
        // A program has no exports to ask, so the status number alone decides the window.
        if (EndsWithExe(utility)) {
            if (real == 6) {
                trace.Printf(L"Paper Jam Window\n");
                ts.dwType = kTroublePaperJamWindow;
            } else if (IsMaintenanceTankStatus(real)) {
                trace.Printf(L"Maintenance tank window\n");
                ts.dwType = kTroubleMaintenanceWindow;
            } else {
                trace.Printf(L"Ink Replacement Window\n");
                ts.dwType = kTroubleInkWindow;
                ts.param = static_cast<WORD>(param);
            }
            return;
        }
        // Libraries are loaded by full path only, never from the search path.
        HMODULE library = ::IsFullPath(utility) ? LoadLibraryW(utility) : nullptr;
        // The library is loaded just to find out what it offers; the dialog keeps a type and a
        // parameter, never a function pointer. If it cannot be loaded or lacks the needed export,
        // the resource page below is tried.
        if (library) {
            const CWideString printer = base.GetPrinterName();
            const CWideString driver = base.GetDriverName();
            UtIsSupportTypeFn isSupported =
                reinterpret_cast<UtIsSupportTypeFn>(reinterpret_cast<void*>(GetProcAddress(library, "UtIsSupportTypeW")));
            // A library without UtIsSupportTypeW counts as supporting no kind, so the call needs
            // no separate null test.
            auto supported = [&](int kind) { return isSupported && isSupported(printer, driver, kind) != 0; };
            auto has = [&](const char* name) { return GetProcAddress(library, name) != nullptr; };
            if (real == 6) {
                if (supported(4) && has("WndMethodPaperJamW")) {
                    trace.Printf(L"Paper Jam Window\n");
                    ts.dwType = kTroublePaperJamWindow;
                }
            } else if (IsMaintenanceTankStatus(real)) {
                trace.Printf(L"Maintenance tank window\n");
                if (isSupported) {
                    trace.Printf(L"Success to GetProcAddress\n");
                    if (supported(3)) {
                        ts.dwType = kTroubleMaintenanceWindow;
                        ts.param = 0;
                    }
                }
            } else if (local) {
                if (real == 19 && GetMonitorState().GetSetupUtility() != 0) {
                    trace.Printf(L"Setup Utility\n");
                    if (has("UtSetupfromJovW")) {
                        ts.dwType = kTroubleSetupUtility;
                        ts.param = 0;
                    }
                } else if (isSupported && !supported(0)) {
                    // Reached only when the library can answer and says no to kind 0. A library
                    // that cannot answer at all takes the utility branch below, as does one that
                    // says yes.
                    trace.Printf(L"Ink Replacement Window\n");
                    if (has("WndInkReplacementW")) {
                        ts.dwType = kTroubleInkWindow;
                        ts.param = static_cast<WORD>(param);
                    }
                } else {
                    trace.Printf(L"Ink Replacement Utility\n");
                    if (has("UtInkReplacementW")) {
                        ts.dwType = kTroubleInkUtility;
                        ts.param = 0;
                    }
                }
            } else {
                trace.Printf(L"Ink Replacement Window\n");
                if (has("WndInkReplacementW")) {
                    ts.dwType = kTroubleInkWindow;
                    ts.param = static_cast<WORD>(param);
                }
            }
            // Neither lambda may be called after this, since both reach into the library. The type
            // tested next is plain data.
            FreeLibrary(library);
            if (ts.dwType != kTroubleNone)
                return;
        }
    }

    HINSTANCE module = GetMonitorState().GetResourceModule();
    // Page resources are numbered from 11010 by topic, so topic 7 is resource 11017. Without a
    // resource module the search is skipped, since a null module would search the running program
    // instead.
    HRSRC page = module ? FindResourceW(module, MAKEINTRESOURCEW(11010 + row.topic), RT_RCDATA) : nullptr;
    if (page) {
        ts.dwType = kTroublePage;
        ts.resource = page;
        ts.param = 0;
        return;
    }
    ts.dwType = kTroubleNone;
    trace.Printf(L"CStatusInfo::SetTroubleDialogInfo pTsInfo->dwType = 0 return\n");
}

int CStatusInfo::ProbeLocalConnection(int nameKind, const wchar_t* name)
{
    if (!name || !*name)
        return 0;
    // Selecting a channel is itself the test: if none is found the printer counts as not local. A
    // selected channel must also lack the network mode bit.
    CZxApiChannel channel(nameKind, name, kChannelStatusLocal, kLocalTestModeMask);
    if (!channel.IsChannelSelected())
        return 0;
    return (channel.GetSelectedMode() & ZX_MODE_NETWORK) == 0 ? 1 : 0;
}

void CStatusInfo::SetLocalConnectionProbe(LocalConnectionProbe probe)
{
    g_localConnectionProbe.store(probe ? probe : &CStatusInfo::ProbeLocalConnection);
}

// Returns 1 or 0 whatever non-zero value the probe gives. The printer name goes with kind 1; the
// port name with kind 0 is used when no printer name is stored.
int CStatusInfo::IsLocalConnection()
{
    const CBaseInfo& base = GetMonitorState().GetBaseInfo();
    // Read once, so both calls below use the same probe even if it is replaced meanwhile.
    const LocalConnectionProbe probe = g_localConnectionProbe.load();
    if (!base.GetPrinterName().IsEmpty())
        return probe(1, base.GetPrinterName()) ? 1 : 0;
    return probe(0, base.GetPortName()) ? 1 : 0;
}

// A result of 0 also covers a printer that cannot be opened or queried, so it does not prove that
// the printer is online.
int CStatusInfo::CheckPrinterOffline(const wchar_t* printerName)
{
    CTraceLog trace(L"CStatusInfo::CheckPrinterOffline");
    HANDLE printer = nullptr;
    if (!printerName || !OpenPrinterForUse(printerName, &printer))
        return 0;
    int offline = 0;
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail; it serves to get the size. That size
    // covers the texts behind the structure too, so it is normally larger than PRINTER_INFO_2W.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_2W)) {
        std::vector<BYTE> data(needed);
        if (GetPrinterW(printer, 2, data.data(), needed, &needed)) {
            const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(data.data());
            trace.Printf(L"Printer Attributes : %08X\n", static_cast<unsigned>(info->Attributes));
            trace.Printf(L"Printer Status : %08X\n", static_cast<unsigned>(info->Status));
            // The user's "work offline" setting decides; the status bits are written to the trace
            // and not evaluated.
            if (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) {
                trace.Printf(L"Printer is Offline !!\n");
                offline = 1;
            }
        }
    }
    ClosePrinter(printer);
    return offline;
}
