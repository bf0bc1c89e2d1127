// Locates the driver's registry-redirect library: the driver directory and
// data file come from the spooler (by printer or driver name) or from a given
// data-file path; the data file's `QDRGIO01` value names the library below
// the driver directory, else "DRVREGIO.DLL" there.
//
// Only a full path is ever produced: when no driver directory is known the
// library counts as not found, so that nothing is loaded from the search path
// or the current folder.
#pragma once

#include <windows.h>
#include <string>

class CDrvRegPathW {
public:
    // Each fills the driver directory and data file; false when the printer or
    // driver is unknown.
    bool FromPrinter(const wchar_t* printer);
    bool FromDriver(const wchar_t* driver);
    bool FromDataFile(const wchar_t* dataFile);

    // The library's full path from the cached directory and data file; empty
    // when no full path can be formed.
    const std::wstring& BuildLibraryPath();

    const std::wstring& GetDriverDirectory() const { return m_driverDir; }
    const std::wstring& GetDataFile() const { return m_dataFile; }
    const std::wstring& GetLibraryPath() const { return m_libraryPath; }

private:
    void SetFromDriverFiles(const wchar_t* driverPath, const wchar_t* dataFile);

    std::wstring m_driverDir;
    std::wstring m_dataFile;
    std::wstring m_libraryPath;
};
