// CExportLock: the exports of this library share the process-wide monitor
// state (the current caller's printer information, the driver key, the
// module slots, the registry redirection). The exports hold the lock shared
// (they do not wait for each other, as before); the genuine-cartridge check
// holds it alone, so it never runs while another export of the process
// runs, also when it runs on the worker of a one-shot status export whose
// host stopped waiting. Holds nest on a thread: an inner hold of a thread
// that already holds the lock takes nothing more.
#pragma once

#include <windows.h>

class CExportLock {
public:
    enum Mode { Shared, Alone };

    // Waits for the lock. For Alone, waits at most waitMs (INFINITE: no
    // limit); Held() tells whether it was had.
    explicit CExportLock(Mode mode, DWORD waitMs = INFINITE);
    ~CExportLock();
    CExportLock(const CExportLock&) = delete;
    CExportLock& operator=(const CExportLock&) = delete;

    bool Held() const { return m_held; }

private:
    int m_taken; // 0 nothing (inside an alone hold, or not had), 1 shared, 2 alone, 3 shared inside shared
    bool m_held;
};
