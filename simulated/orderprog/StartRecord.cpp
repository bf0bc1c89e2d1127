/*
 * Leaves a trace of one program start as a set of files named after the record path. RecordStart
 * stores the command line, cuts the /FU path out of it, copies that file byte for byte and then
 * deletes it, so a caller that needs the parameters must read them first. The .done file is
 * created last because it tells a watcher that the other writes are over.
 */
#include "StartRecord.h"

#include <windows.h>

#include <vector>

namespace {

bool WriteAll(const std::wstring& path, const void* data, DWORD size)
{
    // CREATE_ALWAYS empties a file left by an earlier start, and share mode 0 keeps readers out
    // until the handle is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = size == 0 || WriteFile(file, data, size, &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

bool ReadAll(const std::wstring& path, std::vector<char>& data)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    // The limit is 16 << 20 = 16777216 bytes; a file of that size or more is refused before memory
    // is taken for it.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (16 << 20);
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = data.empty() || (ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &read, nullptr) &&
                              read == data.size());
    }
    CloseHandle(file);
    return ok;
}

// The quoted (or bare) word after "/FU".
std::wstring ParameterFile(const std::wstring& line)
{
    // The switch must be in upper case with a blank on each side; at + 5 steps over those five
    // characters.
    size_t at = line.find(L" /FU ");
    if (at == std::wstring::npos)
        return std::wstring();
    size_t start = line.find_first_not_of(L' ', at + 5);
    if (start == std::wstring::npos)
        return std::wstring();
    if (line[start] == L'"') {
        size_t close = line.find(L'"', start + 1);
        return close == std::wstring::npos ? std::wstring() : line.substr(start + 1, close - start - 1);
    }
    size_t end = line.find(L' ', start);
    return line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

} // namespace

int RecordStart(const std::wstring& record, const std::wstring& line)
{
    // A failure here returns before the parameter file is touched.
    if (!WriteAll(record, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t))))
        return 1;
    const std::wstring parameters = ParameterFile(line);
    std::vector<char> data;
    int result = 0;
    if (!parameters.empty() && ReadAll(parameters, data)) {
        if (!WriteAll(record + L".param", data.data(), static_cast<DWORD>(data.size())))
            result = 1;
        DeleteFileW(parameters.c_str());
    }
    HANDLE starts = CreateFileW((record + L".starts").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (starts != INVALID_HANDLE_VALUE) {
        const std::wstring entry = line + L"\n";
        DWORD written = 0;
        WriteFile(starts, entry.data(), static_cast<DWORD>(entry.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(starts);
    }
    WriteAll(record + L".done", "", 0);
    return result;
}
