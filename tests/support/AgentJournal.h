// The simulated progress agent's files for one test program: the job script
// it reads anew at every open and the journal of the calls it served, both
// in the temporary folder under names of this process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One journal line: the entry point and its fields.
struct AgentJournalLine {
    std::string op;
    unsigned long job = 0, id = 0, size = 0;
    std::string hex;  // bytes received, in hex
    std::string text; // the printer of Load and Open (rest of the line)
};

class CAgentJournal {
public:
    // Files "jov_test_<tag>_<process id>_jobs.txt" and "..._journal.txt".
    explicit CAgentJournal(const wchar_t* tag);

    // Writes the job script, points JOVSIM_JOBS_FILE and JOVSIM_AGENT_JOURNAL
    // at the two files and empties the journal.
    void WriteJobScript(const char* text);
    void Clear();
    // The journal's lines, or those of one entry point.
    std::vector<AgentJournalLine> Read(const char* op = nullptr) const;

    // Bytes in upper-case hex, as the journal writes them.
    static std::string Hex(const void* data, size_t size);
    static std::string DwordHex(DWORD value) { return Hex(&value, sizeof(value)); }

private:
    std::wstring m_script;
    std::wstring m_journal;
};
