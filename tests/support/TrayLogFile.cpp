/*
 * Finds the tray log, creating its folders on the way, and picks out one process's lines by their
 * prefix.
 */
#include "TrayLogFile.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "TestFile.h"

std::wstring TrayLogPath()
{
    wchar_t folder[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    const std::wstring kavri = std::wstring(folder) + L"\\KAVRI";
    // CreateDirectoryW makes one level at a time, so the parent comes first; folders already there
    // are fine.
    CreateDirectoryW(kavri.c_str(), nullptr);
    CreateDirectoryW((kavri + L"\\JOV3").c_str(), nullptr);
    return kavri + L"\\JOV3\\Z_K40IC.LOG";
}

std::vector<std::string> TrayLogLines(DWORD processId)
{
    const std::string text = CTestFile::Read(TrayLogPath());
    char prefix[16];
    // Process id 420 gives "01A4;". The ";" keeps id 1234 from matching a line of 12345.
    _snprintf(prefix, sizeof prefix, "%04X;", static_cast<unsigned>(processId));
    prefix[sizeof prefix - 1] = '\0';
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, strlen(prefix), prefix) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
