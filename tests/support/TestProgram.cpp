#include "TestProgram.h"

#include "ChildTest.h"

#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int RunTestProgram(int argc, char** argv)
{
    // Under a loaded Wine a program now and then ends before any of its
    // code runs. The runner tells that apart from a failed test by this
    // mark, made before anything else: a run without it (that wrote not a
    // word either) is started again, and a run with it never is. A mark
    // that was asked for and cannot be made ends the program with an error
    // of its own, so that its failure is neither hidden nor started again.
    // The mark is this process's own: the programs it starts (child tests)
    // do not get the variable.
    const std::wstring mark = ChildTestValue(L"JOV_TEST_STARTED_MARK");
    if (!mark.empty()) {
        SetEnvironmentVariableW(L"JOV_TEST_STARTED_MARK", nullptr);
        HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            std::fprintf(stderr, "test program: the start mark \"%ls\" cannot be made (error %lu)\n", mark.c_str(),
                         static_cast<unsigned long>(error));
            return 2;
        }
        CloseHandle(file);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
