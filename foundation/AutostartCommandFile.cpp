#include "AutostartCommandFile.h"

#include "SystemHelpers.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kCommandFilePrefix[] = L"Z_K";

// The path in its full, long form (short 8.3 parts of folders that exist
// spelled out), for comparing two spellings of one folder; empty on failure.
std::wstring LongFullPath(const wchar_t* path)
{
    DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::vector<wchar_t> full(size + 1);
    DWORD length = GetFullPathNameW(path, size + 1, full.data(), nullptr);
    if (length == 0 || length > size) return std::wstring();
    std::wstring result(full.data(), length);
    DWORD longSize = GetLongPathNameW(result.c_str(), nullptr, 0);
    if (longSize != 0) {
        std::vector<wchar_t> longer(longSize + 1);
        DWORD longLength = GetLongPathNameW(result.c_str(), longer.data(), longSize + 1);
        if (longLength != 0 && longLength <= longSize) result.assign(longer.data(), longLength);
    }
    while (result.size() > 3 && result.back() == L'\\') result.pop_back();
    return result;
}

// A folder's path with one backslash at its end, as the root of a drive
// has it (R:\ for drive R), so that a root and any other folder compare
// alike.
std::wstring FolderWithSlash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

} // namespace

bool IsAutostartCommandFile(const wchar_t* path)
{
    if (path == nullptr || !IsFullPath(path)) return false;
    const std::wstring full = LongFullPath(path);
    const size_t slash = full.find_last_of(L'\\');
    if (full.empty() || slash == std::wstring::npos) return false;
    const std::wstring name = full.substr(slash + 1);
    const size_t prefix = wcslen(kCommandFilePrefix);
    if (name.size() <= prefix ||
        CompareStringOrdinal(name.c_str(), static_cast<int>(prefix), kCommandFilePrefix, -1, TRUE) != CSTR_EQUAL)
        return false;
    wchar_t temp[MAX_PATH + 1] = L"";
    DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
    if (tempLength == 0 || tempLength > MAX_PATH) return false;
    const std::wstring tempFolder = LongFullPath(temp);
    const std::wstring folder = full.substr(0, slash + 1);
    return !tempFolder.empty() &&
           CompareStringOrdinal(folder.c_str(), -1, FolderWithSlash(tempFolder).c_str(), -1, TRUE) == CSTR_EQUAL;
}

CWideString CommandFileOfAutostartText(const wchar_t* text)
{
    if (text == nullptr) {
        return CWideString();
    }
    // A quoted program path comes first: a "/F" inside it is no switch.
    if (text[0] == L'"') {
        const wchar_t* end = wcschr(text + 1, L'"');
        if (end == nullptr) {
            return CWideString();
        }
        text = end + 1;
    }
    const wchar_t* option = wcsstr(text, L"/F");
    const wchar_t* open = option != nullptr ? wcschr(option, L'"') : nullptr;
    const wchar_t* close = open != nullptr ? wcschr(open + 1, L'"') : nullptr;
    if (close == nullptr || close == open + 1) {
        return CWideString();
    }
    CWideString path = CWideString(open + 1).HeadPart(static_cast<int>(close - open - 1));
    return IsAutostartCommandFile(path) ? path : CWideString();
}
