// CLmwModule: one use of the driver's LMW module, the library that tells
// where the model's libraries are. The module file is named by the value
// "LMWModuleI" of the driver data file and lies in the install folder; it
// is loaded by full path only.
#pragma once

#include "WideString.h"

#include <windows.h>

// The record passed to LMWInitialize.
struct LmwInitRecord {
    const wchar_t* driverName;
    const wchar_t* dataFile;
    WORD flags;   // always 0xFFFF
};

typedef int(__cdecl* LmwInitializeProc)(int mode, const LmwInitRecord* record, HANDLE* lmwHandle);
typedef int(__cdecl* LmwUnInitializeProc)(HANDLE lmwHandle);
typedef int(__cdecl* LmwGetLibraryPathProc)(HANDLE lmwHandle, const wchar_t* section, const wchar_t* key,
                                            wchar_t* out, DWORD* size);

class CLmwModule {
public:
    CLmwModule(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* modelId);
    virtual ~CLmwModule();
    CLmwModule(const CLmwModule&) = delete;
    CLmwModule& operator=(const CLmwModule&) = delete;

    bool IsReady() const { return m_ready; }
    const CWideString& GetModulePath() const { return m_modulePath; }

protected:
    bool m_ready;
    HMODULE m_module;
    HANDLE m_lmwHandle;
    bool m_haveHandle;
    CWideString m_printerName;
    CWideString m_driverName;
    CWideString m_modelId;
    CWideString m_dataFile;
    CWideString m_modulePath;
    LmwInitializeProc m_pfnInitialize;
    LmwUnInitializeProc m_pfnUnInitialize;
    LmwGetLibraryPathProc m_pfnGetLibraryPath;
    FARPROC m_pfnGetInformation;   // bound, never called

private:
    void Load();
};
