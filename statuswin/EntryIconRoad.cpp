/*
 * Puts the tray-icon question to the user and carries out the answer. The registry key is opened
 * and the mutex taken before the dialog appears, so when either fails the user is not asked.
 */
#include "EntryIconRoad.h"

#include "EntryIconDlg.h"
#include "RegistryKey.h"
#include "TraceLog.h"
#include "TrayRegistration.h"

int RunEntryIconDialog(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                       const wchar_t* printerKey)
{
    CTraceLog trace(L"RunEntryIconDialog");
    if (!printer || !printerKey || !*printerKey) return -1;
    // Write access is requested up front so that a Cancel can be stored later.
    CRegistryKey key(HKEY_CURRENT_USER, printerKey, 0, KEY_READ | KEY_WRITE);
    if (!key.IsOpen()) {
        trace.Printf(L"can't open the printer key (%s).\n", printerKey);
        return -1;
    }
    HANDLE mutex = nullptr;
    if (!CEntryIconDlg::CreateMutex(printer, &mutex)) {
        trace.Printf(L"Error CreateMutex(muiti execute error)\n");
        return -1;
    }

    int result = 0;
    int answer;
    {
        // The inner block destroys the dialog object before the answer is acted on.
        CEntryIconDlg dialog(nullptr);
        answer = dialog.DoModal();
    }
    if (answer == IDOK) {
        RegStartupEntry(1, printer, driver, port, modelId);
        StartTrayIconExe(1, printer, driver, port, modelId);
    } else if (answer == -1) {
        // Never asked: the user's setting stays as it is.
        trace.Printf(L"the entry dialog cannot be made\n");
        result = -1;
    } else {
        trace.Printf(L"EntryDlg ID = Cancel\n");
        key.SetDword(L"TrayIconEnable", 0);
    }
    // Held until the answer is carried out, so no other caller can ask again while it is being
    // stored.
    CEntryIconDlg::ReleaseMutex(mutex);
    return result;
}
