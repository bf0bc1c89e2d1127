// Shared set-up of the progress-agent tests: a job script and a journal
// file unique to this test program, the agent's server as a child process,
// and a client whose print-server job check is fixed by the test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ProgressAgent.h"

struct JournalLine {
    std::string op;
    unsigned long job = 0, id = 0, size = 0;
    std::string hex;  // received bytes in hex
    std::string text; // printer of Load/Open
};

// The job script every test uses (two jobs on "JOV Sim Printer").
extern const char kTestJobScript[];

// Writes the script and points JOVSIM_JOBS_FILE / JOVSIM_AGENT_JOURNAL at
// files of this test program (once per process).
void PrepareAgentFiles();
void ClearJournal();
std::vector<JournalLine> ReadJournal();
std::vector<JournalLine> JournalOf(const char* op);
std::string Hex(const void* data, size_t size);

// The folder of the test program, with a trailing '\'.
std::wstring ProgramFolder();

// The agent's RPC server, started as a child process; killed by Kill or
// the destructor.
class CAgentServerProcess {
public:
    CAgentServerProcess(const std::wstring& service, bool pipeOnly);
    ~CAgentServerProcess();
    bool IsListening() const { return m_listening; }
    void Kill();

private:
    PROCESS_INFORMATION m_process = {};
    bool m_listening = false;
};

// A client whose "is the start job an EMF job despooled on the server"
// answer is set by the test.
class CTestProgressAgent : public CProgressAgent {
public:
    bool emfAnswer = true;
    int emfQueries = 0;

protected:
    bool IsServerEmfJob(const wchar_t*, DWORD) override
    {
        ++emfQueries;
        return emfAnswer;
    }
};
