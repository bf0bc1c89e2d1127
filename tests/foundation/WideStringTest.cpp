/*
 * Tests CWideString, a string whose copies share one reference-counted block until one of them
 * changes, together with the conversions between wide and narrow text. A list of mutations is run
 * against shared and empty strings to show that a change never reaches another copy or the common
 * empty block. Reference counts and capacities are read from the header in front of the text, so
 * these tests depend on that memory layout. The remaining tests use small tables for building,
 * comparing, searching, cutting, direct buffers and formatting, with the limits of each range
 * among the cases.
 */
#include "WideString.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// The header lies directly in front of the characters, so one header size back from the text
// pointer reaches it. The result is valid only as long as the string keeps its block.
const WideStringHeader* HeaderOf(const CWideString& s)
{
    return reinterpret_cast<const WideStringHeader*>(s.GetText()) - 1;
}

// Empty strings share one block whose count stays at -1, so it is neither counted nor released. A
// stray write to it would change other empty strings too, which is why the tests call this after
// their changes.
void ExpectSharedEmptyIntact()
{
    CWideString empty;
    const WideStringHeader* header = HeaderOf(empty);
    EXPECT_TRUE(empty.IsSharedEmpty());
    EXPECT_EQ(-1, header->refCount);
    EXPECT_EQ(0, header->length);
    EXPECT_EQ(0, header->capacity);
    EXPECT_EQ(0, empty.GetText()[0]);
}

using TestText::Pattern;

// One way of changing a string, with a name for the failure message. It must work on a filled
// string and on an empty one, since both sharing tests run the whole list.
struct Mutation {
    const char* name;
    std::function<void(CWideString&)> apply;
};

const std::vector<Mutation>& Mutations()
{
    static const std::vector<Mutation> list = {
        { "append string", [](CWideString& s) { s += CWideString(L"xyz"); } },
        { "append text", [](CWideString& s) { s += L"xyz"; } },
        { "append wide char", [](CWideString& s) { s += L'x'; } },
        { "append byte", [](CWideString& s) { s += 'x'; } },
        { "append self", [](CWideString& s) { s += s; } },
        { "set char", [](CWideString& s) { s.SetCharAt(2, L'#'); } },
        { "upper-case", [](CWideString& s) { s.ToUpper(); } },
        { "strip trailing", [](CWideString& s) { s.StripTrailingSpace(); } },
        { "strip leading", [](CWideString& s) { s.StripLeadingSpace(); } },
        { "open and close buffer", [](CWideString& s) {
              // Room for three characters is requested, but closing with 1 keeps only the Q.
              wchar_t* b = s.OpenBuffer(3);
              b[0] = L'Q';
              s.CloseBuffer(1);
          } },
        { "open buffer with length", [](CWideString& s) { s.OpenBufferSetLength(2)[0] = L'Q'; } },
        { "printf", [](CWideString& s) { s.Printf(L"%d", 7); } },
        { "assign char", [](CWideString& s) { s = L'z'; } },
        { "assign shorter text", [](CWideString& s) { s = L"q"; } },
        { "assign empty string", [](CWideString& s) { s = CWideString(); } },
        { "assign null text", [](CWideString& s) { s = static_cast<const wchar_t*>(nullptr); } },
        { "clear", [](CWideString& s) { s.Clear(); } },
        { "load missing resource", [](CWideString& s) { s.LoadFromResource(59999); } },
    };
    return list;
}

} // namespace

TEST(WideStringSharing, ChangingOneCopyLeavesTheOtherAsItWas)
{
    for (const Mutation& m : Mutations()) {
        SCOPED_TRACE(m.name);
        // Spaces at both ends give each of the two strip operations something to remove; without a
        // real change the blocks might rightly stay shared.
        CWideString a(L"  abc  ");
        CWideString b = a;
        // Compares addresses, not characters: equal pointers mean one block.
        ASSERT_EQ(a.GetText(), b.GetText()) << "a copy shares the block";
        ASSERT_EQ(2, HeaderOf(a)->refCount);
        m.apply(a);
        EXPECT_STREQ(L"  abc  ", b.GetText());
        EXPECT_EQ(7, b.GetLength());
        // The changed string must have given up its reference, leaving b as the only owner.
        EXPECT_EQ(1, HeaderOf(b)->refCount);
        EXPECT_NE(a.GetText(), b.GetText());

        // And the other way round: the copy changes, the original stays.
        CWideString c(L"  abc  ");
        CWideString d(c);
        m.apply(d);
        EXPECT_STREQ(L"  abc  ", c.GetText());
    }
    ExpectSharedEmptyIntact();
}

