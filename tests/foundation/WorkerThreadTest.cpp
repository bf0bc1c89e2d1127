// CWorkerThread's sleeps: they end at a stop request (made before or during
// the sleep) or after their time, and a new start clears the old request;
// a thread whose work throws ends with the failure code, the process lives.
#include "WorkerThread.h"

#include "ProcessWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>

namespace {

struct Sleeper {
    CWorkerThread* worker;
    DWORD ms;
    std::atomic<bool> begun{false};
    std::atomic<int> stopped{-1};
    std::atomic<ULONGLONG> took{0};
};

// Milliseconds by the performance counter: the tick count moves in steps of
// 10 to 16 ms, so a sleep of its whole time could read as a step short.
ULONGLONG NowMs()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<ULONGLONG>(count.QuadPart * 1000 / frequency.QuadPart);
}

DWORD SleepOnce(void* context)
{
    Sleeper* sleeper = static_cast<Sleeper*>(context);
    const ULONGLONG start = NowMs();
    sleeper->begun = true;
    sleeper->stopped = sleeper->worker->WaitForStop(sleeper->ms) ? 1 : 0;
    sleeper->took = NowMs() - start;
    return 0;
}

} // namespace

TEST(WorkerThread, SleepEndsAtAStopRequestOrAfterItsTime)
{
    CWorkerThread worker;
    struct Case {
        const char* label;
        DWORD sleep;
        int stopAfter; // ms after the start; -1: no stop request
        int stopped;
        ULONGLONG atLeast, below;
    } cases[] = {
        {"no request: the whole time", 300, -1, 0, 290, 3000},
        {"a request during the sleep", 60000, 150, 1, 100, 5000},
        {"a request before the sleep begins", 60000, 0, 1, 0, 5000},
        {"the next start cleared the request", 200, -1, 0, 190, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sleeper sleeper{&worker, c.sleep};
        ASSERT_TRUE(worker.Start(SleepOnce, &sleeper));
        if (c.stopAfter >= 0) {
            // The request comes stopAfter ms into the sleep: a loaded
            // machine may start the worker late.
            if (c.stopAfter > 0)
                ASSERT_TRUE(WaitUntil([&] { return sleeper.begun.load(); }, 10000));
            Sleep(static_cast<DWORD>(c.stopAfter));
            worker.RequestStop();
            EXPECT_TRUE(worker.StopRequested());
        } else {
            EXPECT_FALSE(worker.StopRequested());
        }
        ASSERT_TRUE(worker.Join(10000));
        EXPECT_EQ(sleeper.stopped.load(), c.stopped);
        EXPECT_GE(sleeper.took.load(), c.atLeast);
        EXPECT_LT(sleeper.took.load(), c.below);
    }
}

namespace {

DWORD ThrowsBadAlloc(void*) { throw std::bad_alloc(); }
DWORD ThrowsRuntimeError(void*) { throw std::runtime_error("the work failed"); }
DWORD ThrowsInt(void*) { throw 42; }
DWORD Returns7(void*) { return 7; }

} // namespace

TEST(WorkerThread, WorkThatThrowsEndsItsThreadWithTheFailureCode)
{
    const struct {
        const char* label;
        CWorkerThread::Main main;
        DWORD exitCode;
    } cases[] = {
        {"std::bad_alloc", ThrowsBadAlloc, CWorkerThread::kFailedExitCode},
        {"another std::exception", ThrowsRuntimeError, CWorkerThread::kFailedExitCode},
        {"not an exception class", ThrowsInt, CWorkerThread::kFailedExitCode},
        {"work that returns", Returns7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(c.main, nullptr));
        HANDLE thread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker.Handle(), GetCurrentProcess(), &thread, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        ASSERT_TRUE(worker.Join(10000));
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(c.exitCode, code);
        CloseHandle(thread);
    }
}
