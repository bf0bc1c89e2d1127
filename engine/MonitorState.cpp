#include "MonitorState.h"

#include <atomic>

namespace {
// Written once by the status window's start-up, read by any status decoding
// thread: an atomic keeps the read well defined without a lock.
std::atomic<int> g_inkColorNum{4};
}

int GetInkColorNum()
{
    return g_inkColorNum.load(std::memory_order_relaxed);
}

void SetInkColorNum(int count)
{
    g_inkColorNum.store(count, std::memory_order_relaxed);
}
