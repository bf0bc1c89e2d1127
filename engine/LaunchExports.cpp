// The launching exports of the engine: the doors through which the driver's
// programs, the tray program, the ordering program and the ink-monitor
// program open the status window, the preferences, the tray-icon entry
// dialog, the driver's document properties, the tray-program registration of
// a driver and the ordering and package pop-ups. Each runs on the caller's
// thread and returns when its window or its work ends.
//
// These exports reach the status window and the dialogs of statuswin/, which
// builds on the engine's static library: this unit is compiled only into the
// shipped engine libraries (and their test builds), never into the static
// library.
#include "BaseInfo.h"
#include "CallPackagePopUp.h"
#include "Detail.h"
#include "DocumentProperties.h"
#include "DriverEnvironment.h"
#include "EntryIconDlg.h"
#include "EntryIconRoad.h"
#include "ExportGuard.h"
#include "HostMemory.h"
#include "JovwatchSetting.h"
#include "LaunchExports.h"
#include "ModelModules.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "OrderBackEnds.h"
#include "QDRGIORegistry.h"
#include "RedirectionScope.h"
#include "RegistryKey.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TraceLog.h"
#include "TrayRegistration.h"
#include "WideString.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The printer's name is added to this prefix, so the mutex holds back a second properties window
// of the same printer but not one of another printer.
const wchar_t kDocumentPropertiesMutexPrefix[] = L"JOV3 CallDocumentProperties /DP_";
// Holds no printer or driver name: registrations for different printers and drivers wait for each
// other too.
const wchar_t kIconInstallMutex[] = L"JOV3 StartCallingIcon /I";
const UINT kTimerStringId = 1340;
// The largest job data packet a host hands to the status window.
const int kMaxJobData = 1024 * 1024;

// Turns a null text into an empty one, because wcspbrk and the std::wstring constructor must not
// be given null.
const wchar_t* Text(const wchar_t* text) { return text ? text : L""; }

// A printer name that goes between double quotes into a command file or a
// command line: a quote or a line break in it would change what the reader
// of that file takes from it.
bool IsSafePrinterName(const wchar_t* name) { return wcspbrk(Text(name), L"\"\r\n") == nullptr; }

// Kernel object names cannot hold "\" (a connected printer "\\server\queue"):
// it is written as "/".
std::wstring ObjectNamePart(const wchar_t* printer)
{
    // For example "\\server\queue" becomes "//server/queue"; in an object name a backslash would
    // be read as the end of a namespace prefix. A null name gives an empty part.
    std::wstring name = Text(printer);
    for (wchar_t& c : name)
        if (c == L'\\')
            c = L'/';
    return name;
}

// The autostart value of the printer (its name, the port when it has none)
// is missing or empty.
bool HasNoAutostartValue(const wchar_t* valueName)
{
    // A key that cannot be opened counts as "no value", so the entry dialog may still be offered.
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAutostartKeyPath, 0, KEY_QUERY_VALUE, &run) != ERROR_SUCCESS)
        return true;
    DWORD type = 0, bytes = 0;
    // Without a data buffer the call reports just the size of the value, which is enough for the
    // test below.
    const LONG result = RegQueryValueExW(run, valueName, nullptr, &type, nullptr, &bytes);
    RegCloseKey(run);
    // The size is in bytes and includes the terminator: an empty text takes 2 bytes, while one
    // character with its terminator takes 4, the least that counts as a value.
    return result != ERROR_SUCCESS || bytes < 2 * sizeof(wchar_t);
}

