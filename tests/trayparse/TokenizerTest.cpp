// The command-line tokenizer and the switch table: values with and without
// length prefixes, quotes and slashes inside values, hostile lengths and
// over-long names and values.
#include <gtest/gtest.h>

#include "CmdInfo.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Runs command lines and single switches through CCmdInfo and checks what comes out at three
// levels: GetLengthPrefix reads the digits between a switch name and its quote, GetToken returns
// name and value of the switch with a given index, and ParseParam stores one such pair in a
// member. The tokenizer rows are plain data worked off by one loop, so a new command line needs
// just a new row. The switch-table tests call ParseParam directly and don't depend on the
// tokenizer. Each test builds its own CCmdInfo, so nothing carries over between tests.
struct Token {
    std::wstring name;
    std::wstring value;
    // What GetToken must return: the length of the value, 0 for a switch without one. The row with
    // /P5 and a two-character value shows the exception, where the requested 5 comes back with an
    // empty value.
    int result;
};

struct TokenCase {
    const char* label;
    std::wstring text;
    std::vector<Token> tokens; // then -1
};

std::vector<TokenCase> TokenCases()
{
    // The test passes buffers of 260 characters: 259 and the NUL just fit, 260 no longer do. The
    // two strings stand on either side of that limit.
    const std::wstring x259(259, L'x');
    const std::wstring x260(260, L'x');
    // Longer than the 79 characters kept of a name. The row using it expects the cut name, its
    // value and the next switch, so cutting must not lose the place in the text.
    const std::wstring longName(100, L'Q');
    return {
        {"plain quoted values", L"/P \"Printer A\" /O \"USB001\" /M \"MODEL1\"",
         {{L"P", L"Printer A", 9}, {L"O", L"USB001", 6}, {L"M", L"MODEL1", 6}}},
        {"lower-case switch", L"/p \"x\"", {{L"p", L"x", 1}}},
        {"length prefix over slash, blank and quotes", L"/P10 \"a/b \"\" c\"d\" /E",
         {{L"P", L"a/b \"\" c\"d", 10}, {L"E", L"", 0}}},
        {"shorter prefix cuts the value, the rest is skipped", L"/P3 \"abcdef\" /O \"x\"",
         {{L"P", L"abc", 3}, {L"O", L"x", 1}}},
        {"flag before a value switch", L"/R /P \"x\"", {{L"R", L"", 0}, {L"P", L"x", 1}}},
        {"switch without value at the end", L"/P", {{L"P", L"", 0}}},
        {"slash inside plain quotes", L"/P \"a/b\" /E", {{L"P", L"a/b", 3}, {L"E", L"", 0}}},
        {"quote directly after the name", L"/P\"abc\" /O \"d\"", {{L"P", L"abc", 3}, {L"O", L"d", 1}}},
        {"unterminated quote runs to the end", L"/P \"abc", {{L"P", L"abc", 3}}},
        {"text between switches is ignored", L"junk /P \"a\" more junk /O \"b\"",
         {{L"P", L"a", 1}, {L"O", L"b", 1}}},
        {"command-file lines with CR LF and a byte-order mark", L"\xFEFF/P \"x y\"\r\n/R\r\n/O \"FILE:\"\r\n",
         {{L"P", L"x y", 3}, {L"R", L"", 0}, {L"O", L"FILE:", 5}}},
        {"length past the end of the text", L"/P5 \"ab\"", {{L"P", L"", 5}}},
        {"length too large for any number", L"/P99999999999999999999 \"x\" /O \"y\"", {{L"P", L"", INT_MAX}}},
        {"length without a quote", L"/P2 ab/cdefgh", {}},
        {"longest value", L"/P \"" + x259 + L"\" /E", {{L"P", x259, 259}, {L"E", L"", 0}}},
        {"value too long", L"/P \"" + x260 + L"\" /E", {}},
        {"prefixed value too long", L"/P260 \"" + x260 + L"\" /E", {}},
        {"long name is cut", L"/" + longName + L" \"v\" /P \"x\"",
         {{std::wstring(79, L'Q'), L"v", 1}, {L"P", L"x", 1}}},
        {"quoted program path with slashes before the switches", L"\"C:/Program Files/KAVRI/jovtray.exe\" /P \"x\"",
         {{L"P", L"x", 1}}},
        {"empty text", L"", {}},
    };
}

} // namespace

