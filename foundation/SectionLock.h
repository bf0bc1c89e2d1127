// A critical section that may fail to initialise: an object whose
// initialisation failed lets Enter and Leave do nothing, so its users run
// unlocked instead of crashing. Re-entrant for the owning thread.
#pragma once

#include <windows.h>

class CSectionLock {
public:
    CSectionLock();
    virtual ~CSectionLock();
    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

    // Returns the initialised flag.
    int Initialize();
    void Enter();
    void Leave();
    void Delete();

    bool IsInitialized() const { return m_initialized != 0; }
    // Whether the object was last entered (not a lock of its own).
    bool IsHeld() const { return m_held != 0; }

private:
    CRITICAL_SECTION m_section;
    int m_initialized;
    volatile LONG m_held;
};
