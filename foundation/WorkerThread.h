// One life cycle for a worker thread: start, a stop request, a bounded join
// that lets messages sent to the joining thread through and never joins the
// thread itself, and the thread's handle closed exactly once.
//
// What the thread uses must live as long as the thread: an owner whose join
// runs out lets go of its share (Release) and leaves the rest to the thread,
// which frees its state when it ends. Each owner keeps its own limits and its
// own escalation steps (cancel a receive, close a channel) between joins.
//
// The thread holds a reference on the module of its main function for its
// whole life, so its code stays mapped even when a host unloads the library
// that started it.
#pragma once

#include <windows.h>

class CWorkerThread {
public:
    typedef DWORD (*Main)(void* context);

    // The exit code of a thread whose main function ended by an exception
    // instead of returning: the thread ends, the process lives on. It is the
    // system's ERROR_UNHANDLED_EXCEPTION (574), which mingw's headers lack.
    enum : DWORD { kFailedExitCode = 574 };
    // main(context) for a thread entry point: its result, or kFailedExitCode
    // when it throws. Every thread of the product runs its work through it.
    static DWORD RunMain(Main main, void* context);

    CWorkerThread();
    // Lets go of a thread still running (its handle is closed; it runs on).
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts main(context) on a new thread. False when a thread is still
    // held (join or release it first) or none could be made. The stop
    // request of the previous thread is cleared.
    bool Start(Main main, void* context);
    // WaitForStop on the thread returns at once, now and until Start.
    void RequestStop();
    bool StopRequested() const;
    // For the thread's sleeps: waits ms or until a stop is requested; true
    // when stopping.
    bool WaitForStop(DWORD ms) const;

    // Waits at most ms for the thread to end, delivering messages sent to
    // the calling thread meanwhile. True when no thread is held any more
    // (the handle is then closed). On the thread itself: false at once.
    bool Join(DWORD ms);
    // Closes the handle without waiting; the thread runs on alone.
    void Release();

    bool IsHeld() const { return m_thread != nullptr; }
    // Called on the held thread itself.
    bool IsCurrent() const;
    // The held thread has ended (true also when none is held).
    bool HasEnded() const;
    HANDLE Handle() const { return m_thread; }
    DWORD Id() const { return m_threadId; }

    // The bounded wait of Join on any thread handle: true when it ended.
    static bool WaitDeliveringSent(HANDLE thread, DWORD ms);

private:
    HANDLE m_thread;
    DWORD m_threadId;
    // The stop request: a flag under a lock with a condition variable, not
    // an event: under Wine a timed wait on an event is a server request each
    // time, and the workers sleep a second at a time for as long as a status
    // window is open.
    mutable SRWLOCK m_stopLock;
    mutable CONDITION_VARIABLE m_stopChanged;
    bool m_stop;
};
