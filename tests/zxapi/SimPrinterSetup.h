// Points the engine's binder at the simulated printer built beside the test
// program, with a printer description and a call journal of the test's own.
#pragma once

#include <windows.h>

#include <string>

class SimPrinterSetup {
public:
    // Writes the description to a fresh file, names it and a fresh journal
    // file for the simulator, and binds `library` (a file beside the exe).
    SimPrinterSetup(const char* description, const wchar_t* library = L"zxapi.dll");
    ~SimPrinterSetup();

    static std::wstring BinFile(const wchar_t* name);
    std::wstring LibraryPath() const { return m_library; }
    // Binds another library file from now on.
    void UseLibrary(const wchar_t* name);

    std::string Journal() const;
    // Journal lines of an entry point; with a name only those for it; with
    // sizeQueries only first calls of the two-call rule (no buffer).
    int Count(const char* entry, const char* name = nullptr, bool sizeQueries = false) const;
    bool IsLibraryLoaded() const { return GetModuleHandleW(m_library.c_str()) != nullptr; }

private:
    std::wstring m_folder;
    std::wstring m_printerFile;
    std::wstring m_journalFile;
    std::wstring m_library;
};
