/*
 * Runs the current executable again for one test and hands it a value through the environment,
 * which a child receives at its creation.
 */
#include "ChildTest.h"
#include "ProcessWatch.h"

DWORD RunChildTest(const wchar_t* switchName, const wchar_t* value, const std::wstring& test, DWORD timeoutMs)
{
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A result of MAX_PATH means the path was cut off.
    if (length == 0 || length >= MAX_PATH)
        return 1000;
    std::wstring command = L"\"" + std::wstring(self, length) + L"\" --gtest_filter=" + test + L" --gtest_brief=1";
    SetEnvironmentVariableW(switchName, value);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    BOOL started = StartTestProcess(nullptr, &command[0], FALSE, 0, &startup, &process);
    SetEnvironmentVariableW(switchName, nullptr);
    if (!started)
        return 1000;
    // Stays 1001 on a timeout; 1002 is only the ended child's own code and is not returned.
    DWORD code = 1001;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1002);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring ChildTestValue(const wchar_t* switchName)
{
    // The first call counts the terminator, the second does not: "abc" gives 4, then 3. A value
    // that grew in between yields an empty string.
    const DWORD size = GetEnvironmentVariableW(switchName, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(switchName, &value[0], size);
    value.resize(length < size ? length : 0);
    return value;
}