// Asks the status-window host program to offer the tray-icon entry dialog:
// when tray icons are enabled for the printer, it has no autostart value
// yet and no entry dialog of it is open, the host gets a command file with
// "/TD" and the printer.
void OfferEntryIconDialog(CTraceLog& trace, CBaseInfo& info)
{
    const CWideString& printer = info.GetPrinterName();
    // The path is also tested for being empty, since to the registry functions an empty subkey
    // means HKEY_CURRENT_USER itself.
    CRegistryKey key(HKEY_CURRENT_USER, info.GetCurrentUserKey(), 0, KEY_READ | KEY_WRITE);
    if (info.GetCurrentUserKey().IsEmpty() || !key.IsOpen() || key.GetDword(L"TrayIconEnable", 0) == 0)
        return;
    const wchar_t* valueName = printer.IsEmpty() ? info.GetPortName().GetText() : printer.GetText();
    if (!HasNoAutostartValue(valueName) || CEntryIconDlg::MultiEntryIconDlgCheck(printer) != 0)
        return;
    wchar_t program[MAX_PATH] = L"";
    if (!GetRunExePath(program, MAX_PATH, info.GetDriverName(), info.GetModelID(), printer) || !program[0])
        return;

    // A printer named "Office" gives the line /TD and then the line /P6 "Office": the length
    // stands before the quoted name. DoStartView has already refused names with a quote or a line
    // break, which would break this form.
    std::wstring text = L"/TD\n/P" + std::to_wstring(printer.GetLength()) + L" \"" + printer.GetText() + L"\"";
    CTempFile file;
    // The terminating null is written too. The "Office" text has 16 characters, so 17 * 2 = 34
    // bytes go into the file.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (!file.Write(text.c_str(), bytes))
        return;
    // Closed before the host starts, so that a handle still open here cannot get in the way of its
    // reading.
    file.Close();
    // The host reads the file back by the path on its command line: only a
    // full path names the file written here whatever its current folder is.
    if (!IsFullPath(file.GetName())) {
        // No host will be started for this file, so it is removed here.
        file.Delete();
        return;
    }
    // The quotes keep a path with spaces together as one argument.
    const std::wstring arguments = std::wstring(L"/FU \"") + file.GetName() + L"\"";
    trace.Printf(L"Entry icon param : %s\n", (std::wstring(L"\"") + program + L"\" " + arguments).c_str());
    // The file is deleted here when the start fails; after a successful start the host may still
    // have to read it.
    if (!ExecCommandLine(program, arguments.c_str())) {
        file.Delete();
        trace.Printf(L"Kick Error Entry icon dialog\n");
    }
}

} // namespace

int GetTimerNum()
{
    CTraceLog trace(L"GetTimerNum");
    wchar_t text[64] = L"";
    // Stays 0 when the string is missing, and wcstol also gives 0 for a text that does not begin
    // with a number; both end in the default below.
    int value = 0;
    if (LoadStringW(GetStringResourceModule(), kTimerStringId, text, 64) > 0)
        value = static_cast<int>(wcstol(text, nullptr, 10));
    // A text of "5" gives 5, while "1", "61" and an unreadable number all give 10.
    const int timer = (value >= 2 && value <= 60) ? value : 10;
    trace.Printf(L"nTimer = %d\n", timer);
    return timer;
}

extern "C" {

// Stores the printer's information in the monitor state with empty data file and resource names. A
// negative result of SetPrinterInformation is the failure case and becomes 1; anything else
// becomes 0.
static int DoReleaseRegistry(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                             const wchar_t* modelId)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrReleaseRegistry()");
        trace.Printf(L"PrinterName : %s, DriverName : %s, PortName : %s, ModelID : %s\n", printerName, driverName,
                     portName, modelId);
        const int stored = GetMonitorState().GetBaseInfo().SetPrinterInformation(printerName, driverName, portName,
                                                                                 modelId, L"", L"", nullptr);
        trace.Printf(L"SetPrinterInformation : Result : %d\n", stored);
        return stored < 0 ? 1 : 0;
    });
}

