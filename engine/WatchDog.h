// Watchdog: calls an emergency procedure (on its own thread) when a whole
// period passes without a kick. The period's clock is a manual-reset event
// named "WatchDogPeriodEvent_" + printer name ('\' replaced by '/'); a kick
// signals it, so the current wait ends at once and a new period starts.
// Another process may signal the same event: the wait then ends without a
// kick and the procedure is called.
//
// What the thread uses lives in a block shared by the object and the
// thread, so that a procedure that does not return in time cannot make
// Shutdown hang: the thread is then left to end on its own with its block.
#pragma once

#include "WideString.h"
#include "WorkerThread.h"

#include <windows.h>

#include <atomic>

class CWatchDog {
public:
    typedef void (*EmergencyProc)();

    CWatchDog();
    virtual ~CWatchDog();
    CWatchDog(const CWatchDog&) = delete;
    CWatchDog& operator=(const CWatchDog&) = delete;

    // A value above 0 replaces the period (from the next wait on).
    void SetPeriodSecond(int seconds);
    // Kick counter 0 / + 1; both signal the event when there is one.
    void ResetCounter();
    void IncrementCounter();
    // Starts watching when no thread exists (else nothing changes).
    void Wakeup(const wchar_t* name, EmergencyProc procedure);
    // Stops watching; afterwards the object is as constructed.
    void Shutdown();

    // "WatchDogPeriodEvent_" + name with every '\' replaced by '/'.
    static CWideString MakeEventName(const wchar_t* name);

    int IsRunning() const;
    int HasThread() const { return m_worker.IsHeld() ? 1 : 0; }
    int HasEvent() const;
    int GetPeriodSecond() const;
    int GetKickCounter() const;

private:
    struct Watch;
    static DWORD ThreadProc(void* parameter);
    static void WatchDogMain(Watch* watch);
    static void Release(Watch* watch);

    Watch* m_watch;
    CWorkerThread m_worker; // its event is not used: the watch's own event is the clock
};
