// A test program for the test runner's checks (check-reruns): it fails on
// its first start only, in one of the ways a test program can end before or
// after its start mark. Linked with the support library's main.
//   JOV_RUNNER_FIXTURE         how its first start ends:
//     "print"    a line, then exit code 3, in a static constructor (before
//                main, so before the start mark)
//     "print-error"  the same with the line on standard error, where Wine
//                says why a program failed
//     "silent"   exit code 3 in a static constructor, without a word, as
//                when Wine gives up on a new process
//     "in-main"  exit code 3 in its test, after the start mark, without a word
//     anything else: no failure
//   JOV_RUNNER_FIXTURE_STARTS  a file that gets one byte at each start that
//                              reaches this program's code
#include "ChildTest.h"
#include "TestFile.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// Counts this start; true for the first.
bool FirstStart()
{
    const std::wstring path = ChildTestValue(L"JOV_RUNNER_FIXTURE_STARTS");
    if (path.empty())
        return false;
    const std::string starts = CTestFile::Read(path);
    CTestFile::Write(path, starts + "s");
    return starts.empty();
}

const std::wstring g_mode = ChildTestValue(L"JOV_RUNNER_FIXTURE");
const bool g_first = FirstStart();

struct EndBeforeMain {
    EndBeforeMain()
    {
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
