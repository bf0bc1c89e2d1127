/*
 * Turns menu values into programs and arguments, and builds the text of the command files that
 * started programs receive. The splitting functions only cut strings and start nothing; the caller
 * quotes the program with QuoteProgram or hands the parts to the shell. The two builders differ in
 * form: the status text gives each value a length prefix, while the other text has none and
 * refuses values that would break its quoting.
 */
#include "MenuCommand.h"

#include <cwchar>

namespace {

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

CWideString Trim(const CWideString& text)
{
    int start = 0;
    int end = text.GetLength();
    while (start < end && IsSpace(text[start])) ++start;
    while (end > start && IsSpace(text[end - 1])) --end;
    return text.SubString(start, end - start);
}

bool HasQuoteOrBreak(const wchar_t* text)
{
    return text != nullptr && (wcschr(text, L'"') || wcschr(text, L'\n') || wcschr(text, L'\r'));
}

// Writes one line made of the switch, the length and the quoted value; a null value becomes an
// empty pair of quotes.
void AppendLengthValue(CWideString& text, const wchar_t* name, const wchar_t* value)
{
    CWideString line;
    line.Printf(L"/%s%d \"%s\"\n", name, GetTextLength(value), value != nullptr ? value : L"");
    text += line;
}

} // namespace

// The '|' is dropped but the '/' is kept: "a.exe | /x" and "a.exe /x" both give "a.exe" and "/x".
// As '|' is looked for first, a program part before it may contain a '/'.
void SplitShellCommand(const CWideString& value, CWideString& program, CWideString& arguments)
{
    int bar = value.FindChar(L'|');
    if (bar >= 0) {
        program = Trim(value.HeadPart(bar));
        arguments = Trim(value.SubStringFrom(bar + 1));
        return;
    }
    int slash = value.FindChar(L'/');
    if (slash >= 0) {
        program = Trim(value.HeadPart(slash));
        arguments = Trim(value.SubStringFrom(slash));
        return;
    }
    program = Trim(value);
    arguments = CWideString();
}

// Copies character by character, so a '%' inside the folder is not read again. With the folder
// "C:\D\", "%sU.EXE 5%%" becomes "C:\D\U.EXE 5%".
bool ExpandDriverUpdateCommand(const CWideString& value, const CWideString& folder, CWideString& command)
{
    CWideString out;
    bool folderUsed = false;
    const int n = value.GetLength();
    for (int i = 0; i < n; ++i) {
        wchar_t c = value[i];
        if (c != L'%') {
            out += c;
            continue;
        }
        // A '%' at the very end gets a null as its partner and is refused like an unknown
        // conversion.
        wchar_t next = i + 1 < n ? value[i + 1] : L'\0';
        if (next == L'%') {
            out += L'%';
        } else if (next == L's' && !folderUsed) {
            out += folder;
            folderUsed = true;
        } else {
            command = CWideString();
            return false;
        }
        ++i;
    }
    command = out;
    return true;
}

void SplitProgramValue(const CWideString& value, CWideString& program, CWideString& arguments, bool& hasArguments)
{
    arguments = CWideString();
    if (value.GetLength() > 0 && value[0] == L'"') {
        // In "\"C:\P F\a.exe\" /x" the closing quote is at 13, so the program is the 12 characters
        // from 1 on, and "/x" follows the next blank. Without a closing quote the value is cut at
        // its first blank instead.
        int close = value.FindTextFrom(L"\"", 1);
        if (close > 0) {
            program = value.SubString(1, close - 1);
            CWideString rest = value.SubStringFrom(close + 1);
            hasArguments = rest.FindChar(L' ') >= 0;
            if (hasArguments) arguments = rest.SubStringFrom(rest.FindChar(L' ') + 1);
            return;
        }
    }
    int blank = value.FindChar(L' ');
    hasArguments = blank >= 0;
    if (!hasArguments) {
        program = value;
        return;
    }
    program = value.HeadPart(blank);
    arguments = value.SubStringFrom(blank + 1);
}

CWideString BuildStatusParamText(const wchar_t* printer, const wchar_t* port, const wchar_t* modelId,
                                 bool preferences)
{
    CWideString text;
    AppendLengthValue(text, L"P", printer);
    AppendLengthValue(text, L"O", port);
    AppendLengthValue(text, L"M", modelId);
    if (preferences) text += L"/E";
    return text;
}

bool BuildAuxParamText(const CWideString& arguments, const wchar_t* printer, const wchar_t* modelId,
                       const wchar_t* driver, const wchar_t* port, CWideString& text)
{
    text = CWideString();
    // Tested before anything is appended, so a refusal leaves the text empty. Null values pass and
    // are written as empty quotes.
    if (HasQuoteOrBreak(printer) || HasQuoteOrBreak(modelId) || HasQuoteOrBreak(driver) || HasQuoteOrBreak(port))
        return false;
    text += arguments;
    const wchar_t* names[] = {L"P", L"M", L"D", L"O"};
    const wchar_t* values[] = {printer, modelId, driver, port};
    for (int i = 0; i < 4; ++i) {
        CWideString line;
        line.Printf(L"\n/%s \"%s\"", names[i], values[i] != nullptr ? values[i] : L"");
        text += line;
    }
    return true;
}

CWideString QuoteProgram(const CWideString& program)
{
    CWideString out(L"\"");
    out += program;
    out += L"\"";
    return out;
}
