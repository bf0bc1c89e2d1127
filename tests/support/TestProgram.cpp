#include "TestProgram.h"

#include <windows.h>

#include <gtest/gtest.h>

int RunTestProgram(int argc, char** argv)
{
    // Under a loaded Wine a program now and then ends before any of its
    // code runs. The runner tells that apart from a failed test by this
    // mark, made before anything else: a run without it is started again,
    // and a run with it never is.
    wchar_t mark[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"JOV_TEST_STARTED_MARK", mark, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) {
        HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
