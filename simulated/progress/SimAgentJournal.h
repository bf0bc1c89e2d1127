// CSimAgentJournal: the simulated agent's record of the calls it received,
// kept in memory (for tests in the same process) and appended as lines to
// the file named by JOVSIM_AGENT_JOURNAL (for tests in another process).
#pragma once

#include <vector>

#include "SimAgentApi.h"

class CSimAgentJournal {
public:
    static void Add(const wchar_t* op, DWORD job, DWORD id, const void* data, DWORD size,
                    const wchar_t* text = nullptr);
    static int Count();
    static bool Entry(int index, JovSimAgentCall* out);
    static void Clear();
};
