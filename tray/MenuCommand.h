// Texts of the programs that the tray program's menu starts: how a menu
// value splits into a program and its arguments, the driver-update command,
// and the command files handed to the started programs.
#pragma once

#include "WideString.h"

// Menu items from 950 on: the program before the first '|' and the text
// after it; without '|', the program before the first '/' and the text from
// the '/' on; without either, the whole value. Both trimmed of blanks, tabs
// and line breaks on both sides.
void SplitShellCommand(const CWideString& value, CWideString& program, CWideString& arguments);

// The driver-update command: the menu value with its one "%s" replaced by
// the driver-update folder and "%%" read as "%". The value is never used as
// a format: false (and nothing to start) when it holds any other "%"
// conversion or more than one "%s".
bool ExpandDriverUpdateCommand(const CWideString& value, const CWideString& folder, CWideString& command);

// A program value with its arguments: a quoted program up to its closing
// quote, else the text up to the first blank. hasArguments is false when the
// value holds no blank at all (the whole value is then the program).
void SplitProgramValue(const CWideString& value, CWideString& program, CWideString& arguments, bool& hasArguments);

// The command file of the status window and the preferences: /P, /O and /M
// each with its length prefix and quoted value, one per line, then "/E" for
// the preferences.
CWideString BuildStatusParamText(const wchar_t* printer, const wchar_t* port, const wchar_t* modelId,
                                 bool preferences);

// The command file of a menu program: its argument text, then /P, /M, /D
// and /O with quoted values, joined by LF. False when a value holds a double
// quote or a line break, which would change what the file says.
bool BuildAuxParamText(const CWideString& arguments, const wchar_t* printer, const wchar_t* modelId,
                       const wchar_t* driver, const wchar_t* port, CWideString& text);

// "\"program\" arguments": the program path always in quotes (quotes that
// the value already had are not doubled).
CWideString QuoteProgram(const CWideString& program);
