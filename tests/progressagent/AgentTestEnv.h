// Shared set-up of the progress-agent tests: the agent's job script and
// journal, and a client whose print-server job check is fixed by the test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "AgentJournal.h"
#include "AgentServerProcess.h"
#include "ProgressAgent.h"

// The job script every test uses (two jobs on "JOV Sim Printer").
extern const char kTestJobScript[];

// Writes the script and points the agent at it and at a journal of this
// test program (once per process).
void PrepareAgentFiles();
void ClearJournal();
std::vector<AgentJournalLine> ReadJournal();
std::vector<AgentJournalLine> JournalOf(const char* op);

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