// Stores the printer's information and hands over to JovwatchSetting, whose result becomes the
// answer. An unusable name, an invalid Jov or a failed store gives 1 before that call is reached.
static int DoStartPreference(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                             const wchar_t* modelId, const wchar_t* datFileName, const wchar_t* resourceName)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrStartPreference()");
        trace.Printf(L"PrinterName : %s, DriverName : %s, PortName : %s, ModelID : %s, DatFileName : %s, "
                     L"ResourceName : %s\n",
                     printerName, driverName, portName, modelId, datFileName, resourceName);
        if (!IsSafePrinterName(printerName)) {
            trace.Printf(L"PrStartPreference : error : printer name not usable in a command file\n");
            return 1;
        }
        // Stored before the IsJovInvalid test, so the information is replaced even when that test
        // then ends the call; DoStartView makes the two steps in the other order.
        const int stored = GetMonitorState().GetBaseInfo().SetPrinterInformation(printerName, driverName, portName,
                                                                                 modelId, L"", L"", nullptr);
        trace.Printf(L"SetPrinterInformation : Result : %d\n", stored);
        if (IsJovInvalid(printerName)) {
            trace.Printf(L"func = PrStartPreference, Jov is Invalid.\n");
            return 1;
        }
        if (stored < 0)
            return 1;
        const int result = JovwatchSetting(printerName, driverName, portName, modelId, datFileName, resourceName);
        trace.Printf(L"Exit PrStartPreference()\n");
        return result;
    });
}

// Checks the printer, stores its information, loads the model's libraries, offers the tray icon
// and then runs the status window until it closes. The answer is 1 when a step before the window
// fails and 0 once the window has run.
static int DoStartView(int viewType, const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                       const wchar_t* modelId, const wchar_t* datFileName, const wchar_t* resourceName,
                       const void* jobData, int jobDataSize)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrStartView()");
        trace.Printf(L"PrinterName : %s, DriverName : %s, PortName : %s, ModelID : %s, DatFileName : %s, "
                     L"ResourceName : %s, ViewType : %d\n",
                     printerName, driverName, portName, modelId, datFileName, resourceName, viewType);
        // Tested first because OfferEntryIconDialog later writes the name between quotes into a
        // command file.
        if (!IsSafePrinterName(printerName)) {
            trace.Printf(L"PrStartView : error : printer name not usable in a command file\n");
            return 1;
        }
        if (IsJovInvalid(printerName)) {
            trace.Printf(L"func = PrStartView, Jov is Invalid.\n");
            return 1;
        }
        CMonitorState& state = GetMonitorState();
        CBaseInfo& info = state.GetBaseInfo();
        int created = 0;
        const int stored = info.SetPrinterInformation(printerName, driverName, portName, modelId, datFileName,
                                                      resourceName, &created);
        trace.Printf(L"SetPrinterInformation : Result : %d\n", stored);
        if (stored < 0)
            return 1;

        // Own copies: the stored information belongs to whichever export
        // of this process runs next.
        const CWideString printer = info.GetPrinterName();
        const CWideString port = info.GetPortName();
        const CWideString model = info.GetModelID();
        const CWideString profile = info.GetProfileName();

        // Declared outside the window's block, so the window is destroyed first and the libraries
        // it draws on are released after it.
        CModelModules modules;
        // Without the resource library there is no window: this failure ends the call, unlike a
        // failure of the bitmap library below.
        if (!modules.LoadResource(resourceName)) {
            trace.Printf(L"PrStartView : error : resource library not loaded\n");
            return 1;
        }
        // Comes after LoadResource, which has made the model's library the string module that
        // GetTimerNum reads from.
        trace.Printf(L"TIMERDEF = %d\n", GetTimerNum());
        // The bitmap library is optional here. When it does not load, the window still opens and
        // the bitmap module setting stays as it was.
        if (!info.GetBmpResName().IsEmpty()) {
            trace.Printf(L"BmpResName : %s\n", info.GetBmpResName().GetText());
            modules.LoadBitmap(info.GetBmpResName());
        }

        // Has to come before DoModal, which does not return until the window closes. The offer has
        // no result: the window opens whether or not it was made.
        OfferEntryIconDialog(trace, info);

        state.ReadModelValues(model, profile);
        {
            // The window registers itself as the process's running status
            // window for the length of its loop.
            CDetail window(nullptr);
            // The job data is not copied here: it belongs to the buffer in PrStartView, which
            // lives until this call has returned.
            window.DoModal(printer, port, model, profile, viewType, jobData, jobDataSize,
                           modules.GetResourceModule());
        }
        trace.Printf(L"PrStartView() Exit\n");
        return 0;
    });
}

