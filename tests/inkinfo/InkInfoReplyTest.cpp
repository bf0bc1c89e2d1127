// The "@BDC PS" reply parser: a table of replies, each also cut at every
// length with its last byte flush against an inaccessible page.
#include "GuardPage.h"
#include "HexText.h"
#include "InkInfoDlg.h"
#include "TraceLog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Runs the reply parser over one shared table and compares the record it fills, then does the same
// for bad arguments and for the two hex text decoders. The defaults here are the all-ones values a
// record holds for fields a reply did not give, so a default Expected stands for a reset record.
// Records are scribbled over where a test must tell reset, written and untouched slots apart. The
// last test switches on the process-wide trace log and has to switch it off again.
struct Expected {
    uint8_t version = 0xFF, PDY = 0xFF, PDM = 0xFF;
    uint16_t IC1 = 0xFFFF, IC2 = 0xFFFF;
    uint8_t IK1 = 0xFF, IK2 = 0xFF;
    std::wstring LOG;
};

// Neighbouring parameters share a type, so swapped values compile without a warning; keep to the
// order of the fields in the record.
Expected Fields(uint8_t version, uint8_t pdy, uint8_t pdm, uint16_t ic1, uint16_t ic2, uint8_t ik1, uint8_t ik2,
                std::wstring log)
{
    Expected e;
    e.version = version; e.PDY = pdy; e.PDM = pdm; e.IC1 = ic1; e.IC2 = ic2; e.IK1 = ik1; e.IK2 = ik2;
    e.LOG = log;
    return e;
}

// Means "not given". A reply that really carries ff, as ik1 does in the lower-case case, gives the
// same value and cannot be told apart.
const uint8_t N8 = 0xFF;
const uint16_t N16 = 0xFFFF;

// The fields are compared for failing replies too: what was parsed before the error stays in the
// record.
struct ReplyCase {
    const char* label;
    std::string reply;
    int result;
    Expected fields;
};

// The header line is 9 bytes, so the kind sits at 9, the version digits at 12 and 13, the
// semicolon at 14 and the first field at 15. Head("II") is therefore the 11-byte reply of error 1.
// Text with a NUL inside must come as a std::string with its length, or it ends at the NUL.
std::string Head(const std::string& rest) { return "@BDC PS\r\n" + rest; }

// Tags whose bytes differ from a real tag only outside the letters A-Z (":"
// against 0x1A, "1" against NUL) are not tags and are skipped byte by byte.
const char kFoldedOutsideLetters[] = "II:01;PDY\x1A" "07;IC1\0" "1234;\x0C";

// In "IC1:12G4" the first pair puts 0x12 in the scratch byte, G4 fails and leaves it, and the low
// byte becomes 0x12 again: 0x1212. The version is stored before its semicolon is checked, so
// errors 3 and 4 still show version 1, while errors 1, 2 and 6 leave a reset record. Success needs
// an end marker, FF or 0C; whatever follows it is ignored.
const ReplyCase kReplies[] = {
    {"version only, 0C", Head("II:01;\x0C"), 1, Fields(1, N8, N8, N16, N16, N8, N8, L"")},
    {"lower-case kind, fields, FF", Head("ii:01;PDY:07;PDM:0B;IC1:1234;LOG:ABC;\xFF"), 1,
     Fields(1, 7, 11, 0x1234, N16, N8, N8, L"ABC")},
    {"no end marker", Head("ii:01;PDY:07;PDM:0B;IC1:1234;LOG:ABC;"), -1,
     Fields(1, 7, 11, 0x1234, N16, N8, N8, L"ABC")},
    {"lower-case tags", Head("II:2a;pdy:19;ic2:aBcD;ik1:ff;Ik2:0a;\x0C"), 1,
     Fields(0x2A, 0x19, N8, N16, 0xABCD, 0xFF, 0x0A, L"")},
    {"case folds only letters", Head(std::string(kFoldedOutsideLetters, sizeof kFoldedOutsideLetters - 1)), 1,
     Fields(1, N8, N8, N16, N16, N8, N8, L"")},
    {"unknown field skipped", Head("II:01;ZZZ:9;PDY:07;X\xFF"), 1, Fields(1, 7, N8, N16, N16, N8, N8, L"")},
    {"bytes of a logo widen with sign", Head("II:01;LOG:a\x80\xFEz;\x0C"), 1,
     Fields(1, N8, N8, N16, N16, N8, N8, std::wstring(L"a\xFF80\xFFFEz"))},
    {"empty logo", Head("II:01;LOG:;\x0C"), 1, Fields(1, N8, N8, N16, N16, N8, N8, L"")},
    {"marker ends the reply early", Head("II:01;PDY:07;\xFFPDM:0B;"), 1, Fields(1, 7, N8, N16, N16, N8, N8, L"")},
    // Each pair goes through one scratch byte that a bad pair leaves as it was.
    {"bad hex in a code", Head("II:01;IC1:12G4;\x0C"), 1, Fields(1, N8, N8, 0x1212, N16, N8, N8, L"")},
    {"field not closed by ;", Head("II:01;PDY:07,\xFF"), -1, Fields(1, 7, N8, N16, N16, N8, N8, L"")},
    {"logo without ;", Head("II:01;LOG:AB\xFF"), -1, Fields(1, N8, N8, N16, N16, N8, N8, L"")},
    {"error 1: 11 bytes", Head("II"), -1, Expected()},
    {"error 6: other kind", Head("IJ:01;\x0C"), -1, Expected()},
    {"error 2: 13 bytes", Head("II:0"), -1, Expected()},
    {"error 3: 14 bytes", Head("II:01"), -1, Fields(1, N8, N8, N16, N16, N8, N8, L"")},
    {"error 4: no ; after the version", Head("II:01,\x0C"), -1, Fields(1, N8, N8, N16, N16, N8, N8, L"")},
    {"nothing after the version", Head("II:01;"), -1, Fields(1, N8, N8, N16, N16, N8, N8, L"")},
};

