/*
 * Lets the user edit the monitoring preferences of one printer and hands the outcome to the tray
 * program. The registry and the model profile decide which of two dialogs is used; the chosen one
 * then gets the printer's data, loads its resource library and runs modally. Only an OK answer
 * leads on to the tray registration and start.
 */
#include "JovwatchSetting.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "JovEnvDlg2.h"
#include "TraceLog.h"
#include "TrayRegistration.h"

int JovwatchSetting(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                    const wchar_t* profilePath, const wchar_t* resourcePath)
{
    CTraceLog trace(L"JovwatchSetting");
    CJovEnvDlg plain(nullptr);
    CJovEnvDlg2 ordering(nullptr);

    // Models with the ordering service get the dialog with its switches.
    CDatReader reader;
    const CWideString keyPath = CWideString(kDriverKeyBase) + (driver ? driver : L"");
    const CWideString library = reader.GetPrivateRegString(printer ? printer : L"", keyPath, L"SMRT_NUVIRA");
    trace.Printf(L"Smart NUVIRA dll = %s\n", library.GetText());
    bool withOrdering = false;
    // A library named in the registry settles the choice by its file alone; the profile's
    // NuviraJpSiteNum counts only when no library is named.
    if (library.IsEmpty()) {
        wchar_t site[260] = L"";
        if (profilePath && profilePath[0] && modelId && modelId[0])
            GetPrivateProfileStringW(modelId, L"NuviraJpSiteNum", L"", site, 260, profilePath);
        withOrdering = site[0] != L'\0';
    } else {
        withOrdering = IsFileExist(library);
    }
    CJovEnvDlg& dialog = withOrdering ? static_cast<CJovEnvDlg&>(ordering) : plain;

    dialog.SetPrinterInfo(printer, driver, port, modelId, profilePath, resourcePath);
    dialog.LoadResourceDll();
    if (!dialog.IsResourceLoaded()) return -1;
    const INT_PTR answer = dialog.DoModal();
    if (answer == IDOK) {
        RegStartupEntry(dialog.IsTrayIconEnabled(), printer, driver, port, modelId);
        StartTrayIconExe(dialog.IsTrayIconEnabled(), printer, driver, port, modelId);
        return 0;
    }
    return answer == IDCANCEL ? 1 : -3;
}
