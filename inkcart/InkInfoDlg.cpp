/*
 * Reads two sources of cartridge data: a binary reply of tagged fields, and hex-encoded values in
 * a private profile file. The reply parser checks a fixed header, then walks the bytes with one
 * position, matching tags from a table and storing each value in the chosen record until an end
 * marker. The profile readers share one path: fetch the value, decode its hex text, then split it
 * at commas in a fixed field order. The methods keep no state between calls; results go to the
 * caller's record or entry.
 */
#include "InkInfoDlg.h"

#include "HexText.h"
#include "SystemHelpers.h"
#include "TraceLog.h"

#include <cstring>
#include <cwchar>

namespace {

const char kReplyHeader[] = "@BDC PS\r\n";
const int kReplyHeaderLength = 9;
const char kKindTag[] = "II:";

bool IsEndMarker(BYTE b)
{
    // 0x0C is the ASCII form feed.
    return b == 0xFF || b == 0x0C;
}

// Letters of a reply compare without regard to ASCII case. Only bytes that
// lie within the reply are copied out and compared, so the comparison never
// runs past the reply's end.
bool TagAt(const BYTE* reply, int length, int position, const char* tag, int tagLength)
{
    char copy[8];
    // The position is compared with length - tagLength, so a tag that would cross the end of the
    // reply is rejected before anything is copied. The first test keeps the tag within the 8-byte
    // copy.
    if (tagLength <= 0 || tagLength > static_cast<int>(sizeof(copy)) || position < 0 ||
        position > length - tagLength)
        return false;
    memcpy(copy, reply + position, static_cast<size_t>(tagLength));
    return CompareAnsiIgnoreCase(copy, tag, tagLength) == 0;
}

enum FieldKind { kFieldByte, kFieldWord, kFieldText };

struct FieldTag {
    const char* tag;
    FieldKind kind;
    int field;
};

enum { kPDY, kPDM, kIC1, kIC2, kIK1, kIK2, kLOG };

// The tags here are four characters long, and the parser relies on that when it matches and skips
// them. The kind decides how many value characters follow: two for a byte, four for a word, and up
// to the next ";" for text.
const FieldTag kFieldTags[] = {
    {"PDY:", kFieldByte, kPDY}, {"PDM:", kFieldByte, kPDM}, {"IC1:", kFieldWord, kIC1},
    {"IC2:", kFieldWord, kIC2}, {"IK1:", kFieldByte, kIK1}, {"IK2:", kFieldByte, kIK2},
    {"LOG:", kFieldText, kLOG},
};

// Called just for tags of kind kFieldByte, so the default case stands for kIK2. A new byte tag
// needs its own case here, or its value would land in IK2.
uint8_t* ByteField(InkInfoRecord& record, int field)
{
    switch (field) {
    case kPDY: return &record.PDY;
    case kPDM: return &record.PDM;
    case kIK1: return &record.IK1;
    default: return &record.IK2;
    }
}

// The fields of a decoded information-file value: each runs to the next ","
// or the end; missing fields are empty.
class CFieldReader {
public:
    // Keeps a pointer into the caller's text, which must outlive the reader and stay unchanged
    // while it is used.
    explicit CFieldReader(const wchar_t* text) : m_next(text) {}
    CWideString Next()
    {
        CWideString field;
        if (!m_next)
            return field;
        const wchar_t* comma = wcschr(m_next, L',');
        size_t count = comma ? static_cast<size_t>(comma - m_next) : wcslen(m_next);
        wchar_t buffer[260];
        if (count > 259)
            count = 259; // decoded values hold at most 259 characters
        wmemcpy(buffer, m_next, count);
        buffer[count] = 0;
        field = buffer;
        // After the last field the pointer becomes null, and later calls return empty texts.
        // "12,,x" yields "12", "", "x" and then empty fields.
        m_next = comma ? comma + 1 : nullptr;
        return field;
    }

private:
    const wchar_t* m_next;
};

long DecimalValue(const CWideString& text)
{
    // Text without leading digits gives 0, so a missing field is stored as 0.
    return wcstol(text.GetText(), nullptr, 10);
}

// The decoded value of a key of a section; false when the file or key is
// null or the value is empty. An odd-length value decodes to an empty text.
bool ReadDecodedValue(const wchar_t* section, const wchar_t* infoFile, const wchar_t* keyName,
                      wchar_t (&decoded)[260])
{
    decoded[0] = 0;
    if (!infoFile || !keyName)
        return false;
    wchar_t value[260];
    value[0] = 0;
    GetPrivateProfileStringW(section, keyName, L"", value, 260, infoFile);
    int length = static_cast<int>(wcslen(value));
    if (length == 0)
        return false;
    // The result is not passed on: a value that fails to decode still counts as present. The
    // callers then store zeros and empty texts and return 1.
    DecodeHexText(value, length, decoded, 260);
    return true;
}

} // namespace