// Opens the driver's document properties for one printer at a time per name. Gives 1 after the
// window has been shown, and 0 when the mutex cannot be made or already exists.
static int DoDocumentProperties(const wchar_t* printerName)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrDocumentProperties\n");
        // Set up by the printer, since no driver name is passed in; the functions below that have
        // one use ByDriver. In all of them Initialize comes before the redirection scope, which
        // then lasts until the work returns.
        QDRGIORegistry::Initialize(QDRGIORegistry::ByPrinter, printerName);
        CRedirectionScope redirection;
        const std::wstring name = kDocumentPropertiesMutexPrefix + ObjectNamePart(printerName);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (!mutex)
            return 0;
        // CreateMutexW also succeeds when the mutex exists and tells the difference through the
        // last error alone, so no other call may come between the two.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            // This handle must be closed as well: left open, it would keep the name alive after
            // the first window has gone and block later calls.
            CloseHandle(mutex);
            return 0;
        }
        CallDocumentProperties(printerName);
        ReleaseMutex(mutex);
        // Closing the last handle removes the name, which lets the next call for this printer open
        // the window again.
        CloseHandle(mutex);
        return 1;
    });
}

// Registers the tray program for a driver, waiting until no other registration is under way. The
// answer is 1 in every case, also for a refused printer name; the reason for a refusal is found in
// the trace alone.
static int DoIconInstall(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* modelId)
{
    CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrIconInstall\n");
        if (!IsSafePrinterName(printerName)) {
            trace.Printf(L"PrIconInstall : error : printer name not usable in a command file\n");
            return 1;
        }
        QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, driverName);
        CRedirectionScope redirection;
        // One registration road at a time in the log-on session.
        for (;;) {
            // The existence of the mutex is the sign that a registration is running; when it
            // cannot be opened the wait ends.
            HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, kIconInstallMutex);
            if (!other)
                break;
            // Closed before the sleep: a probe handle kept open would itself keep the mutex in
            // existence, and the loop would never end.
            CloseHandle(other);
            Sleep(50);
        }
        // The handle stays open during StartCallingIcon, which keeps other callers in their loop.
        // If the mutex cannot be made, the registration is done all the same.
        HANDLE mutex = CreateMutexW(nullptr, FALSE, kIconInstallMutex);
        StartCallingIcon(printerName, driverName, modelId);
        if (mutex) {
            ReleaseMutex(mutex);
            // With the last handle closed the name disappears, and a waiting caller gets through
            // at its next try, up to about 50 ms later.
            CloseHandle(mutex);
        }
        return 1;
    });
    return 1;
}

// Passes its texts on to CallInkOrder2 unchanged. It does not store them in the monitor state
// itself, and it answers 1 whatever happens, so the caller learns nothing of the outcome.
static int DoNuviraPopUp(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                         const wchar_t* modelId, const wchar_t* mode, const wchar_t* inkLevels,
                         const wchar_t* notifyCodes, const wchar_t* inkCodes)
{
    CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrNuviraPopUp\n");
        QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, driverName);
        CRedirectionScope redirection;
        CallInkOrder2(printerName, driverName, portName, modelId, mode, inkLevels, notifyCodes, inkCodes);
        return 1;
    });
    return 1;
}