TEST(Tokenizer, TableOfCommandLines)
{
    for (const TokenCase& c : TokenCases()) {
        SCOPED_TRACE(c.label);
        CCmdInfo info;
        info.m_szCmdLine = c.text.c_str();
        wchar_t name[260];
        wchar_t value[260];
        // Declared outside the loop because afterwards it is the index just past the last expected
        // token, which must give -1. For the empty text that is index 0.
        size_t n = 0;
        for (; n < c.tokens.size(); ++n) {
            SCOPED_TRACE(n);
            int result = info.GetToken(static_cast<int>(n), name, 260, value, 260);
            EXPECT_EQ(c.tokens[n].result, result);
            EXPECT_EQ(c.tokens[n].name, name);
            EXPECT_EQ(c.tokens[n].value, value);
        }
        // Old text in both buffers proves that GetToken empties them itself when it returns -1.
        wcscpy(name, L"stale");
        wcscpy(value, L"stale");
        EXPECT_EQ(-1, info.GetToken(static_cast<int>(n), name, 260, value, 260));
        EXPECT_STREQ(L"", name);
        EXPECT_STREQ(L"", value);
    }
}

TEST(Tokenizer, SmallBuffersAreNeverOverrun)
{
    CCmdInfo info;
    info.m_szCmdLine = L"/QDM \"abcdef\" /P8 \"12345678\"";
    // Token 1 has eight characters and needs nine with its NUL. Sizes 1 to 8 must therefore fail
    // with an empty value, and size 9 must return all of it.
    for (int size = 1; size <= 9; ++size) {
        SCOPED_TRACE(size);
        wchar_t value[16];
        // The array is longer than each size passed in, and the filler marks what must stay
        // untouched: for size 3, elements 3 to 15 must still hold '#'.
        wmemset(value, L'#', 16);
        wchar_t name[4];
        int result = info.GetToken(1, name, 4, value, size);
        if (size == 9) {
            EXPECT_EQ(8, result);
            EXPECT_STREQ(L"12345678", value);
        } else {
            EXPECT_EQ(-1, result);
            EXPECT_EQ(L'\0', value[0]);
        }
        for (int i = size; i < 16; ++i) {
            EXPECT_EQ(L'#', value[i]) << "written beyond the buffer at " << i;
        }
    }
    // A name longer than its buffer.
    wchar_t name[3];
    wchar_t value[16];
    // QDM needs four characters with its NUL. A caller's name buffer that is too small makes the
    // call fail; the name is not cut to fit.
    EXPECT_EQ(-1, info.GetToken(0, name, 3, value, 16));
    EXPECT_STREQ(L"", name);
    EXPECT_STREQ(L"", value);
}

TEST(Tokenizer, LengthPrefix)
{
    // The position goes in as the index just behind the name and comes back as the anchor, the
    // last character before the quote. In the row with 1 2 3 the quote is at index 8, so the
    // anchor is 7. If the name touches the quote, or no quote follows, the position stays at
    // start.
    struct {
        const wchar_t* text;
        int start;
        int prefix;
        int anchor;
    } cases[] = {
        {L"/P12 \"x\"", 2, 12, 4},   // digits and blank before the quote
        {L"/P \"x\"", 2, 0, 2},      // only a blank
        {L"/P\"x\"", 2, 0, 2},       // nothing before the quote: the anchor stays
        {L"/R /P", 2, 0, 2},         // up to the next switch
        {L"/R\n/P", 2, 0, 2},        // a line end stops the stretch at once
        {L"/P 1 2 3\"x\"", 2, 123, 7}, // blanks between digits are skipped
        {L"/P7", 2, 7, 2},           // at the end of the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).size() << " chars, start " << c.start);
        int position = c.start;
        EXPECT_EQ(c.prefix, CCmdInfo::GetLengthPrefix(c.text, lstrlenW(c.text), position));
        EXPECT_EQ(c.anchor, position);
    }
}

