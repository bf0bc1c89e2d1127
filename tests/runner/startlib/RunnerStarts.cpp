// runner_starts.dll: the runner fixture's start count, kept by a DLL that
// the fixture imports, so that a start is counted as soon as the loader
// runs any code of the program's, and so that a start can fail in the
// loader itself: its entry point refuses the process attach, as a DLL
// whose start-up fails does.
//   JOV_RUNNER_FIXTURE_STARTS  a file that gets one byte at each start
//   JOV_RUNNER_FIXTURE         on the first start:
//     "loader-failure"  the process attach is refused
//     "mark-elsewhere"  the start mark the runner asked for is moved into a
//                       folder that does not exist, so that the program
//                       cannot make it
#include <windows.h>

#include <string>

namespace {

bool g_first = false;

std::wstring Value(const wchar_t* name)
{
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
    return length > 0 && length < ARRAYSIZE(buffer) ? std::wstring(buffer, length) : std::wstring();
}

// Adds this start to the count; true for the first.
bool CountStart()
{
    const std::wstring path = Value(L"JOV_RUNNER_FIXTURE_STARTS");
    if (path.empty())
        return false;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    const bool first = GetFileSizeEx(file, &size) && size.QuadPart == 0;
    DWORD written = 0;
    WriteFile(file, "s", 1, &written, nullptr);
    CloseHandle(file);
    return first;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    g_first = CountStart();
    if (!g_first)
        return TRUE;
    const std::wstring mode = Value(L"JOV_RUNNER_FIXTURE");
    if (mode == L"loader-failure")
        return FALSE;
    if (mode == L"mark-elsewhere") {
        const std::wstring mark = Value(L"JOV_TEST_STARTED_MARK");
        if (!mark.empty())
            SetEnvironmentVariableW(L"JOV_TEST_STARTED_MARK", (mark + L".missing\\started").c_str());
    }
    return TRUE;
}

__declspec(dllexport) BOOL RunnerFirstStart()
{
    return g_first ? TRUE : FALSE;
}

} // extern "C"
