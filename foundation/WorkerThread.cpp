#include "WorkerThread.h"

#include <new>

namespace {

struct StartBlock {
    CWorkerThread::Main main;
    void* context;
    HMODULE module;
};

DWORD WINAPI Trampoline(void* parameter)
{
    StartBlock block = *static_cast<StartBlock*>(parameter);
    delete static_cast<StartBlock*>(parameter);
    const DWORD code = CWorkerThread::RunMain(block.main, block.context);
    if (block.module)
        FreeLibraryAndExitThread(block.module, code);
    return code;
}

} // namespace

CWorkerThread::CWorkerThread() : m_thread(nullptr), m_threadId(0), m_stop(false)
{
    InitializeSRWLock(&m_stopLock);
    InitializeConditionVariable(&m_stopChanged);
}

CWorkerThread::~CWorkerThread() { Release(); }

DWORD CWorkerThread::RunMain(Main main, void* context)
{
    try {
        return main(context);
    } catch (...) {
        return kFailedExitCode;
    }
}

bool CWorkerThread::Start(Main main, void* context)
{
    if (m_thread || !main)
        return false;
    AcquireSRWLockExclusive(&m_stopLock);
    m_stop = false;
    ReleaseSRWLockExclusive(&m_stopLock);
    StartBlock* block = new (std::nothrow) StartBlock{main, context, nullptr};
    if (!block)
        return false;
    // The thread's own reference on the code it runs.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(main), &block->module))
        block->module = nullptr;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Trampoline, block, 0, &id);
    if (!thread) {
        if (block->module)
            FreeLibrary(block->module);
        delete block;
        return false;
    }
    m_thread = thread;
    m_threadId = id;
    return true;
}

void CWorkerThread::RequestStop()
{
    AcquireSRWLockExclusive(&m_stopLock);
    m_stop = true;
    ReleaseSRWLockExclusive(&m_stopLock);
    WakeAllConditionVariable(&m_stopChanged);
}

bool CWorkerThread::StopRequested() const
{
    AcquireSRWLockShared(&m_stopLock);
    const bool stop = m_stop;
    ReleaseSRWLockShared(&m_stopLock);
    return stop;
}

bool CWorkerThread::WaitForStop(DWORD ms) const
{
    const ULONGLONG start = GetTickCount64();
    AcquireSRWLockExclusive(&m_stopLock);
    while (!m_stop) {
        DWORD left = INFINITE;
        if (ms != INFINITE) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            if (elapsed >= ms)
                break;
            left = static_cast<DWORD>(ms - elapsed);
        }
        // A time-out ends the sleep (the tick count is too coarse to be asked
        // whether the time is over); a wake by RequestStop or for nothing is
        // told apart by the flag and the time left.
        if (!SleepConditionVariableSRW(&m_stopChanged, &m_stopLock, left, 0) && GetLastError() == ERROR_TIMEOUT)
            break;
    }
    const bool stop = m_stop;
    ReleaseSRWLockExclusive(&m_stopLock);
    return stop;
}

bool CWorkerThread::IsCurrent() const { return m_thread && GetCurrentThreadId() == m_threadId; }

bool CWorkerThread::HasEnded() const { return !m_thread || WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }

bool CWorkerThread::WaitDeliveringSent(HANDLE thread, DWORD ms)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        const DWORD left = elapsed >= ms ? 0 : static_cast<DWORD>(ms - elapsed);
        // MWMO_INPUTAVAILABLE: a message sent before the wait began (already
        // seen by a queue check of this thread) wakes it too.
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &thread, left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0)
            return true;
        if (r != WAIT_OBJECT_0 + 1)
            return false; // time-out, or a handle that cannot be waited on
        // A sent message (the thread may be sending to a window of this
        // one): deliver it, or both would wait for each other.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool CWorkerThread::Join(DWORD ms)
{
    if (!m_thread)
        return true;
    if (IsCurrent())
        return false;
    if (!WaitDeliveringSent(m_thread, ms))
        return false;
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
    return true;
}

void CWorkerThread::Release()
{
    if (!m_thread)
        return;
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
}
