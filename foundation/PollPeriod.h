// The poll periods of a printer as its driver's set-up data give them: the
// values "LocalMonitoringTimer" and "NetworkMonitoringTimer" below the
// driver's key path, each a text whose leading decimal number is the period
// in seconds ("60,more" gives 60). The one reader of both values; each
// caller names the default it falls back to.
#pragma once

#include "WideString.h"

enum PollPeriodKind { kPollPeriodLocal, kPollPeriodNetwork };

// What ReadPollPeriod answers for an empty value when no default is given.
const int kPollPeriodUnset = -1;

// The leading decimal number of a period text; 0 when it has none, is not
// above 0 or is out of range.
int PollPeriodSeconds(const wchar_t* text);

// The period of the printer in seconds, always above 0 unless said here.
// A value that gives no period (empty, no number, 0 or less) gives the
// default's period instead; without a default (null) an empty value gives
// kPollPeriodUnset and any other value without a period 0. A default that
// gives no period gives 0. `text` (may be null) receives the value's text
// as read.
int ReadPollPeriod(const CWideString& printer, const CWideString& keyPath, PollPeriodKind kind,
                   const wchar_t* defaultText, CWideString* text = nullptr);
