// What the simulated progress-meter agent offers tests besides the agent's
// own entries: its call journal (every SetJobInfo, and the other calls that
// reach it). The library exports these by name; the server program writes
// the same calls to the journal file named by JOVSIM_AGENT_JOURNAL.
#pragma once

#include <windows.h>

struct JovSimAgentCall {
    wchar_t op[24];     // "SetJobInfo", "GetJobInfo", "Open", ...
    DWORD job;
    DWORD id;           // job-information id, or the level of "Open"
    DWORD size;         // bytes the agent received (or was asked for)
    BYTE data[140];     // the first bytes received
};

typedef int(WINAPI* JovSimAgentJournalCountFn)();
typedef BOOL(WINAPI* JovSimAgentJournalEntryFn)(int index, JovSimAgentCall* out);
typedef void(WINAPI* JovSimAgentJournalClearFn)();