void ExpectRecord(const Expected& e, const InkInfoRecord& r)
{
    EXPECT_EQ(e.version, r.formatVersion);
    // The spare and reserved bytes have no counterpart in Expected: they must read all ones
    // whatever the reply held.
    EXPECT_EQ(0xFFFF, r.spare);
    EXPECT_EQ(e.PDY, r.PDY);
    EXPECT_EQ(e.PDM, r.PDM);
    EXPECT_EQ(e.IC1, r.IC1);
    EXPECT_EQ(e.IC2, r.IC2);
    EXPECT_EQ(e.IK1, r.IK1);
    EXPECT_EQ(e.IK2, r.IK2);
    EXPECT_EQ(0xFF, r.reserved[0]);
    EXPECT_EQ(0xFF, r.reserved[1]);
    // Built from text and length, so characters beyond an embedded NUL would count as a difference
    // too.
    EXPECT_EQ(e.LOG, std::wstring(r.LOG.GetText(), r.LOG.GetLength()));
}

// A record with values the parser never writes, to show what it touched.
void Scribble(InkInfoRecord& r)
{
    // Because these differ from all ones, a field the reply lacks can only match Expected if the
    // parser reset the record first.
    r.formatVersion = 0x55; r.PDY = 0x55; r.PDM = 0x55; r.IC1 = 0x5555; r.IC2 = 0x5555;
    r.IK1 = 0x55; r.IK2 = 0x55; r.LOG = L"old";
}

TEST(InkInfoReply, TableOfReplies)
{
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.label);
        InkInfoRecord records[kInkInfoSlots];
        for (InkInfoRecord& r : records)
            Scribble(r);
        CGuardPage guarded(c.reply.data(), c.reply.size());
        ASSERT_NE(nullptr, guarded.Data());
        // Slot 5 lies in the middle, so the neighbours on both sides can show a write to the wrong
        // slot.
        EXPECT_EQ(c.result, CInkInfoDlg::AnalyzeInfomationData(guarded.Data(), static_cast<int>(c.reply.size()), records, 5));
        ExpectRecord(c.fields, records[5]);
        EXPECT_EQ(0x55, records[4].PDY);
        EXPECT_EQ(0x55, records[6].PDY);
    }
}

