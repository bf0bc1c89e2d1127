// CDriverSettingsLib: the printer driver's settings library ("qdset32.dll")
// bound for one printer, and the help file that the status window and the
// preferences open. The twelve entry points are bound, but this system
// opens no settings handle and creates no device context, so the object's
// life is loading, binding and unloading the library. The library is loaded
// from the driver's install folder by full path only.
#pragma once

#include "WideString.h"

#include <windows.h>

class CDriverSettingsLib {
public:
    typedef void*(__cdecl* OpenProc)(const wchar_t* printerName, const wchar_t* driverName);
    typedef int(__cdecl* DeleteDcProc)(void* settings, HDC dc);
    typedef int(__cdecl* CloseProc)(void* settings);

    // Names may be null. Loads and binds the library.
    CDriverSettingsLib(const wchar_t* driverName, const wchar_t* modelId, const wchar_t* printerName,
                       const wchar_t* portName);
    virtual ~CDriverSettingsLib();
    CDriverSettingsLib(const CDriverSettingsLib&) = delete;
    CDriverSettingsLib& operator=(const CDriverSettingsLib&) = delete;

    // Binds the twelve entry points in order: 1 all bound, 0 at the first
    // missing one (those before it stay bound).
    int Load();
    // 0 when QDDM_DeleteDC is not bound; 1 without settings handle or device
    // context; else the entry point's result. The device context becomes 0.
    int DeleteDC();
    // 0 when QDDM_Close is not bound; 1 without settings handle; else the
    // entry point's result, and the handle becomes 0.
    int Close();
    // The help file: the install folder followed by the data-file value that
    // the profile's language key "VifHelpFile" names, else the printer
    // driver's own help file; empty when none is found.
    CWideString GetHelpFileName(const wchar_t* profilePath);

    int IsLoaded() const { return m_loaded; }
    HMODULE GetModule() const { return m_module; }
    // Number of entry points bound (for tests).
    int GetBoundCount() const;

private:
    int m_loaded;
    HMODULE m_module;
    FARPROC m_pfnOpen;
    FARPROC m_pfnGetDriverInfo;
    FARPROC m_pfnGetCommandLevel;
    FARPROC m_pfnGetRange;
    FARPROC m_pfnGetData;
    FARPROC m_pfnSetData;
    FARPROC m_pfnCreateDc;
    FARPROC m_pfnResetDc;
    FARPROC m_pfnDeleteDc;
    FARPROC m_pfnGetDevMode;
    FARPROC m_pfnUpdateDevMode;
    FARPROC m_pfnClose;
    void* m_settings;
    HDC m_dc;
    CWideString m_driverName;
    CWideString m_modelId;
    CWideString m_printerName;
    CWideString m_portName;
};
