// The texts the tray program builds for the programs its menu starts.
#include <gtest/gtest.h>

#include "MenuCommand.h"

#include <string>

namespace {

// Copies the text into a standard string, so that comparisons look at the characters.
std::wstring S(const CWideString& s)
{
    return std::wstring(s.GetText());
}

TEST(MenuCommandText, ShellCommandSplitsAtBarThenSlash)
{
    // The bar is dropped at the split, while a slash stays as the start of the arguments:
    // "tool.exe /q /r" gives "/q /r". Blanks around both parts are trimmed, and a value with
    // neither mark is all program.
    struct Case {
        const wchar_t* value;
        const wchar_t* program;
        const wchar_t* arguments;
    } cases[] = {
        {L"notepad.exe|C:\\a b\\readme.txt", L"notepad.exe", L"C:\\a b\\readme.txt"},
        {L"  C:\\x\\tool.exe  |  /a /b ", L"C:\\x\\tool.exe", L"/a /b"},
        {L"C:\\x\\tool.exe /a|b", L"C:\\x\\tool.exe /a", L"b"}, // the bar wins over an earlier slash
        {L"C:\\x\\tool.exe /q /r", L"C:\\x\\tool.exe", L"/q /r"},
        {L" C:\\x\\tool.exe ", L"C:\\x\\tool.exe", L""},
    };
    for (const Case& c : cases) {
        CWideString program, arguments;
        SplitShellCommand(c.value, program, arguments);
        EXPECT_EQ(S(program), c.program) << c.value;
        EXPECT_EQ(S(arguments), c.arguments) << c.value;
    }
}

TEST(MenuCommandText, DriverUpdateValueIsNeverUsedAsAFormat)
{
    // The first %s takes the folder, which brings its own closing backslash, and %% becomes one
    // percent sign. A value without %s is used as it stands.
    struct Case {
        const wchar_t* value;
        bool usable;
        const wchar_t* command;
    } cases[] = {
        {L"%sdrvupd.exe /silent", true, L"C:\\Upd\\drvupd.exe /silent"},
        {L"C:\\fixed\\drvupd.exe", true, L"C:\\fixed\\drvupd.exe"},
        {L"%sdrvupd.exe 100%%", true, L"C:\\Upd\\drvupd.exe 100%"},
        {L"%sdrvupd.exe %s", false, L""},  // a second text argument does not exist
        {L"%sdrvupd.exe %d", false, L""},
        {L"%n%sdrvupd.exe", false, L""},
        {L"%sdrvupd.exe %", false, L""},   // unfinished conversion
        {L"%ls", false, L""},
    };
    for (const Case& c : cases) {
        CWideString command;
        // A refused value must also leave the command empty, so no half-expanded text can be
        // started.
        EXPECT_EQ(ExpandDriverUpdateCommand(c.value, L"C:\\Upd\\", command), c.usable) << c.value;
        EXPECT_EQ(S(command), c.command) << c.value;
    }
}

TEST(MenuCommandText, ProgramValueSplitsAtFirstBlankOrClosingQuote)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* program;
        const wchar_t* arguments;
        bool hasArguments;
    } cases[] = {
        {L"C:\\u\\tool.exe /X \"a\"", L"C:\\u\\tool.exe", L"/X \"a\"", true},
        {L"C:\\u\\tool.exe", L"C:\\u\\tool.exe", L"", false},
        {L"\"C:\\Program Files\\u\\tool.exe\" /X", L"C:\\Program Files\\u\\tool.exe", L"/X", true},
        {L"\"C:\\Program Files\\u\\tool.exe\"", L"C:\\Program Files\\u\\tool.exe", L"", false},
    };
    for (const Case& c : cases) {
        CWideString program, arguments;
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // it untouched.
        bool has = !c.hasArguments;
        SplitProgramValue(c.value, program, arguments, has);
        EXPECT_EQ(S(program), c.program) << c.value;
        EXPECT_EQ(S(arguments), c.arguments) << c.value;
        EXPECT_EQ(has, c.hasArguments) << c.value;
    }
}

TEST(MenuCommandText, CommandFileTexts)
{
    // The number after each letter is the length of the quoted text: My "P" has 6 characters,
    // FILE: has 5. A reader can therefore step over quotes inside a value.
    EXPECT_EQ(S(BuildStatusParamText(L"My \"P\"", L"FILE:", L"M1", false)),
              L"/P6 \"My \"P\"\"\n/O5 \"FILE:\"\n/M2 \"M1\"\n");
    // An empty value is still written, with length 0. The last argument adds /E, which has no line
    // break after it.
    EXPECT_EQ(S(BuildStatusParamText(L"P", L"", L"M1", true)), L"/P1 \"P\"\n/O0 \"\"\n/M2 \"M1\"\n/E");

    CWideString text;
    // The first argument goes in unchanged as the first line; the named values follow, one to a
    // line, with no break after the last.
    ASSERT_TRUE(BuildAuxParamText(L"/X \"1\"", L"Prn", L"M1", L"Drv", L"FILE:", text));
    EXPECT_EQ(S(text), L"/X \"1\"\n/P \"Prn\"\n/M \"M1\"\n/D \"Drv\"\n/O \"FILE:\"");
    // Values are written without length: a quote or a line break in one
    // would change what the file says.
    EXPECT_FALSE(BuildAuxParamText(L"", L"Pr\"n", L"M1", L"Drv", L"FILE:", text));
    // Written out, this driver name would put /R on a line of its own, where it would read as
    // another switch.
    EXPECT_FALSE(BuildAuxParamText(L"", L"Prn", L"M1", L"Drv\n/R", L"FILE:", text));
    // The quotes keep the blank in the folder name from ending the program.
    EXPECT_EQ(S(QuoteProgram(L"C:\\Program Files\\x.exe")), L"\"C:\\Program Files\\x.exe\"");
}

} // namespace
