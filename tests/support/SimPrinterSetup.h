// The simulated printer's files of a test, and the engine's binder pointed
// at a communication library beside the test program (the simulated printer
// by default) for as long as the set-up lives. Header only: it binds through
// the engine, which each test program links in the family it tests.
#pragma once

#include "SimFixture.h"
#include "SimPrinterFiles.h"
#include "ZxApiBase.h"

#include <windows.h>

#include <string>

class CSimPrinterSetup : public CSimPrinterFiles {
public:
    explicit CSimPrinterSetup(const char* description, const wchar_t* library = L"zxapi.dll")
        : CSimPrinterFiles(description ? description : "")
    {
        UseLibrary(library);
    }
    ~CSimPrinterSetup() override { CZxApiBase::SetLibraryPathOverride(nullptr); }

    std::wstring LibraryPath() const { return m_library; }
    // Binds another library file beside the test program from now on.
    void UseLibrary(const wchar_t* name)
    {
        m_library = CSimFixture::BinFile(name);
        CZxApiBase::SetLibraryPathOverride(m_library.c_str());
    }
    bool IsLibraryLoaded() const { return GetModuleHandleW(m_library.c_str()) != nullptr; }

private:
    std::wstring m_library;
};
