// CSrwHold: a slim reader/writer lock held, shared or alone, for the life
// of a scope, so that no way out of the scope leaves it held.
#pragma once

#include <windows.h>

class CSrwHold {
public:
    enum Mode { Shared, Alone };
    CSrwHold(SRWLOCK& lock, Mode mode) : m_lock(lock), m_mode(mode)
    {
        if (m_mode == Shared)
            AcquireSRWLockShared(&m_lock);
        else
            AcquireSRWLockExclusive(&m_lock);
    }
    ~CSrwHold()
    {
        if (m_mode == Shared)
            ReleaseSRWLockShared(&m_lock);
        else
            ReleaseSRWLockExclusive(&m_lock);
    }
    CSrwHold(const CSrwHold&) = delete;
    CSrwHold& operator=(const CSrwHold&) = delete;

private:
    SRWLOCK& m_lock;
    Mode m_mode;
};
