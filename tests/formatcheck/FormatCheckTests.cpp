/*
 * Checks which printf-style wide formats are accepted for a given list of arguments, using a table
 * of formats, signatures and expected verdicts, and then null and empty input.
 */
#include "FormatCheck.h"

#include <gtest/gtest.h>

namespace {

// The signature has one letter per argument, in order: s for a string, d for an integer or
// character, f for a floating-point value. Order counts, so "%d %s" is refused for "sd", while
// "%%" takes no letter.
struct FormatCase {
    const wchar_t* format;
    const char* signature;
    bool usable;
};

TEST(FormatCheck, ConversionsMustMatchTheArguments)
{
    const FormatCase cases[] = {
        {L"plain text", "", true},
        {L"100%% done", "", true},
        {L"Inks:\r\n%s", "s", true},
        {L"%ls and %ws", "ss", true},
        {L"%-20.5s|", "s", true},
        {L"%.2f m", "f", true},
        {L"%lf %e %G", "fff", true},
        {L"%d sheets, %5u, %#x, %hd, %ld", "ddddd", true},
        {L"%c", "d", true},
        // Wrong kind, count or order.
        {L"%d", "s", false},
        {L"%s", "d", false},
        {L"%s %s", "s", false},
        {L"%s", "ss", false},
        {L"%d %s", "sd", false},
        {L"plain", "s", false},
        // Conversions that read or write what the caller never passed.
        {L"%n", "", false},
        {L"%s%n", "s", false},
        {L"%p", "d", false},
        {L"%S", "s", false},
        {L"%hs", "s", false},
        {L"%*d", "dd", false},
        {L"%.*s", "ds", false},
        {L"%I64d", "d", false},
        {L"%lld", "d", false},
        {L"%Lf", "f", false},
        {L"%q", "d", false},
        {L"ends with %", "", false},
        {L"ends with %5", "d", false},
    };
    // A failed EXPECT_EQ does not end the loop, so one wrong row cannot hide later ones.
    for (const FormatCase& c : cases)
        EXPECT_EQ(c.usable, CFormatCheck::Matches(c.format, c.signature)) << c.format << " / " << c.signature;
}

TEST(FormatCheck, NullIsNeverUsable)
{
    EXPECT_FALSE(CFormatCheck::Matches(nullptr, ""));
    // An empty format matches an empty signature, so only the null causes this refusal.
    EXPECT_FALSE(CFormatCheck::Matches(L"", nullptr));
    EXPECT_TRUE(CFormatCheck::Matches(L"", ""));
}

} // namespace
