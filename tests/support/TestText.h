// Small text helpers that many test programs use.
#pragma once

#include <windows.h>

#include <string>

namespace TestText {

// The texts and paths of the tests are ASCII: each wide character becomes one byte.
inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The text in double quotes, as a path in a command line or a set-up value.
inline std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// A value of an initialisation file ("" when the file, section or key is missing).
inline std::wstring IniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t value[261] = {};
    GetPrivateProfileStringW(section, key, L"", value, 261, file.c_str());
    return value;
}

// A profile entry's value as the cartridge entries store it: each
// character as two hexadecimal digits.
inline std::wstring HexText(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        wchar_t pair[3];
        _snwprintf(pair, 3, L"%02X", static_cast<unsigned>(c));
        out.append(pair, 2);
    }
    return out;
}

// A text of the given length: the letters A to Z over and over.
inline std::wstring Pattern(int length)
{
    std::wstring text;
    for (int i = 0; i < length; ++i)
        text += static_cast<wchar_t>(L'A' + i % 26);
    return text;
}

} // namespace TestText