TEST(WideStringSharing, EmptyStringsNeverWriteTheSharedEmpty)
{
    for (const Mutation& m : Mutations()) {
        SCOPED_TRACE(m.name);
        CWideString e;
        CWideString copy(e);
        EXPECT_TRUE(copy.IsSharedEmpty());
        m.apply(e);
        // Checked after every single mutation, so that the trace names the one that did the
        // damage.
        ExpectSharedEmptyIntact();
    }
    CWideString e;
    // With no buffer open, neither a length nor -1 may write a length or terminator into the
    // shared block.
    e.CloseBuffer(5);
    e.CloseBuffer(-1);
    e += L"";
    e.Printf(L"");
    e.Printf(L"%s", L"");
    e = L"";
    e = "";
    e = CWideString(L'x', 0);
    EXPECT_TRUE(e.IsSharedEmpty());
    // A zero-length buffer for an empty string is a block of its own.
    wchar_t* buffer = e.OpenBuffer(0);
    // The caller may write at least the terminator even after asking for zero characters, which is
    // why the shared block cannot be handed out.
    buffer[0] = 0;
    e.CloseBuffer(0);
    // The two questions differ: IsEmpty looks at the length, IsSharedEmpty at which block is used.
    EXPECT_FALSE(e.IsSharedEmpty());
    EXPECT_TRUE(e.IsEmpty());
    ExpectSharedEmptyIntact();
}

TEST(WideStringSharing, AssigningTheEmptyStringReleasesASharedBlockButKeepsAPrivateOne)
{
    CWideString a(L"shared text");
    CWideString b(a);
    // The block also belongs to b, so a has to let go of it; setting its length to zero in place
    // would empty b as well.
    a = CWideString();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_STREQ(L"shared text", b.GetText()) << "the other copy must keep its text";
    EXPECT_EQ(11, b.GetLength());
    EXPECT_EQ(1, HeaderOf(b)->refCount);

    CWideString own(L"own text");
    const wchar_t* block = own.GetText();
    own = CWideString();
    EXPECT_EQ(block, own.GetText()) << "a private block is kept for reuse";
    EXPECT_EQ(0, own.GetLength());
    EXPECT_STREQ(L"", own.GetText());
    // Five characters go into a string whose kept block once held eight; a wrong length or
    // terminator left by the emptying would show here.
    own += L"again";
    EXPECT_STREQ(L"again", own.GetText());
    ExpectSharedEmptyIntact();
}

TEST(WideStringSharing, CopiesAndMovesCountReferences)
{
    CWideString a(L"text");
    {
        CWideString b(a);
        CWideString c;
        c = b;
        // a, b and c hold one reference each.
        EXPECT_EQ(3, HeaderOf(a)->refCount);
        c = c;
        EXPECT_EQ(3, HeaderOf(a)->refCount) << "self-assignment changes nothing";
        // A move hands over c's reference instead of adding one: the count stays 3 and c is left
        // with the shared empty block.
        CWideString d(static_cast<CWideString&&>(c));
        EXPECT_EQ(3, HeaderOf(a)->refCount);
        EXPECT_TRUE(c.IsSharedEmpty());
        EXPECT_STREQ(L"text", d.GetText());
    }
    // The end of the block released b and d; c had no reference left to give back.
    EXPECT_EQ(1, HeaderOf(a)->refCount);
}

