// The printer information of the engine's current caller: names, the model
// profile and libraries of its driver, and its monitored-printer key.
#pragma once

#include "WideString.h"

#include <windows.h>

// Operations of other parts of the system that CBaseInfo calls: by default
// the driver's registry redirection (QDRGIORegistry) and, until the
// monitored-printer entries are linked in, a finder that finds no entry.
// Tests replace them to watch the calls.
struct BaseInfoServices {
    // Switches the driver's registry redirection on: 1 on, 0 not used, -1 failed.
    int (*RedirectInitialize)(int kind, const wchar_t* name);
    // Switches it off again.
    void (*RedirectTerminate)();
    // Finds or creates the printer's monitored-printer entry: 0 and its key
    // path below HKEY_CURRENT_USER, else non-zero.
    int (*GetOrCreateTargetPrnKey)(const wchar_t* printer, const wchar_t* port, const wchar_t* modelId, int* network,
                                   wchar_t* keyPath, int keyPathSize, int* created);
};
// Replaces the services (null: back to the defaults).
void SetBaseInfoServices(const BaseInfoServices* services);
const BaseInfoServices& GetBaseInfoServices();

class CBaseInfo {
public:
    CBaseInfo();
    virtual ~CBaseInfo();
    CBaseInfo(const CBaseInfo&) = delete;
    CBaseInfo& operator=(const CBaseInfo&) = delete;

    // Stores a new printer's information; the result is IsEnablePrnInfo:
    // -1 invalid, 0 names valid, 1 names and resource library path valid.
    // Everything learnt for the previous printer is cleared when the new
    // names are stored, so a partial failure never mixes two printers.
    int SetPrinterInformation(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                              const wchar_t* modelId, const wchar_t* profile, const wchar_t* resource,
                              int* created);

    int IsEnablePrnInfo() const { return m_isEnablePrnInfo; }

    const CWideString& GetPrinterName() const { return m_printerName; }
    const CWideString& GetDriverName() const { return m_driverName; }
    const CWideString& GetPortName() const { return m_portName; }
    const CWideString& GetModelID() const { return m_modelId; }
    const CWideString& GetProfileName() const { return m_profileName; }
    const CWideString& GetResourceName() const { return m_resourceName; }
    const CWideString& GetBmpResName() const { return m_bmpResName; }
    const CWideString& GetCurrentUserKey() const { return m_currentUserKey; }
    const CWideString& GetInstallPath() const { return m_installPath; }
    const CWideString& GetJovDriverKey() const { return m_jovDriverKey; }
    const CWideString& GetUtilityDllName() const { return m_utilityDllName; }

    // Direct overwrites (the ink and JovSpec exports store their own
    // printer's values without the full call).
    void SetPrinterName(const wchar_t* name) { m_printerName = name ? name : L""; }
    void SetDriverName(const wchar_t* name) { m_driverName = name ? name : L""; }
    void SetPortName(const wchar_t* name) { m_portName = name ? name : L""; }
    void SetModelID(const wchar_t* name) { m_modelId = name ? name : L""; }
    void SetProfileName(const wchar_t* name) { m_profileName = name ? name : L""; }
    void SetResourceName(const wchar_t* name) { m_resourceName = name ? name : L""; }
    void SetUtilityDllName(const wchar_t* path) { m_utilityDllName = path ? path : L""; }

    // The stored names, paths and validity without the printer map handle:
    // work that must leave the caller's information as it found it saves
    // them first and puts them back afterwards.
    struct Values {
        CWideString printerName, driverName, portName, modelId, profileName, resourceName, bmpResName,
            currentUserKey, installPath, jovDriverKey, utilityDllName;
        int isEnablePrnInfo = -1;
    };
    Values SaveValues() const;
    void RestoreValues(const Values& values);

    HANDLE GetPrinterMapHandle() const { return m_printerMap; }
    // Takes over a shared-printer-map handle (the previous one is closed).
    void SetPrinterMapHandle(HANDLE map);

private:
    void ClearPrinterValues();

    CWideString m_printerName;
    CWideString m_driverName;
    CWideString m_portName;
    CWideString m_modelId;
    CWideString m_profileName;
    CWideString m_resourceName;
    CWideString m_bmpResName;
    CWideString m_currentUserKey;
    CWideString m_installPath;
    CWideString m_jovDriverKey;
    CWideString m_utilityDllName;
    HANDLE m_printerMap;
    int m_isEnablePrnInfo;
};