int CInkInfoDlg::AnalyzeInfomationData(const BYTE* reply, int length, InkInfoRecord* records, int index)
{
    CTraceLog trace(L"CInkInfoDlg::AnalyzeInfomationData");
    if (!reply || length <= 0 || !records || index < 0 || index >= kInkInfoSlots)
        return -1;
    if (length < kReplyHeaderLength || memcmp(reply, kReplyHeader, kReplyHeaderLength) != 0)
        return -1;

    InkInfoRecord& record = records[index];
    // Cleared before the remaining checks, so a later error leaves no values from an earlier
    // reply. A reply refused by the checks above leaves the record as it was.
    record.Reset();
    if (length < 12) {
        trace.Printf(L"error 1\n");
        return -1;
    }
    if (!TagAt(reply, length, 9, kKindTag, 3)) {
        trace.Printf(L"error 6\n");
        return -1;
    }
    if (length < 14) {
        trace.Printf(L"error 2\n");
        return -1;
    }
    // The result is ignored: if the first character is no hex digit, formatVersion keeps the 0xFF
    // from Reset.
    ParseHexPair(reply[12], reply[13], &record.formatVersion);
    if (length < 15) {
        trace.Printf(L"error 3\n");
        return -1;
    }
    if (reply[14] != ';') {
        trace.Printf(L"error 4\n");
        return -1;
    }

    // The header takes bytes 0 to 8, "II:" 9 to 11, the two version digits 12 and 13, and ";" 14,
    // so the fields start at 15.
    int position = 15;
    if (position + 1 > length)
        return -1;
    if (IsEndMarker(reply[position]))
        return 1;

    unsigned char scratch = 0;
    // Each pass moves the position forward by at least one byte, and the check at the bottom stops
    // at the reply's length, so the loop ends even without an end marker. Fields stored before a
    // failure remain in the record.
    for (;;) {
        const FieldTag* found = nullptr;
        for (const FieldTag& tag : kFieldTags) {
            if (TagAt(reply, length, position, tag.tag, 4)) {
                found = &tag;
                break;
            }
        }

        if (!found) {
            // Unknown content is stepped over byte by byte until a known tag or an end marker
            // turns up. A tag is therefore recognised at whatever position it starts, not just
            // after a ";".
            position += 1;
        } else if (found->kind == kFieldText) {
            position += 4;
            // The text runs to the next ";", so 0xFF or 0x0C inside it is taken as text and does
            // not end the reply.
            const void* end = position < length ? memchr(reply + position, ';', length - position) : nullptr;
            if (!end)
                return -1;
            int stop = static_cast<int>(static_cast<const BYTE*>(end) - reply);
            // Characters are appended, so a second LOG field extends the first, whereas a repeated
            // numeric field replaces the earlier value.
            for (; position < stop; ++position) {
                // Each byte becomes one character, sign-extended.
                record.LOG += static_cast<wchar_t>(static_cast<short>(static_cast<signed char>(reply[position])));
            }
            position = stop + 1;
        } else {
            position += 4;
            if (found->kind == kFieldByte) {
                if (position + 2 > length)
                    return -1;
                ParseHexPair(reply[position], reply[position + 1], ByteField(record, found->field));
                position += 2;
            } else {
                if (position + 4 > length)
                    return -1;
                // The high byte comes first: "0A1F" is read as 0x0A and 0x1F and stored as 0x0A1F.
                uint16_t& field = found->field == kIC1 ? record.IC1 : record.IC2;
                ParseHexPair(reply[position], reply[position + 1], &scratch);
                field = static_cast<uint16_t>(scratch << 8);
                ParseHexPair(reply[position + 2], reply[position + 3], &scratch);
                field = static_cast<uint16_t>(field + scratch);
                position += 4;
            }
            // A numeric value must have its exact width and be followed by ";", otherwise the
            // parse stops with -1.
            if (position + 1 > length || reply[position] != ';')
                return -1;
            position += 1;
        }

        if (position + 1 > length)
            return -1;
        if (IsEndMarker(reply[position]))
            return 1;
    }
}

int CInkInfoDlg::GetInfoFileDOLKData(const wchar_t* infoFile, const wchar_t* keyName, DolkInfoEntry& entry)
{
    CTraceLog trace(L"CInkInfoDlg::GetInfoFileDOLKData");
    trace.Printf(L"KeyName : %s\n", keyName);
    wchar_t decoded[260];
    if (!ReadDecodedValue(L"DOLK", infoFile, keyName, decoded))
        return 0;

    CFieldReader fields(decoded);
    CWideString ic1 = fields.Next();
    // The cast keeps the low 16 bits, so 65537 would be stored as 1.
    entry.IC1 = static_cast<uint16_t>(DecimalValue(ic1));
    trace.Printf(L"IC1 : %s\n", ic1.GetText());
    CWideString ic2 = fields.Next();
    entry.IC2 = static_cast<uint16_t>(DecimalValue(ic2));
    trace.Printf(L"IC2 : %s\n", ic2.GetText());
    entry.name = fields.Next();
    trace.Printf(L"cartridge : %s\n", entry.name.GetText());
    return 1;
}

int CInkInfoDlg::GetInfoFileDOLK2Data(const wchar_t* infoFile, const wchar_t* keyName, Dolk2InfoEntry& entry)
{
    CTraceLog trace(L"CInkInfoDlg::GetInfoFileDOLK2Data");
    trace.Printf(L"KeyName : %s\n", keyName);
    wchar_t decoded[260];
    // On this return the entry has not been touched.
    if (!ReadDecodedValue(L"DOLK2", infoFile, keyName, decoded))
        return 0;

    // The calls to Next must follow the order of the value's fields: m1, m2, m4, index, string id.
    // Swapping two of them would exchange the stored values.
    CFieldReader fields(decoded);
    CWideString m1 = fields.Next();
    entry.m1 = static_cast<uint16_t>(DecimalValue(m1));
    trace.Printf(L"m1 : %s\n", m1.GetText());
    CWideString m2 = fields.Next();
    entry.m2 = static_cast<uint16_t>(DecimalValue(m2));
    trace.Printf(L"m2 : %s\n", m2.GetText());
    CWideString m4 = fields.Next();
    entry.m4 = static_cast<uint16_t>(DecimalValue(m4));
    trace.Printf(L"m4 : %s\n", m4.GetText());
    CWideString idx = fields.Next();
    entry.index = static_cast<int32_t>(DecimalValue(idx));
    trace.Printf(L"Idx : %s\n", idx.GetText());
    entry.stringId = fields.Next();
    trace.Printf(L"csStringID : %s\n", entry.stringId.GetText());
    return 1;
}