TEST(WideStringBuild, ConstructionAndAssignment)
{
    EXPECT_STREQ(L"xxx", CWideString(L'x', 3).GetText());
    // A negative count is treated like zero.
    EXPECT_TRUE(CWideString(L'x', -2).IsSharedEmpty());
    EXPECT_TRUE(CWideString(static_cast<const wchar_t*>(nullptr)).IsSharedEmpty());
    EXPECT_TRUE(CWideString(static_cast<const char*>(nullptr)).IsSharedEmpty());
    EXPECT_TRUE(CWideString(L"").IsSharedEmpty());

    CWideString ansi("ansi text");
    EXPECT_STREQ(L"ansi text", ansi.GetText());
    EXPECT_EQ(9, ansi.GetLength());
    const unsigned char bytes[] = "bytes";
    ansi = bytes;
    EXPECT_STREQ(L"bytes", ansi.GetText());
    ansi = L'c';
    EXPECT_STREQ(L"c", ansi.GetText());
    EXPECT_EQ(1, ansi.GetLength());

    // Assigning a part of the string's own text.
    CWideString self(L"0123456789");
    // The source lies inside the block being assigned to, so its characters must be taken before
    // that block is overwritten or released. Ten characters less the first four leave six.
    self = self.GetText() + 4;
    EXPECT_STREQ(L"456789", self.GetText());
    EXPECT_EQ(6, self.GetLength());
}

TEST(WideStringBuild, AppendAndJoin)
{
    CWideString s(L"ab");
    // Appending null changes nothing.
    s += static_cast<const wchar_t*>(nullptr);
    s += 'c';
    s += L'd';
    s += CWideString(L"ef");
    EXPECT_STREQ(L"abcdef", s.GetText());
    EXPECT_EQ(6, HeaderOf(s)->capacity) << "appending grows to exactly the new length";

    // Room left by an earlier longer text is used in place.
    CWideString room(L"0123456789");
    const wchar_t* block = room.GetText();
    room = L"01";
    // The block was made for ten characters and only four are needed, so its address must not
    // change.
    room += L"23";
    EXPECT_EQ(block, room.GetText());
    EXPECT_STREQ(L"0123", room.GetText());
    // Source and target overlap: the text "0123" gets its own tail "123" appended, seven
    // characters in a block for ten. The first character copied overwrites the terminator that
    // ends the source, so the source length has to be known before copying starts.
    room += room.GetText() + 1;
    EXPECT_STREQ(L"0123123", room.GetText());

    s += s;
    EXPECT_STREQ(L"abcdefabcdef", s.GetText());

    // A byte above 0x7F is taken as its value, with no code-page conversion.
    CWideString high;
    // Where char is signed, 0xE9 is negative; widened without going through an unsigned type it
    // would become 0xFFE9.
    high += static_cast<char>(0xE9);
    EXPECT_EQ(0xE9, high.CharAt(0));

    EXPECT_STREQ(L"ab-cd", (CWideString(L"ab") + L"-" + CWideString(L"cd")).GetText());
    EXPECT_STREQ(L"x", (L"x" + CWideString()).GetText());
    EXPECT_TRUE((CWideString() + static_cast<const wchar_t*>(nullptr)).IsSharedEmpty());
}

TEST(WideStringRead, CompareTable)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int ordinal;
        int folded; // sign of CompareIgnoreCase
    };
    // A null operand counts as an empty text. The last two rows show that folding goes to lower
    // case: '[' is 0x5B, above 'A' (0x41) but below 'a' (0x61), so against "A" the ordinal result
    // is 1 and the folded one -1.
    const Case cases[] = {
        { L"abc", L"abc", 0, 0 },
        { L"abc", L"ABC", 1, 0 },
        { L"abc", L"abd", -1, -1 },
        { L"ab", L"abc", -1, -1 },
        { L"", nullptr, 0, 0 },
        { L"a", nullptr, 1, 1 },
        { L"\xE9", L"\xC9", 1, 1 },       // accented letters are not folded
        { L"\xFF00", L"a", 1, 1 },        // code units compare unsigned
        { L"[", L"a", -1, -1 },           // '[' lies between 'Z' and 'a'
        { L"[", L"A", 1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CWideString s(c.a);
        // Compare is held to exactly -1, 0 or 1, while only the sign of CompareIgnoreCase is
        // checked in this table.
        EXPECT_EQ(c.ordinal, s.Compare(c.b));
        int folded = s.CompareIgnoreCase(c.b);
        EXPECT_EQ(c.folded, (folded > 0) - (folded < 0));
    }
    // The result is the difference of the folded characters, here 97 - 98 = -1.
    EXPECT_EQ('a' - 'b', CWideString(L"A").CompareIgnoreCase(L"b"));

    CWideString x(L"same");
    EXPECT_TRUE(x == L"same");
    EXPECT_TRUE(L"same" == x);
    EXPECT_TRUE(x == CWideString(L"same"));
    EXPECT_TRUE(x != L"Same");
    EXPECT_TRUE(L"other" != x);
    EXPECT_TRUE(x != CWideString());
    EXPECT_TRUE(CWideString() == static_cast<const wchar_t*>(nullptr));
}

