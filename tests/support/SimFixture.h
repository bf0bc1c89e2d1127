// Where tests find the simulated driver installation (made by the ctest
// fixture "simdriver", see simulated/install/SimInstall.h for the names).
#pragma once

#include <string>

#include "SimInstall.h"

class CSimFixture {
public:
    // The folder of the running test program (the build's bin folder).
    static std::wstring BinFolder();
    // A file beside the test program.
    static std::wstring BinFile(const wchar_t* name);
    // A test build of an engine library (the folder testlib beside bin,
    // which no installation copies).
    static std::wstring TestLibFile(const wchar_t* name);
    // The folder that holds the installed drivers' files (the folder of the
    // drivers' data files, "...\spool\drivers\x64\3"); empty when the
    // first simulated driver is not installed.
    static std::wstring DriverFilesFolder();
    // Full paths of the first (index 1) or second (index 2) driver's files.
    static std::wstring DataFilePath(int driver);
    static std::wstring DatFilePath(int driver);
    static std::wstring InstallFolder(int driver);
    static std::wstring ProfilePath(int driver);
    // True when the first driver's printers are installed.
    static bool IsInstalled();
};
