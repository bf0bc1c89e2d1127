// The simulated printer's files for a test: printer descriptions and the
// journal of the calls it served, in a fresh temporary folder of this
// process, named to the simulated printer through its environment
// variables (cleared again, and the files deleted, by the destructor).
#pragma once

#include <string>
#include <vector>

class CSimPrinterFiles {
public:
    // Names a fresh, empty journal; with a description, Describe(description).
    explicit CSimPrinterFiles(const char* description = nullptr);
    explicit CSimPrinterFiles(const std::string& description) : CSimPrinterFiles(description.c_str()) {}
    virtual ~CSimPrinterFiles();
    CSimPrinterFiles(const CSimPrinterFiles&) = delete;
    CSimPrinterFiles& operator=(const CSimPrinterFiles&) = delete;

    // Writes the description to a new file and names it.
    void Describe(const std::string& description);

    std::string Journal() const;
    void ClearJournal();
    // Journal lines of an entry point; with a name only those for it; with
    // sizeQueries only first calls of the two-call rule (no buffer).
    int Count(const char* entry, const char* name = nullptr, bool sizeQueries = false) const;
    // Journal lines of an entry point that passed a buffer.
    int CountReads(const char* entry) const;

private:
    int CountLines(const char* entry, const char* name, const char* part) const;

    std::wstring m_folder;
    std::wstring m_journalFile;
    std::vector<std::wstring> m_descriptions;
};
