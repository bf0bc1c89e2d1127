/*
 * Walks a wide printf format once and holds each conversion's argument kind against the next
 * signature letter. ConversionKind maps modifier and conversion letter to that kind, and a refused
 * or unexpected kind ends the walk with false.
 */
#include "FormatCheck.h"

namespace {

bool IsFlag(wchar_t c)
{
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0';
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The argument kind of one conversion ('s', 'd', 'f'), or 0 when the
// conversion is not one the checker lets through.
char ConversionKind(const wchar_t* modifier, int modifierLength, wchar_t conversion)
{
    const bool none = modifierLength == 0;
    const bool h = modifierLength == 1 && modifier[0] == L'h';
    const bool l = modifierLength == 1 && modifier[0] == L'l';
    const bool w = modifierLength == 1 && modifier[0] == L'w';
    switch (conversion) {
    case L's':
        return (none || l || w) ? 's' : 0;
    case L'd': case L'i': case L'u': case L'x': case L'X': case L'o':
        return (none || h || l) ? 'd' : 0;
    case L'c':
        return (none || l || w) ? 'd' : 0;
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
        return (none || l) ? 'f' : 0;
    default:
        return 0;
    }
}

} // namespace

bool CFormatCheck::Matches(const wchar_t* format, const char* signature)
{
    if (!format || !signature)
        return false;
    const char* expected = signature;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%')
            continue;
        ++p;
        if (*p == L'%')
            continue;
        // %05.2f passes as flag 0, width 5, precision 2 and conversion f; a * is skipped by none
        // of these loops and is refused as a conversion.
        while (IsFlag(*p))
            ++p;
        while (IsDigit(*p))
            ++p;
        if (*p == L'.') {
            ++p;
            while (IsDigit(*p))
                ++p;
        }
        const wchar_t* modifier = p;
        // Sizes that will be refused are taken in too: %I64d arrives as modifier I64 with
        // conversion d, which gives 0.
        while (*p == L'h' || *p == L'l' || *p == L'w' || *p == L'L' || *p == L'I' || *p == L'j'
               || *p == L'z' || *p == L't' || IsDigit(*p))
            ++p;
        if (!*p)
            return false; // unfinished conversion at the end
        const char kind = ConversionKind(modifier, static_cast<int>(p - modifier), *p);
        // A used-up signature holds its terminator here, which no accepted kind equals, so the
        // pointer never runs past it.
        if (!kind || *expected != kind)
            return false;
        ++expected;
    }
    return *expected == '\0';
}