// Built like DoNuviraPopUp, but for CallPackagePopUp with one ink number and its status; the
// answer is again a fixed 1.
static int DoPackagePopUp(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                          const wchar_t* modelId, const wchar_t* inkNumber, const wchar_t* inkStatus)
{
    CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrPackagePopUp\n");
        QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, driverName);
        CRedirectionScope redirection;
        CallPackagePopUp(printerName, driverName, portName, modelId, inkNumber, inkStatus);
        return 1;
    });
    return 1;
}

// Runs the tray-icon entry dialog and gives back its answer. Failures before the dialog give -1,
// not the 1 that DoStartPreference and DoStartView use.
static int DoEntryIconDlg(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                          const wchar_t* modelId)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrEntryIconDlg");
        trace.Printf(L"PrinterName : %s, DriverName : %s, PortName : %s, ModelID : %s\n", printerName, driverName,
                     portName, modelId);
        if (!IsSafePrinterName(printerName)) {
            trace.Printf(L"PrEntryIconDlg : error : printer name not usable in a command file\n");
            return -1;
        }
        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        // The caller names no libraries, so empty names go in and the paths used below are read
        // back from the stored information.
        const int stored = info.SetPrinterInformation(printerName, driverName, portName, modelId, L"", L"", nullptr);
        trace.Printf(L"SetPrinterInformation : Result : %d\n", stored);
        if (stored < 0)
            return -1;
        // Own copies, so that the dialog's values do not change if another export stores a
        // different printer while it is open.
        const CWideString printer = info.GetPrinterName();
        const CWideString driver = info.GetDriverName();
        const CWideString port = info.GetPortName();
        const CWideString model = info.GetModelID();
        const CWideString key = info.GetCurrentUserKey();

        CModelModules modules;
        if (!modules.LoadResource(info.GetResourceName())) {
            trace.Printf(L"PrEntryIconDlg : error : resource library not loaded\n");
            return -1;
        }
        // Required here, unlike in DoStartView: without the bitmap library the dialog is not
        // shown.
        if (!modules.LoadBitmap(info.GetBmpResName())) {
            trace.Printf(L"PrEntryIconDlg : error : bitmap library not loaded\n");
            return -1;
        }
        // The printer key, the entry-dialog mutex, the dialog and the answer.
        return RunEntryIconDialog(printer, driver, port, model, key);
    });
}

// Takes no printer name: the work is chosen by driver, model and mode. The answer is a fixed 1.
static int DoNuviSameDrvs(const wchar_t* driverName, const wchar_t* modelId, const wchar_t* mode)
{
    CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrNuviSameDrvs\n");
        QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, driverName);
        CRedirectionScope redirection;
        ExecuteInkOrderWithSameDrivers(driverName, modelId, mode);
        return 1;
    });
    return 1;
}

// The exports: the host's texts (and the status window's job data) are
// copied in; the work runs on the copies.

int __cdecl PrReleaseRegistry(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                              const wchar_t* modelId)
{
    // Two guards are nested in the exports: this one covers the copying of the host's texts, the
    // inner one the work itself. The copies are locals of this lambda and so outlive the inner
    // call. The inner function takes plain pointers, which the variadic trace calls need, as a
    // class object would not be converted there.
    return CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), portNameCopy(portName),
            modelIdCopy(modelId);
        return DoReleaseRegistry(printerNameCopy, driverNameCopy, portNameCopy, modelIdCopy);
    });
}

int __cdecl PrStartPreference(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                              const wchar_t* modelId, const wchar_t* datFileName, const wchar_t* resourceName)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), portNameCopy(portName),
            modelIdCopy(modelId), datFileNameCopy(datFileName), resourceNameCopy(resourceName);
        return DoStartPreference(printerNameCopy, driverNameCopy, portNameCopy, modelIdCopy, datFileNameCopy,
            resourceNameCopy);
    });
}

