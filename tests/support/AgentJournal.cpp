/*
 * Connects a test with the simulated agent through two text files, and turns the agent's journal
 * into records. WriteJobScript comes first, since it sets the environment variables that name both
 * files. Read parses the whole journal anew on each call, so a Clear between two actions limits
 * the next Read to the later one.
 */
#include "AgentJournal.h"

#include "TestFile.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

CAgentJournal::CAgentJournal(const wchar_t* tag)
{
    const std::wstring stem = CTestFile::TempFolder() + L"jov_test_" + tag + L"_" +
                              std::to_wstring(GetCurrentProcessId()) + L"_";
    m_script = stem + L"jobs.txt";
    m_journal = stem + L"journal.txt";
}

void CAgentJournal::WriteJobScript(const char* text)
{
    CTestFile::Write(m_script, text);
    // Lines left from an earlier script would otherwise be read as results of this one.
    Clear();
    SetEnvironmentVariableW(L"JOVSIM_JOBS_FILE", m_script.c_str());
    SetEnvironmentVariableW(L"JOVSIM_AGENT_JOURNAL", m_journal.c_str());
}

void CAgentJournal::Clear()
{
    DeleteFileW(m_journal.c_str());
}

std::vector<AgentJournalLine> CAgentJournal::Read(const char* op) const
{
    std::vector<AgentJournalLine> lines;
    std::istringstream in(CTestFile::Read(m_journal));
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        AgentJournalLine line;
        std::istringstream words(text);
        words >> line.op;
        std::string word;
        while (words >> word) {
            if (word.compare(0, 4, "job=") == 0) line.job = strtoul(word.c_str() + 4, nullptr, 10);
            else if (word.compare(0, 3, "id=") == 0) line.id = strtoul(word.c_str() + 3, nullptr, 10);
            else if (word.compare(0, 5, "size=") == 0) line.size = strtoul(word.c_str() + 5, nullptr, 10);
            else if (word.compare(0, 5, "data=") == 0) line.hex = word.substr(5);
            else if (word.compare(0, 5, "text=") == 0) {
                // The text may hold spaces, so it is cut from the whole line: "Open job=3 text=My
                // Printer" gives job 3 and "My Printer".
                line.text = text.substr(text.find("text=") + 5);
                break;
            }
        }
        if (!op || line.op == op)
            lines.push_back(line);
    }
    return lines;
}

std::string CAgentJournal::Hex(const void* data, size_t size)
{
    std::string out;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        // Two digits and the terminator. Bytes keep their memory order, so DwordHex(1) gives
        // "01000000".
        char h[4];
        snprintf(h, sizeof(h), "%02X", p[i]);
        out += h;
    }
    return out;
}
