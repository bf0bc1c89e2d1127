/*
 * Turns a printer's stored timer text into seconds and, when that yields nothing above 0, parses
 * the caller's default text by the same rules.
 */
#include "PollPeriod.h"

#include "DatReader.h"

#include <cwchar>

int PollPeriodSeconds(const wchar_t* text)
{
    if (!text)
        return 0;
    const long value = wcstol(text, nullptr, 10);
    if (value <= 0 || value > 0x7FFFFFFFL)
        return 0;
    return static_cast<int>(value);
}

int ReadPollPeriod(const CWideString& printer, const CWideString& keyPath, PollPeriodKind kind,
                   const wchar_t* defaultText, CWideString* text)
{
    CDatReader reader;
    const CWideString value = reader.GetPrivateRegString(
        printer, keyPath, kind == kPollPeriodNetwork ? L"NetworkMonitoringTimer" : L"LocalMonitoringTimer");
    // Stored before parsing, so the caller sees the raw text even when the default supplies the
    // period.
    if (text)
        *text = value;
    const int seconds = value.IsEmpty() ? 0 : PollPeriodSeconds(value);
    if (seconds > 0)
        return seconds;
    if (!defaultText)
        return value.IsEmpty() ? kPollPeriodUnset : 0;
    return PollPeriodSeconds(defaultText);
}