TEST(WideStringRead, FindTable)
{
    CWideString s(L"abcabc");
    EXPECT_EQ(1, s.FindChar(L'b'));
    EXPECT_EQ(4, s.FindLastChar(L'b'));
    EXPECT_EQ(-1, s.FindChar(L'z'));
    EXPECT_EQ(-1, s.FindLastChar(L'z'));
    EXPECT_EQ(-1, CWideString().FindChar(L'a'));

    struct Case {
        const wchar_t* text;
        int start;
        int found;
    };
    // An empty text is found at the start position itself, even at 6, the end of the string. A
    // start beyond the end finds nothing, and a negative start counts as 0.
    const Case cases[] = {
        { L"bc", 0, 1 }, { L"bc", 1, 1 }, { L"bc", 2, 4 }, { L"bc", 5, -1 },
        { L"abcd", 0, -1 }, { L"", 0, 0 }, { L"", 6, 6 }, { L"a", 7, -1 },
        { L"abc", -3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.found, s.FindTextFrom(c.text, c.start));
    }
    EXPECT_EQ(2, s.FindText(L"ca"));
}

TEST(WideStringRead, PartsTable)
{
    CWideString s(L"hello");
    struct Case {
        CWideString part;
        const wchar_t* expected;
    };
    // Positions and counts are clipped to the text. A negative start becomes 0 without shortening
    // the count, so SubString(-1, 2) gives "he" and not "h"; a negative count gives an empty part.
    const Case cases[] = {
        { s.SubString(1, 3), L"ell" },
        { s.SubString(3, 100), L"lo" },
        { s.SubString(5, 1), L"" },
        { s.SubString(99, 1), L"" },
        { s.SubString(-1, 2), L"he" },
        { s.SubString(1, -1), L"" },
        { s.SubStringFrom(2), L"llo" },
        { s.SubStringFrom(7), L"" },
        { s.HeadPart(2), L"he" },
        { s.HeadPart(100), L"hello" },
        { s.HeadPart(0), L"" },
        { s.TailPart(3), L"llo" },
        { s.TailPart(100), L"hello" },
        { s.TailPart(-4), L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_STREQ(c.expected, c.part.GetText());
        // The stored length is checked against the terminator, because a wrong one would go
        // unnoticed when only the characters are compared.
        EXPECT_EQ(static_cast<int>(wcslen(c.expected)), c.part.GetLength());
    }
    EXPECT_EQ(s.GetText(), s.HeadPart(100).GetText()) << "the whole text is shared, not copied";
}

TEST(WideStringChange, InPlaceOperations)
{
    CWideString s(L"mixed Case 123 \x00E9");
    s.ToUpper();
    // Only the letters a to z change; the accented letter stays in lower case.
    EXPECT_STREQ(L"MIXED CASE 123 \x00E9", s.GetText());

    // Whitespace here includes the ideographic space U+3000 besides the ASCII characters. The
    // blank after the first \x3000 also ends the escape, which would otherwise take in any hex
    // digits that follow.
    CWideString spaces(L" \t\r\n\v\f\x3000 text \t\r\n\v\f\x3000");
    spaces.StripTrailingSpace();
    EXPECT_STREQ(L" \t\r\n\v\f\x3000 text", spaces.GetText());
    spaces.StripLeadingSpace();
    EXPECT_STREQ(L"text", spaces.GetText());
    EXPECT_EQ(4, spaces.GetLength());

    // Nothing but spaces: stripping has to stop at the start of the text.
    CWideString blank(L"   ");
    blank.StripTrailingSpace();
    EXPECT_TRUE(blank.IsEmpty());

    CWideString c(L"abc");
    c.SetCharAt(1, L'X');
    c.SetCharAt(3, L'!'); // outside the text: ignored
    c.SetCharAt(-1, L'!');
    EXPECT_STREQ(L"aXc", c.GetText());
    EXPECT_EQ(3, c.GetLength());
}

TEST(WideStringChange, DirectBuffers)
{
    CWideString s(L"abc");
    wchar_t* buffer = s.OpenBuffer(10);
    EXPECT_STREQ(L"abc", buffer) << "text and length stay";
    EXPECT_EQ(3, s.GetLength());
    EXPECT_GE(HeaderOf(s)->capacity, 10);
    // Ten characters and a terminator are written, so the requested size does not include the
    // terminator.
    wcscpy(buffer, L"0123456789");
    // With -1 the length is taken from the terminator in the buffer; a length given explicitly, as
    // below, cuts the text there.
    s.CloseBuffer(-1);
    EXPECT_EQ(10, s.GetLength());
    s.CloseBuffer(4);
    EXPECT_STREQ(L"0123", s.GetText());
    s.CloseBuffer(1000); // beyond the capacity: clipped there
    EXPECT_LE(s.GetLength(), HeaderOf(s)->capacity);

    CWideString n;
    wchar_t* direct = n.OpenBufferSetLength(5);
    EXPECT_EQ(5, n.GetLength());
    // The length is set and the terminator placed at once, so the five characters can be copied
    // without a terminator and without CloseBuffer.
    EXPECT_EQ(0, direct[5]);
    wmemcpy(direct, L"fiver", 5);
    EXPECT_STREQ(L"fiver", n.GetText());

    // A smaller request keeps the longer text.
    CWideString keep(L"longer text");
    keep.OpenBuffer(2);
    EXPECT_STREQ(L"longer text", keep.GetText());
}

TEST(WideStringFormat, ConversionsWithWindowsMeanings)
{
    CWideString s;
    // In a wide format %s takes wide and %S narrow text. The prefixes h and l fix the width
    // whichever case the letter has, so %hS is narrow and %lS wide.
    s.Printf(L"%s|%S|%hs|%ls|%hS|%lS", L"wide", "narrow", "h-narrow", L"l-wide", "hS", L"lS");
    EXPECT_STREQ(L"wide|narrow|h-narrow|l-wide|hS|lS", s.GetText());

    s.Printf(L"[%s]", static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(L"[(null)]", s.GetText());
    s.Printf(L"%s", static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(L"(null)", s.GetText()) << "the null marker fits the reserved 6 characters";
    s.Printf(L"%hs", static_cast<const char*>(nullptr));
    EXPECT_STREQ(L"(null)", s.GetText());

    s.Printf(L"%d", INT_MIN);
    EXPECT_STREQ(L"-2147483648", s.GetText());
    s.Printf(L"%u|%x|%X|%#x|%o|%i", 4294967295u, 255, 255, 255, 8, -5);
    EXPECT_STREQ(L"4294967295|ff|FF|0xff|10|-5", s.GetText());
    s.Printf(L"%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42);
    EXPECT_STREQ(L"   42|42   |00042|+42| 42", s.GetText());
    // A star takes its width or precision from the arguments, ahead of the value: 6 and 1 give a 1
    // in six places, 3 and 2 a left-aligned 2, 4 and 3 the digits 0003.
    s.Printf(L"%*d|%-*d|%.*d", 6, 1, 3, 2, 4, 3);
    EXPECT_STREQ(L"     1|2  |0003", s.GetText());
    s.Printf(L"%I64d|%I64u", LLONG_MIN, 18446744073709551615ull);
    EXPECT_STREQ(L"-9223372036854775808|18446744073709551615", s.GetText());
    s.Printf(L"%c%C%hc|100%%", L'w', 'n', 'h');
    EXPECT_STREQ(L"wnh|100%", s.GetText());

    const wchar_t* longText = L"a long text";
    // Precision cuts before width pads: %10.2s keeps "a " and puts eight spaces in front of it.
    s.Printf(L"%.2s|%.2hs|%10.2s|%-4.1s|", longText, "narrow", longText, longText);
    EXPECT_STREQ(L"a |na|        a |a   |", s.GetText());
    // Precision bounds the read of a text that has no terminator.
    const char unterminated[3] = { 'x', 'y', 'z' };
    s.Printf(L"%.3hs", unterminated);
    EXPECT_STREQ(L"xyz", s.GetText());

    // The width, not the one-character text, decides how much room is needed.
    s.Printf(L"%30s", L"x");
    EXPECT_EQ(30, s.GetLength());
    s.Printf(L"%.3f|%g|%.1e", 1.5, 0.25, 10.0);
    // Only the first 16 characters are compared, up to the sign of the exponent, because C
    // runtimes differ in how many exponent digits they print.
    EXPECT_EQ(0, wcsncmp(L"1.500|0.25|1.0e+", s.GetText(), 16)) << s.GetText();
    // 1e300 has 301 digits before the point; with the point and six decimals that makes 308
    // characters.
    s.Printf(L"%f", 1e300);
    EXPECT_GT(s.GetLength(), 300) << "a long fixed-point number fits";

    std::wstring big = Pattern(20000);
    s.Printf(L"<%s>", big.c_str());
    // 20000 letters and the two angle brackets: no fixed upper limit may cut the result.
    EXPECT_EQ(20002, s.GetLength());
}

TEST(WideStringFormat, FormatsItsOwnTextAndKeepsCopiesApart)
{
    CWideString s(L"ab");
    CWideString copy(s);
    // The arguments point into the string's own block, so the result has to be complete before
    // that block is changed or released. The same holds below for a format that is the string's
    // own text.
    s.Printf(L"%s-%s", s.GetText(), s.GetText());
    EXPECT_STREQ(L"ab-ab", s.GetText());
    EXPECT_STREQ(L"ab", copy.GetText());

    CWideString format(L"%d+%d");
    format.Printf(format.GetText(), 1, 2);
    EXPECT_STREQ(L"1+2", format.GetText());

    // A null format empties the string.
    s.Printf(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(WideStringAnsi, ConversionTable)
{
    struct Case {
        const wchar_t* text;
        int size;
        int result;
        const char* out;
    };
    // The result counts the terminator: "hello" needs 6. With room for only 3 it is cut to "he"
    // plus terminator, giving 3. Null converts like an empty text.
    const Case cases[] = {
        { L"hello", 10, 6, "hello" },
        { L"hello", 6, 6, "hello" },
        { L"hello", 3, 3, "he" },
        { L"hello", 1, 1, "" },
        { L"", 4, 1, "" },
        { nullptr, 4, 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        char out[16];
        // The filler makes a write past the given size visible; the largest size is 10, so
        // out[c.size] stays within the 16 elements.
        memset(out, 'Z', sizeof out);
        EXPECT_EQ(c.result, WideToAnsi(out, c.text, c.size));
        EXPECT_STREQ(c.out, out);
        EXPECT_EQ('Z', out[c.size]) << "nothing written beyond the size";

        wchar_t wide[16];
        // Copying character by character is enough because the table holds only ASCII.
        std::string narrow = c.text ? std::string(c.text, c.text + wcslen(c.text)) : std::string();
        wmemset(wide, L'Z', 16);
        EXPECT_EQ(c.result, AnsiToWide(wide, c.text ? narrow.c_str() : nullptr, c.size));
        EXPECT_EQ(std::wstring(c.out, c.out + strlen(c.out)), std::wstring(wide));
        EXPECT_EQ(L'Z', wide[c.size]);
    }
    char out[4] = { 'Z', 'Z', 'Z', 'Z' };
    // Size 0 with a real buffer writes nothing, not even a terminator, and returns 0.
    EXPECT_EQ(0, WideToAnsi(out, L"abc", 0));
    EXPECT_EQ('Z', out[0]);
    wchar_t wout[2] = { L'Z', L'Z' };
    EXPECT_EQ(0, AnsiToWide(wout, "abc", 0));
    EXPECT_EQ(L'Z', wout[0]);
    // Without a buffer the call only measures: three characters and the terminator make 4.
    EXPECT_EQ(4, WideToAnsi(nullptr, L"abc", 0));
    EXPECT_EQ(4, AnsiToWide(nullptr, "abc", 0));

    EXPECT_EQ(0, GetTextLength(nullptr));
    EXPECT_EQ(3, GetTextLength(L"abc"));
}
