/*
 * Loads the simulated library, looks up its control functions by name and holds the module until
 * the destructor, so its state lasts across the controls a test creates.
 */
#include "SimSAgent.h"

#include "SimFixture.h"

#include <vector>

namespace {

template <class T>
T Proc(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

// The members are initialised in the order the class declares them: the path, the module loaded
// from it, then the functions looked up in that module.
CSimSAgent::CSimSAgent(const wchar_t* fileName)
    : m_path(CSimFixture::BinFile(fileName)), m_module(LoadLibraryW(m_path.c_str())),
      m_reset(Proc<JovSimSAgentResetProc>(m_module, "JovSimSAgentReset")),
      m_force(Proc<JovSimSAgentForceProc>(m_module, "JovSimSAgentForce")),
      m_setState(Proc<JovSimSAgentSetStateProc>(m_module, "JovSimSAgentSetState")),
      m_setRunningState(Proc<JovSimSAgentSetRunningStateProc>(m_module, "JovSimSAgentSetRunningState")),
      m_setDelay(Proc<JovSimSAgentSetDelayProc>(m_module, "JovSimSAgentSetDelay")),
      m_journal(Proc<JovSimSAgentJournalProc>(m_module, "JovSimSAgentJournal")),
      m_maxConcurrent(Proc<JovSimSAgentMaxConcurrentProc>(m_module, "JovSimSAgentMaxConcurrent")),
      m_lastThread(Proc<JovSimSAgentLastThreadProc>(m_module, "JovSimSAgentLastThread"))
{
    if (IsLoaded()) m_reset();
}

CSimSAgent::~CSimSAgent()
{
    if (m_module) FreeLibrary(m_module);
}

std::string CSimSAgent::Journal() const
{
    // The first call only asks for the length, which leaves out the closing NUL; the buffer is
    // therefore one char longer.
    int length = m_journal(nullptr, 0);
    std::vector<char> text(length + 1);
    m_journal(text.data(), length + 1);
    return std::string(text.data(), length);
}
