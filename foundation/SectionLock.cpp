/*
 * Wraps a critical section behind a flag that every operation tests first. Initialize comes before
 * the first Enter, and Delete only once no thread is inside.
 */
#include "SectionLock.h"

CSectionLock::CSectionLock() : m_section(), m_initialized(0), m_held(0)
{
}

CSectionLock::~CSectionLock()
{
    Delete();
}

int CSectionLock::Initialize()
{
    // Initialising a live section again would corrupt it.
    if (m_initialized)
        return m_initialized;
    // The spin-count form reports a shortage of memory instead of raising it.
    m_initialized = InitializeCriticalSectionAndSpinCount(&m_section, 0) ? 1 : 0;
    return m_initialized;
}

void CSectionLock::Enter()
{
    if (!m_initialized)
        return;
    m_held = 1;
    EnterCriticalSection(&m_section);
}

void CSectionLock::Leave()
{
    if (!m_initialized)
        return;
    LeaveCriticalSection(&m_section);
    m_held = 0;
}

void CSectionLock::Delete()
{
    if (m_initialized)
        DeleteCriticalSection(&m_section);
    // Makes a second Delete harmless and lets Initialize start afresh.
    m_initialized = 0;
    m_held = 0;
}