TEST(InkInfoReply, EveryTruncationStaysInsideTheReply)
{
    for (const ReplyCase& c : kReplies) {
        // The full length is left to the table test; here at least one byte is missing.
        for (size_t n = 1; n < c.reply.size(); ++n) {
            SCOPED_TRACE(testing::Message() << c.label << " cut to " << n);
            InkInfoRecord records[kInkInfoSlots];
            CGuardPage guarded(c.reply.data(), n);
            ASSERT_NE(nullptr, guarded.Data());
            // The search for a marker starts at 15, just past the version's semicolon. In "marker
            // ends the reply early" it sits at offset 22 of 30 bytes, so cuts to 23 up to 29 bytes
            // still give 1 and shorter ones -1. With no marker the search gives npos, which is
            // never below n.
            int result = CInkInfoDlg::AnalyzeInfomationData(guarded.Data(), static_cast<int>(n), records, 0);
            // Only a cut after an early end marker still parses.
            bool markerInside = c.result == 1 && c.reply.find_first_of("\xFF\x0C", 15) < n;
            EXPECT_EQ(markerInside ? 1 : -1, result);
        }
    }
}

// These errors are found before the record is reset, so every slot keeps its scribbled values,
// unlike with the numbered errors in the table.
TEST(InkInfoReply, BadArgumentsAndHeaderTouchNothing)
{
    std::string good = Head("II:01;\x0C");
    CGuardPage guardedGood(good.data(), good.size());
    const BYTE* at = guardedGood.Data();
    int len = static_cast<int>(good.size());
    std::string otherHead = "@BDC ST\r\nII:01;\x0C";
    CGuardPage guardedOther(otherHead.data(), otherHead.size());
    // One byte short of the 9-byte header line: a compare over the full header would run into the
    // guard page.
    std::string shortHead = "@BDC PS\r";
    CGuardPage guardedShort(shortHead.data(), shortHead.size());
    struct Case {
        const char* label;
        const BYTE* reply;
        int length;
        bool array;
        int index;
    } cases[] = {
        {"null reply", nullptr, len, true, 0},
        {"length 0", at, 0, true, 0},
        {"negative length", at, -3, true, 0},
        {"null array", at, len, false, 0},
        {"index -1", at, len, true, -1},
        {"index 8", at, len, true, 8},
        {"other header", guardedOther.Data(), static_cast<int>(otherHead.size()), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InkInfoRecord records[kInkInfoSlots];
        for (InkInfoRecord& r : records)
            Scribble(r);
        EXPECT_EQ(-1, CInkInfoDlg::AnalyzeInfomationData(c.reply, c.length, c.array ? records : nullptr, c.index));
        for (InkInfoRecord& r : records)
            EXPECT_EQ(0x5555, r.IC1);
    }
    InkInfoRecord records[kInkInfoSlots];
    Scribble(records[0]);
    EXPECT_EQ(-1, CInkInfoDlg::AnalyzeInfomationData(guardedShort.Data(), static_cast<int>(shortHead.size()), records, 0));
    EXPECT_EQ(0x5555, records[0].IC1);
}

TEST(InkInfoRecordCopy, CopiesEveryFieldAndTheLogo)
{
    InkInfoRecord a;
    a.formatVersion = 1; a.PDY = 2; a.PDM = 3; a.IC1 = 0x1234; a.IC2 = 0x5678; a.IK1 = 4; a.IK2 = 5;
    a.LOG = L"LOGO";
    InkInfoRecord b = a;
    // Changing the source afterwards shows that the copy has a logo text of its own.
    a.LOG = L"changed";
    EXPECT_EQ(0x5678, b.IC2);
    EXPECT_EQ(5, b.IK2);
    EXPECT_STREQ(L"LOGO", b.LOG.GetText());
    b.Reset();
    EXPECT_EQ(0xFFFF, b.IC1);
    EXPECT_TRUE(b.LOG.IsEmpty());
}

// The high digit is stored before the second character is looked at: '1','g' fails but leaves
// 0x10, while a bad first character leaves the byte alone. '/' and ':' are the characters just
// before '0' and just after '9'.
TEST(HexText, ParseHexPair)
{
    struct Case {
        char first, second;
        int result;
        unsigned char value;
    } cases[] = {
        {'1', 'F', 1, 0x1F}, {'a', 'b', 1, 0xAB}, {'F', 'f', 1, 0xFF}, {'0', '0', 1, 0x00},
        {'G', '1', 0, 0x77}, // unchanged
        {'1', 'g', 0, 0x10}, {'/', ':', 0, 0x77}, {'9', ' ', 0, 0x90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << c.second);
        // A value no successful case produces, so "unchanged" can be recognised.
        unsigned char value = 0x77;
        EXPECT_EQ(c.result, ParseHexPair(c.first, c.second, &value));
        EXPECT_EQ(c.value, value);
    }
}

TEST(HexText, DecodeHexText)
{
    // The pair 40 is replaced by a string resource, which is looked up in this module; the
    // expected "<at>" depends on it.
    SetStringResourceModule(GetModuleHandleW(nullptr));
    std::wstring full;
    for (int i = 0; i < kHexTextMaxDecoded; ++i)
        full += L"41";
    struct Case {
        const wchar_t* label;
        std::wstring text;
        // Counts the terminator: three characters do not fit in 3, and "4140" needs A, the four of
        // "<at>" and the terminator, 6 in all, so 4 is too few. The case of 260 characters has
        // room for 300 and still fails, on the decoder's own limit.
        int outSize;
        int result;
        // In "4100zz4Z42" the pair 4Z yields the character 4, not 0x40. Its expected text is split
        // into two literals because \x04B would be read as one escape.
        std::wstring decoded;
    } cases[] = {
        {L"fields", L"31322C33342C4E616D65", 260, 1, L"12,34,Name"},
        {L"lower-case digits", L"6a6B", 260, 1, L"jk"},
        {L"40 inserts string 30696", L"41404A", 260, 1, L"A<at>J"},
        {L"00 and pairs without a leading digit add nothing", L"4100zz4Z42", 260, 1, std::wstring(L"A\x04" L"B")},
        {L"odd length", L"31322", 260, 0, L""},
        {L"empty", L"", 260, 1, L""},
        {L"259 characters fit", full, 260, 1, std::wstring(kHexTextMaxDecoded, L'A')},
        {L"260 characters do not", full + L"41", 300, 0, L""},
        {L"output too small", L"414243", 3, 0, L""},
        {L"inserted text too long", L"4140", 4, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        wchar_t out[300];
        // Shows that a failed call empties the output instead of leaving the old text or a partial
        // one.
        wcscpy(out, L"junk");
        EXPECT_EQ(c.result, DecodeHexText(c.text.c_str(), static_cast<int>(c.text.size()), out, c.outSize));
        EXPECT_EQ(c.decoded, std::wstring(out));
    }
}

} // namespace

namespace {

// A log that does not exist reads as empty text, so a case that traces nothing passes whether or
// not a file was made.
std::wstring ReadTraceFile(const std::wstring& path)
{
    // Sharing for writing lets the open succeed even while another handle has the log open for
    // writing.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return L"";
    // The log is read as two-byte characters, hence half the file size.
    std::wstring text(GetFileSize(f, nullptr) / 2, L'\0');
    DWORD got = 0;
    ReadFile(f, &text[0], static_cast<DWORD>(text.size() * 2), &got, nullptr);
    CloseHandle(f);
    return text;
}

// The header errors leave their trace text; argument and header-line
// errors leave none.
TEST(InkInfoReply, TraceTexts)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs going on at the same time out of each other's log.
    std::wstring log = std::wstring(temp) + L"mapink-inkinfo-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    struct Case {
        std::string reply;
        const wchar_t* text; // null: no "error" line
    } cases[] = {
        {Head("II"), L"error 1\n"},     {Head("IJ:01;\x0C"), L"error 6\n"}, {Head("II:0"), L"error 2\n"},
        {Head("II:01"), L"error 3\n"},  {Head("II:01,\x0C"), L"error 4\n"}, {"@BDC ST\r\nII:01;\x0C", nullptr},
        {Head("II:01;\x0C"), nullptr},
    };
    SetTraceLogPath(log.c_str());
    SetTraceEnable(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.c_str());
        // Each case starts without a log, or the error text of an earlier case would be found
        // again.
        DeleteFileW(log.c_str());
        InkInfoRecord records[kInkInfoSlots];
        CInkInfoDlg::AnalyzeInfomationData(reinterpret_cast<const BYTE*>(c.reply.data()),
                                           static_cast<int>(c.reply.size()), records, 0);
        std::wstring written = ReadTraceFile(log);
        if (c.text)
            EXPECT_NE(std::wstring::npos, written.find(c.text)) << std::string(written.begin(), written.end());
        else
            EXPECT_EQ(std::wstring::npos, written.find(L"error")) << std::string(written.begin(), written.end());
    }
    // Path and switch outlive this test, so both are put back before the log is deleted; otherwise
    // later tests would go on tracing.
    SetTraceEnable(0);
    SetTraceLogPath(nullptr);
    DeleteFileW(log.c_str());
}

} // namespace