TEST(SwitchTable, EverySwitchIgnoringCase)
{
    CCmdInfo info;
    const struct {
        const wchar_t* name;
        CWideString CCmdInfo::*member;
    } texts[] = {
        {L"p", &CCmdInfo::m_szPrinterName}, {L"D", &CCmdInfo::m_szDriverName}, {L"o", &CCmdInfo::m_szPortName},
        {L"M", &CCmdInfo::m_szModelID},     {L"j", &CCmdInfo::m_szOptJ},       {L"qDm", &CCmdInfo::m_szOptQDM},
        {L"t", &CCmdInfo::m_szOptT},        {L"L", &CCmdInfo::m_szOptL},       {L"n", &CCmdInfo::m_szOptN},
        {L"Ic", &CCmdInfo::m_szOptIC},      {L"cn", &CCmdInfo::m_szOptCN},     {L"tC", &CCmdInfo::m_szOptTC},
        {L"x", &CCmdInfo::m_szOptX},        {L"ps", &CCmdInfo::m_szOptPS},     {L"Rp", &CCmdInfo::m_szOptRP},
    };
    const struct {
        const wchar_t* name;
        int32_t CCmdInfo::*member;
    } flags[] = {
        {L"r", &CCmdInfo::m_fRemove},       {L"s", &CCmdInfo::m_fOptS},       {L"u", &CCmdInfo::m_fOptU},
        {L"c", &CCmdInfo::m_fOptC},         {L"e", &CCmdInfo::m_fPreference}, {L"i", &CCmdInfo::m_fIconInstall},
        {L"spl", &CCmdInfo::m_fOptSPL},     {L"dp", &CCmdInfo::m_fOptDP},     {L"a", &CCmdInfo::m_fOptA},
        {L"asmrt", &CCmdInfo::m_fOptASMRT}, {L"ppop", &CCmdInfo::m_fPopup},   {L"bsr", &CCmdInfo::m_fOptBSR},
        {L"td", &CCmdInfo::m_fEntryIconDlg},
    };
    for (const auto& t : texts) {
        // The value carries the switch's own name, so text that lands in the wrong member is
        // recognized.
        std::wstring value = std::wstring(L"value of ") + t.name;
        info.ParseParam(t.name, value.c_str());
    }
    for (const auto& f : flags) {
        // A flag has no use for a value: with any text here the member must become 1.
        info.ParseParam(f.name, L"whatever");
    }
    for (const auto& t : texts) {
        SCOPED_TRACE(testing::Message() << "text switch " << t.name);
        EXPECT_EQ(std::wstring(L"value of ") + t.name, (info.*t.member).GetText());
    }
    for (const auto& f : flags) {
        SCOPED_TRACE(testing::Message() << "flag " << f.name);
        EXPECT_EQ(1, info.*f.member);
    }
    // A later occurrence overrides, an empty value empties a text switch.
    info.ParseParam(L"P", L"second");
    EXPECT_STREQ(L"second", info.m_szPrinterName);
    info.ParseParam(L"P", L"");
    EXPECT_TRUE(info.m_szPrinterName.IsEmpty());
}

TEST(SwitchTable, IconFromAndWindowNumber)
{
    // The field before holds the setting when the switch arrives. Unknown or empty text must keep
    // it, as HKXX keeps 2, and a trailing blank already makes HKCU unknown.
    const struct {
        const wchar_t* value;
        int before;
        int after;
    } ef[] = {{L"HKCU", 0, 1}, {L"hklm", 0, 2}, {L"hkcu", 2, 1}, {L"HKXX", 2, 2}, {L"", 1, 1}, {L"HKCU ", 0, 0}};
    for (const auto& c : ef) {
        SCOPED_TRACE(testing::Message() << "EF value of " << lstrlenW(c.value) << " chars, before " << c.before);
        CCmdInfo info;
        info.m_IconFrom = c.before;
        info.ParseParam(L"ef", c.value);
        EXPECT_EQ(c.after, info.m_IconFrom);
    }
    // Reading stops at the first character that is no digit, so 12abc gives 12, and text without
    // leading digits gives 0.
    const struct {
        const wchar_t* value;
        int32_t number;
    } hwnd[] = {{L"123456", 123456}, {L"-42", -42}, {L"", 0}, {L"12abc", 12}, {L"abc", 0}};
    for (const auto& c : hwnd) {
        CCmdInfo info;
        // No row expects 99, so a result of 0 shows that the switch did write the member.
        info.m_nHwnd = 99;
        info.ParseParam(L"Hwnd", c.value);
        EXPECT_EQ(c.number, info.m_nHwnd);
    }
}

TEST(SwitchTable, UnknownNamesChangeNothing)
{
    CCmdInfo info;
    CWideString before;
    ASSERT_TRUE(info.FormatParamText(before));
    // Near misses such as ASMRTX and P1 show that the whole name has to match. The value HKCU
    // would set m_IconFrom to 1 if one of them were taken for EF, and FU must not fill
    // m_szParamFile by this road.
    for (const wchar_t* name : {L"PRINTER", L"ASMRTX", L"FU", L"", L"Q", L"P1"}) {
        info.ParseParam(name, L"HKCU");
    }
    CWideString after;
    ASSERT_TRUE(info.FormatParamText(after));
    EXPECT_STREQ(before, after);
    EXPECT_EQ(0, info.m_IconFrom);
    EXPECT_TRUE(info.m_szParamFile.IsEmpty());
}
