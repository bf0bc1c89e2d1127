// Reads a printer description file (format in README.md) into a SimDescription.
#pragma once

#include "PrinterModel.h"

#include <string>
#include <vector>

namespace jovsim {

class CPrinterFile {
public:
    // Parses text (UTF-8, or UTF-16 with its byte-order mark). Lines that
    // cannot be understood are skipped and described in errors ("line N: ...").
    static SimDescription Parse(const std::string& text, std::vector<std::string>& errors);

    // Reads and parses a file; false when it cannot be read.
    static bool Load(const std::wstring& path, SimDescription& out, std::vector<std::string>& errors);

    // Byte-string syntax shared with the command table: quoted text with
    // C escapes (\r \n \t \\ \" \xHH) and hexadecimal bytes ("1b" or "0x1b").
    static bool ParseBytes(const std::string& text, Bytes& out);
};

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

} // namespace jovsim
