// Plain files of a test: the temporary folder, unique names in it, whole
// files written and read as bytes or UTF-16 text, and lines counted in a text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CTestFile {
public:
    // The temporary folder, with a trailing '\'.
    static std::wstring TempFolder();
    // A folder "<temporary folder><name>_<process id>", made if missing; no
    // trailing '\'.
    static std::wstring ProcessFolder(const wchar_t* name);
    // A file name (no folder) unique to this test program and call.
    static std::wstring UniqueName(const wchar_t* stem);
    static bool Exists(const std::wstring& path);

    // Replace the file with the bytes as they stand, or with the UTF-16LE
    // bytes of a text (optionally with its closing NUL); false on failure.
    static bool Write(const std::wstring& path, const std::string& bytes);
    static bool WriteBytes(const std::wstring& path, const void* data, size_t size);
    static bool WriteUtf16(const std::wstring& path, const std::wstring& text, bool withNul = false);
    // The whole file (others may still write it); empty when it cannot be read.
    static std::string Read(const std::wstring& path);
    static std::vector<BYTE> ReadBytes(const std::wstring& path);
    // The file as UTF-16 text up to its first NUL (or its end).
    static std::wstring ReadUtf16(const std::wstring& path);
    // The lines of a text that begin with `start`.
    static int CountLines(const std::string& text, const std::string& start);
};

// An installed file that a test moves out of the way (to be missing, or to
// put a probe in its place): it is moved aside when the object is made, and
// whatever stands at its path when the object goes is removed and the file
// put back, so that the tests after it find the installation as it was.
class CFileAside {
public:
    explicit CFileAside(const std::wstring& path);
    ~CFileAside();
    CFileAside(const CFileAside&) = delete;
    CFileAside& operator=(const CFileAside&) = delete;

private:
    std::wstring m_path;
    std::wstring m_aside;
    bool m_moved;
};