int __cdecl PrStartView(int viewType, const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                        const wchar_t* modelId, const wchar_t* datFileName, const wchar_t* resourceName,
                        const void* jobData, int jobDataSize)
{
    // The job data is optional: when it is missing or not usable, the status window still opens,
    // just without it.
    return CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), portNameCopy(portName),
            modelIdCopy(modelId), datFileNameCopy(datFileName), resourceNameCopy(resourceName);
        std::vector<BYTE> job;
        // Null, zero, negative and too large sizes all leave the buffer empty. A packet of 1048576
        // bytes is taken; one byte more and it is dropped whole, not cut.
        if (jobData && jobDataSize > 0 && jobDataSize <= kMaxJobData) {
            // Filled with zeros first, so the buffer has defined contents even where the read
            // below fills nothing in.
            job.assign(static_cast<size_t>(jobDataSize), 0);
            CHostMemory::Read(jobData, job.data(), job.size());
        }
        // Pointer and size both come from the buffer and not from the host's arguments, so they
        // agree: either the data with its size, or null with 0. The limit above keeps the size
        // well within an int.
        return DoStartView(viewType, printerNameCopy, driverNameCopy, portNameCopy, modelIdCopy, datFileNameCopy,
            resourceNameCopy, job.empty() ? nullptr : job.data(), static_cast<int>(job.size()));
    });
}

// Passes on the inner answer: 1 when the properties were shown, 0 when not.
int __cdecl PrDocumentProperties(const wchar_t* printerName)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName);
        return DoDocumentProperties(printerNameCopy);
    });
}

int __cdecl PrIconInstall(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* modelId)
{
    // The guard's result is dropped here, and the export gives 1 even if the copying or the work
    // is cut short.
    CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), modelIdCopy(modelId);
        return DoIconInstall(printerNameCopy, driverNameCopy, modelIdCopy);
    });
    return 1;
}

int __cdecl PrNuviraPopUp(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                          const wchar_t* modelId, const wchar_t* mode, const wchar_t* inkLevels,
                          const wchar_t* notifyCodes, const wchar_t* inkCodes)
{
    // All eight texts are copied before the pop-up starts, and the copies last until it returns;
    // the result is not passed on.
    CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), portNameCopy(portName),
            modelIdCopy(modelId), modeCopy(mode), inkLevelsCopy(inkLevels), notifyCodesCopy(notifyCodes),
            inkCodesCopy(inkCodes);
        return DoNuviraPopUp(printerNameCopy, driverNameCopy, portNameCopy, modelIdCopy, modeCopy, inkLevelsCopy,
            notifyCodesCopy, inkCodesCopy);
    });
    return 1;
}

int __cdecl PrPackagePopUp(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                           const wchar_t* modelId, const wchar_t* inkNumber, const wchar_t* inkStatus)
{
    CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), portNameCopy(portName),
            modelIdCopy(modelId), inkNumberCopy(inkNumber), inkStatusCopy(inkStatus);
        return DoPackagePopUp(printerNameCopy, driverNameCopy, portNameCopy, modelIdCopy, inkNumberCopy,
            inkStatusCopy);
    });
    return 1;
}

// Gives the dialog's answer, or -1 from the checks before it, back to the host, unlike the pop-up
// exports with their fixed 1.
int __cdecl PrEntryIconDlg(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                           const wchar_t* modelId)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText printerNameCopy(printerName), driverNameCopy(driverName), portNameCopy(portName),
            modelIdCopy(modelId);
        return DoEntryIconDlg(printerNameCopy, driverNameCopy, portNameCopy, modelIdCopy);
    });
}

// As with the other pop-up exports, the host cannot tell from the 1 whether an ordering program
// was started.
int __cdecl PrNuviSameDrvs(const wchar_t* driverName, const wchar_t* modelId, const wchar_t* mode)
{
    CExportGuard::Run([&]() -> int {
        const CHostText driverNameCopy(driverName), modelIdCopy(modelId), modeCopy(mode);
        return DoNuviSameDrvs(driverNameCopy, modelIdCopy, modeCopy);
    });
    return 1;
}

} // extern "C"
