/*
 * Turns wide text into UTF-8 console lines, with a bounded formatter for building them.
 */
#include "ConsoleOutput.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

void Print(const std::wstring& line)
{
    std::wstring text = line + L"\n";
    // The explicit length keeps the terminator out of the count; a failed conversion gives 0 and
    // prints nothing.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr,
                            nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(buffer, 1023, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills all 1023 characters.
    buffer[1023] = L'\0';
    return buffer;
}
