// Plain files of a test: the temporary folder, whole files written and read
// as bytes, and lines counted in a text.
#pragma once

#include <string>

class CTestFile {
public:
    // The temporary folder, with a trailing '\'.
    static std::wstring TempFolder();
    // A folder "<temporary folder><name>_<process id>", made if missing; no
    // trailing '\'.
    static std::wstring ProcessFolder(const wchar_t* name);
    // Replaces the file with the bytes; false when it cannot be written.
    static bool Write(const std::wstring& path, const std::string& bytes);
    // The whole file (others may still write it); empty when it cannot be read.
    static std::string Read(const std::wstring& path);
    // The lines of a text that begin with `start`.
    static int CountLines(const std::string& text, const std::string& start);
};
