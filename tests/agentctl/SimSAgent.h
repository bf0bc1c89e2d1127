// The test's hold on the simulated agent-control library: loaded by full
// path from beside the test program, so that the engine's own load of the
// same path shares its state, journal and forced results.
#pragma once

#include <windows.h>

#include <string>

#include "SimSAgentApi.h"

class CSimSAgent {
public:
    // Loads the library (kLibrary or kLibraryNoUninstall) and resets it.
    explicit CSimSAgent(const wchar_t* fileName = JovSimSAgent::kLibrary);
    ~CSimSAgent();
    CSimSAgent(const CSimSAgent&) = delete;
    CSimSAgent& operator=(const CSimSAgent&) = delete;

    bool IsLoaded() const { return m_module != nullptr && m_reset != nullptr; }
    const std::wstring& Path() const { return m_path; }

    void Reset() { m_reset(); }
    void Force(JovSimSAgent::Entry entry, int result) { m_force(entry, 1, result); }
    void SetState(bool installed, bool running) { m_setState(installed, running); }
    void SetRunningState(int state) { m_setRunningState(state); }
    void SetDelay(unsigned ms) { m_setDelay(ms); }
    std::string Journal() const;
    int MaxConcurrent() const { return m_maxConcurrent(); }
    DWORD LastThread() const { return m_lastThread(); }

private:
    std::wstring m_path;
    HMODULE m_module;
    JovSimSAgentResetProc m_reset;
    JovSimSAgentForceProc m_force;
    JovSimSAgentSetStateProc m_setState;
    JovSimSAgentSetRunningStateProc m_setRunningState;
    JovSimSAgentSetDelayProc m_setDelay;
    JovSimSAgentJournalProc m_journal;
    JovSimSAgentMaxConcurrentProc m_maxConcurrent;
    JovSimSAgentLastThreadProc m_lastThread;
};
