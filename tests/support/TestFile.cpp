/*
 * Reads and writes whole files for the tests through Win32 handles. Write and WriteUtf16 hand over
 * to WriteBytes, and ReadBytes and ReadUtf16 build on Read, so sharing modes and failure results
 * are settled in those two functions. CFileAside renames a file to a ".aside" neighbour for its
 * own lifetime.
 */
#include "TestFile.h"

#include <sstream>

std::wstring CTestFile::TempFolder()
{
    wchar_t dir[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, dir);
    return dir;
}

std::wstring CTestFile::ProcessFolder(const wchar_t* name)
{
    std::wstring folder = TempFolder() + name + L"_" + std::to_wstring(GetCurrentProcessId());
    // The result is ignored because the folder may exist already: the same name gives the same
    // folder throughout one process.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring CTestFile::UniqueName(const wchar_t* stem)
{
    static LONG counter = 0;
    // The process id keeps programs running side by side apart, and the interlocked counter keeps
    // calls apart, even from several threads.
    return std::wstring(L"jovtest_") + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
}

bool CTestFile::Exists(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CTestFile::Write(const std::wstring& path, const std::string& bytes)
{
    return WriteBytes(path, bytes.data(), bytes.size());
}

bool CTestFile::WriteBytes(const std::wstring& path, const void* data, size_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty file needs no WriteFile call; written stays 0 and so still equals size below.
    BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

bool CTestFile::WriteUtf16(const std::wstring& path, const std::wstring& text, bool withNul)
{
    return WriteBytes(path, text.c_str(), (text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
}

std::string CTestFile::Read(const std::wstring& path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char chunk[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0)
        text.append(chunk, got);
    CloseHandle(file);
    return text;
}

int CTestFile::CountLines(const std::string& text, const std::string& start)
{
    int count = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, start.size(), start) == 0)
            ++count;
    return count;
}

std::vector<BYTE> CTestFile::ReadBytes(const std::wstring& path)
{
    const std::string text = Read(path);
    return std::vector<BYTE>(text.begin(), text.end());
}

std::wstring CTestFile::ReadUtf16(const std::wstring& path)
{
    const std::string bytes = Read(path);
    // The division drops an odd last byte: 5 bytes give 2 characters.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const size_t nul = text.find(L'\0');
    return nul == std::wstring::npos ? text : text.substr(0, nul);
}

// m_moved is computed from m_aside, so m_aside must stay declared before it in the class.
CFileAside::CFileAside(const std::wstring& path)
    : m_path(path), m_aside(path + L".aside"),
      m_moved(CTestFile::Exists(path) && MoveFileExW(path.c_str(), m_aside.c_str(), MOVEFILE_REPLACE_EXISTING))
{
}

CFileAside::~CFileAside()
{
    // This also removes a probe put where no file stood before; m_moved is false then and nothing
    // is moved back.
    DeleteFileW(m_path.c_str());
    if (m_moved)
        MoveFileExW(m_aside.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING);
}
