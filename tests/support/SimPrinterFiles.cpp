/*
 * Gives a test its own temporary folder with printer descriptions and a journal, and announces
 * both through environment variables of this process. Describe switches to a new description, and
 * the count functions read the journal afresh and filter its lines. The variables are
 * process-wide, so a second object alive at the same time redirects both files.
 */
#include "SimPrinterFiles.h"

#include "SimInstall.h"
#include "TestFile.h"

#include <windows.h>

#include <sstream>

CSimPrinterFiles::CSimPrinterFiles(const char* description)
{
    // The process id keeps parallel test programs apart, and the serial keeps objects within one
    // program apart.
    static int serial = 0;
    m_folder = CTestFile::TempFolder() + L"jovtest_sim_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++serial);
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_journalFile = m_folder + L"\\journal.txt";
    ClearJournal();
    SetEnvironmentVariableW(JovSim::kJournalFileEnv, m_journalFile.c_str());
    if (description)
        Describe(description);
}

CSimPrinterFiles::~CSimPrinterFiles()
{
    SetEnvironmentVariableW(JovSim::kPrinterFileEnv, nullptr);
    SetEnvironmentVariableW(JovSim::kJournalFileEnv, nullptr);
    // RemoveDirectoryW removes just an empty folder, so the files must go first.
    for (const std::wstring& file : m_descriptions)
        DeleteFileW(file.c_str());
    DeleteFileW(m_journalFile.c_str());
    RemoveDirectoryW(m_folder.c_str());
}

void CSimPrinterFiles::Describe(const std::string& description)
{
    // A new file each time: the simulated printer reads it again even when
    // its size and write time match the last one.
    m_descriptions.push_back(m_folder + L"\\printers" + std::to_wstring(m_descriptions.size() + 1) + L".txt");
    CTestFile::Write(m_descriptions.back(), description);
    // Set after the write, so the variable does not name a file that is still missing.
    SetEnvironmentVariableW(JovSim::kPrinterFileEnv, m_descriptions.back().c_str());
}

std::string CSimPrinterFiles::Journal() const
{
    return CTestFile::Read(m_journalFile);
}

void CSimPrinterFiles::ClearJournal()
{
    DeleteFileW(m_journalFile.c_str());
}

int CSimPrinterFiles::Count(const char* entry, const char* name, bool sizeQueries) const
{
    // Without sizeQueries the part is null, and lines count whatever their buffer field says.
    return CountLines(entry, name, sizeQueries ? " buffer=0" : nullptr);
}

int CSimPrinterFiles::CountReads(const char* entry) const
{
    return CountLines(entry, nullptr, " buffer=1");
}

int CSimPrinterFiles::CountLines(const char* entry, const char* name, const char* part) const
{
    std::istringstream lines(Journal());
    std::string line;
    int count = 0;
    // The trailing space keeps an entry "Open" from matching a line that starts with "OpenX".
    const std::string head = std::string(entry) + " ";
    while (std::getline(lines, line)) {
        // An entry without fields is the whole line; the "\r" form is needed because getline
        // removes just the line feed.
        if (line.compare(0, head.size(), head) != 0 && line != entry && line != std::string(entry) + "\r")
            continue;
        // The closing quote makes the name match in full: "P1" does not count lines for "P10".
        if (name && line.find(std::string(" name=\"") + name + "\"") == std::string::npos)
            continue;
        if (part && line.find(part) == std::string::npos)
            continue;
        ++count;
    }
    return count;
}
