/*
 * Runs the genuine-cartridge check for one printer and copies its outcome into the caller's
 * record. ProcMain validates the arguments, finds driver, port and model, and stores them in the
 * shared common key and base information, which the warning dialogs read later. Only then are the
 * model's libraries loaded and the wait dialog run. The results are taken from the dialog object
 * after the libraries are released, so it is declared outside their scope.
 */
#include "CheckGenuineCartridge.h"

#include "DriverEnvironment.h"
#include "ExportResult.h"
#include "ModelModules.h"
#include "MonitorState.h"
#include "MonitoringHelpers.h"
#include "PrinterAccess.h"
#include "QDRGIORegistry.h"
#include "RedirectionScope.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "WexelWaitDlg.h"

#include <cstring>

namespace {

// Registry key names ignore case, so the lower-case "software" reaches the same key as the usual
// spelling.
const wchar_t kDriverKeyPrefix[] = L"software\\KAVRI\\JOV3\\Driver\\";

} // namespace

int CCheckGenuineCartridge::ProcMain(const wchar_t* printerName, int* out, GenuineCheckResult* buffer, DWORD* size,
                                     int showWindows)
{
    CTraceLog trace(L"CCheckGenuineCartridge::ProcMain");
    trace.Printf(L"lpFriendlyName = %s\n", printerName ? printerName : L"");
    if (!printerName || !printerName[0]) {
        trace.Printf(L"Error lpFriendlyName\n");
        return PR_ERR_ARGUMENT;
    }
    if (!size) {
        trace.Printf(L"Error lpDetailSize\n");
        return PR_ERR_EMPTY_NAME;
    }
    if (QDRGIORegistry::Initialize(QDRGIORegistry::ByPrinter, printerName) == -1)
        return PR_ERR_PRINTER_INFO;
    CRedirectionScope redirection;

    CWexelWaitDlg dialog(nullptr);
    // Also serves as a size query: a call with *size = 0 and null pointers gets the needed size
    // back with PR_ERR_RECORD_SMALL. The printer name must be valid even then, because it is
    // checked earlier.
    if (*size < sizeof(GenuineCheckResult) || !out || !buffer) {
        trace.Printf(L"Error DOLK_ERR_BUFFSIZE\n");
        *size = sizeof(GenuineCheckResult);
        return PR_ERR_RECORD_SMALL;
    }

    wchar_t driver[MAX_PATH] = {};
    wchar_t port[MAX_PATH] = {};
    // On failure the driver buffer tells how far the lookup came: a name already filled in gives
    // PR_ERR_LIBRARY_LOAD, an empty one PR_ERR_NO_DRIVER.
    if (!GetPrinterDriverAndPort(printerName, driver, MAX_PATH, port, MAX_PATH))
        return driver[0] ? PR_ERR_LIBRARY_LOAD : PR_ERR_NO_DRIVER;
    trace.Printf(L"Driver = %s, Port = %s\n", driver, port);
    // A reference to the shared key, so the assignment changes it for others too; the warning
    // dialog reads InstallPath under it to locate its help file.
    CWideString& commonKey = GetCommonKey();
    commonKey = kDriverKeyPrefix;
    commonKey += driver;

    CWideString modelId;
    if (!GetDriverModelID(printerName, driver, modelId))
        return PR_ERR_ENTRY_MISSING;
    trace.Printf(L"ModelID = %s\n", modelId.GetText());

    CMonitorState& state = GetMonitorState();
    CBaseInfo& info = state.GetBaseInfo();
    // Must come before the library names are read, since both are taken from the information set
    // here.
    info.SetPrinterInformation(printerName, driver, port, modelId, nullptr, nullptr, nullptr);
    if (info.GetResourceName().IsEmpty() || info.GetBmpResName().IsEmpty())
        return PR_ERR_NO_CHANNEL;

    // Negative values go to the caller unchanged; the others only mean that the check may
    // continue.
    const int model = CheckModelID(printerName, modelId);
    if (model < 0)
        return model;

    // Declared outside the block so that it survives the release of the libraries at the closing
    // brace.
    int result = 0;
    {
        CModelModules modules;
        if (!modules.LoadResource(info.GetResourceName()) || !modules.LoadBitmap(info.GetBmpResName())) {
            result = PR_ERR_NO_CHANNEL;
        } else {
            dialog.SetShowWindows(showWindows);
            dialog.DoModal(printerName);
            result = dialog.GetResultCode();
        }
    }
    if (result != 0) {
        trace.Printf(L"Error WexelDOLKcheck Result = %d\n", result);
        return result;
    }

    // The caller's array needs room for two values. Nothing is written to it or to the record
    // until the check has succeeded.
    out[0] = dialog.GetLogoErrorFound();
    out[1] = dialog.GetAnswer();
    buffer->count = 8;
    // Points into the record itself, so a bytewise copy of the record would still refer to the
    // entries of the original.
    buffer->firstEntry = buffer->entries;
    memcpy(buffer->entries, dialog.GetEntries(), sizeof(buffer->entries));
    for (int i = 0; i < 8; ++i) {
        const GenuineCheckEntry& e = buffer->entries[i];
        trace.Printf(L"Result idx : %d, m1 = %#x, m2 = %#x, LogoError = %s\n", i, e.m1, e.m2,
                     e.logoError == 1 ? L"Error" : L"Nomal");
    }
    return 0;
}
