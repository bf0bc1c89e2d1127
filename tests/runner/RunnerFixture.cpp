// A test program for the test runner's checks (check-reruns): it fails on
// its first start only (or at every start), in one of the ways a test
// program can end before or after its start mark. Linked with the support
// library's main; its starts are counted by the DLL it imports
// (startlib/RunnerStarts.cpp), which also holds the modes that end a start
// in the loader or move its start mark.
//   JOV_RUNNER_FIXTURE         how its first start ends:
//     "print"    a line, then exit code 3, in a static constructor (before
//                main, so before the start mark)
//     "print-error"  the same with the line on standard error, where Wine
//                says why a program failed
//     "silent"   exit code 3 in a static constructor, without a word, as
//                when Wine gives up on a new process
//     "silent-always"  the same at every start
//     "in-main"  exit code 3 in its test, after the start mark, without a word
//     "loader-failure", "mark-elsewhere"  see RunnerStarts.cpp
//     anything else: no failure
//   JOV_RUNNER_FIXTURE_STARTS  a file that gets one byte at each start that
//                              reaches the program's code
#include "ChildTest.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

extern "C" __declspec(dllimport) BOOL RunnerFirstStart();

namespace {

const std::wstring g_mode = ChildTestValue(L"JOV_RUNNER_FIXTURE");
const bool g_first = RunnerFirstStart() != FALSE;

struct EndBeforeMain {
    EndBeforeMain()
    {
        if (g_mode == L"silent-always")
            ExitProcess(3);
        if (!g_first)
            return;
        if (g_mode == L"print" || g_mode == L"print-error") {
            std::fputs("runner fixture: ending before main\n", g_mode == L"print" ? stdout : stderr);
            std::fflush(nullptr);
            ExitProcess(3);
        }
        if (g_mode == L"silent")
            ExitProcess(3);
    }
} g_endBeforeMain;

TEST(RunnerFixture, EndsInItsTestOnItsFirstStart)
{
    if (g_first && g_mode == L"in-main")
        ExitProcess(3);
}

} // namespace
