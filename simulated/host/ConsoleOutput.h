// Console lines of the simulated hosts (jovhost, jovdemo): UTF-8 on
// standard output, flushed at once so that scripts read each line as it comes.
#pragma once

#include <string>

// Writes the line and a line end.
void Print(const std::wstring& line);
// printf-style formatting into at most 1023 characters.
std::wstring Format(const wchar_t* format, ...);
