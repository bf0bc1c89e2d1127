// CExportLock: the exports of this library share the process-wide monitor
// state (the current caller's printer information, the driver key, the
// module slots, the registry redirection). The exports hold the lock shared
// (they do not wait for each other, as before); the genuine-cartridge check
// holds it alone, so it never runs while another export of the process
// runs, also when it runs on the worker of a one-shot status export. Such a
// worker's check is given up with its host's wait (its calls into the
// library answer at once from then on), so it ends and lets go of the lock
// within moments of its bound. Holds nest on a thread: an inner hold of a
// thread that already holds the lock takes nothing more.
//
// Every wait for the lock is bounded and delivers the messages sent to the
// waiting thread meanwhile, so a window of the waiting thread answers the
// other threads of its process.
#pragma once

#include <windows.h>

// What a one-shot worker needs to know of the export that waits for it: the
// waiting thread's own shared hold, which the worker's hold alone counts as
// its own (the waiting thread runs nothing else until the worker is done
// or it stops waiting).
struct CExportLockCaller {
    DWORD thread;
    bool holdsShared;
};

class CExportLock {
public:
    enum Mode { Shared, Alone };
    enum : DWORD {
        // A shared hold waits for a check alone at most this long (a
        // one-shot check lets go at its own bound of 60 s; a genuine-
        // cartridge export's check runs as long as its windows are open).
        SharedWaitMs = 65000,
    };

    // Waits for the lock at most waitMs; Held() tells whether it was had.
    explicit CExportLock(Mode mode, DWORD waitMs = SharedWaitMs);
    // A hold alone for a worker doing the work of the export waiting on
    // `caller`'s thread: that thread's shared hold does not keep it out.
    CExportLock(DWORD waitMs, const CExportLockCaller& caller);
    ~CExportLock();
    CExportLock(const CExportLock&) = delete;
    CExportLock& operator=(const CExportLock&) = delete;

    bool Held() const { return m_held; }

    // The calling thread, for a worker that it is about to wait for.
    static CExportLockCaller Caller();

private:
    void TakeAlone(DWORD waitMs, int ownShared);

    int m_taken; // 0 nothing (inside an alone hold, or not had), 1 shared, 2 alone, 3 shared inside shared
    bool m_held;
    DWORD m_thread;
};
