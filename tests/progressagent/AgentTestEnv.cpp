/*
 * Supplies the two-job script of the simulated agent and the one journal object through which
 * tests clear and read the recorded calls. The script is written once per process, by the first
 * PrepareAgentFiles or ClearJournal. ReadJournal and JournalOf do not write it, so one of those
 * two has to run first.
 */
#include "AgentTestEnv.h"

const char kTestJobScript[] =
    "# two jobs on the simulated printer\n"
    "printer = JOV Sim Printer\n"
    "job 41\n"
    "  id = 7\n"
    "  document = Quarterly report.pdf\n"
    "  paperids = 1 2 0x103\n"
    "  papersource = Rear tray\n"
    "  mediatype = Plain paper\n"
    "  papersize = A4\n"
    "  status = 0x4\n"
    "  sheets = 2 5\n"
    "  progress = 0 100\n"
    "  value104 = 9\n"
    "  wait = 0x2008\n"
    "  hostinfo = 3 0x21 0x41 0x42 0x43\n"
    "  inkset = 2 0x11 0x22\n"
    "  steps = 2\n"
    "job 42\n"
    "  document = Second\n"
    "  steps = 1\n";

namespace {
// Built on the first call, so it does not depend on the order in which globals are initialised.
CAgentJournal& Journal()
{
    static CAgentJournal journal(L"progressagent");
    return journal;
}
bool g_prepared = false;
} // namespace

void PrepareAgentFiles()
{
    if (g_prepared)
        return;
    g_prepared = true;
    Journal().WriteJobScript(kTestJobScript);
}

void ClearJournal()
{
    PrepareAgentFiles();
    Journal().Clear();
}

std::vector<AgentJournalLine> ReadJournal()
{
    return Journal().Read();
}

std::vector<AgentJournalLine> JournalOf(const char* op)
{
    return Journal().Read(op);
}
