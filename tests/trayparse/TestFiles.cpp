/*
 * Puts files with exactly chosen bytes into the temporary folder and reads them back, so that a
 * test decides on encoding, size and closing NUL. Text goes out without a byte-order mark, and on
 * reading a mark or NUL stays part of the text. Failures come back as false or an empty string.
 */
#include "TestFiles.h"

namespace trayparse {

std::wstring TempFolder()
{
    wchar_t dir[MAX_PATH] = L"";
    DWORD n = GetTempPathW(MAX_PATH, dir);
    // GetTempPathW returns 0 on failure, which gives an empty folder without a backslash.
    std::wstring folder(dir, n);
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteBytes(const std::wstring& path, const void* data, size_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure too.
    return ok && written == size;
}

bool WriteUtf16(const std::wstring& path, const std::wstring& text, bool withNul)
{
    return WriteBytes(path, text.c_str(), (text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
}

std::wstring UniqueName(const wchar_t* stem)
{
    // The counter separates names within a process, the process ID those of programs running
    // together.
    static LONG counter = 0;
    return std::wstring(L"trayparse_") + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
}

std::wstring ReadUtf16(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    DWORD size = GetFileSize(file, nullptr);
    std::wstring text(size / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    if (size > 0) {
        ReadFile(file, &text[0], size, &read, nullptr);
    }
    CloseHandle(file);
    // After a failed read this leaves an empty string instead of NULs.
    text.resize(read / sizeof(wchar_t));
    return text;
}

} // namespace trayparse
