/*
 * Decides whether an ink pop-up may appear for one printer and ink, then shows it and waits until
 * it closes. The arguments are checked first, then the printer's registry key with its IC_JP
 * settings, then a mutex that stands for this printer and ink; a failure at one of these stages
 * ends the call without a window. After that the driver's profile names the resource and bitmap
 * libraries, whose handles go into the shared pop-up state before a frame is built. The site
 * number and the contents of the resource library decide between CMainFrame2 and CMainFrame.
 */
#include "CallPackagePopUp.h"

#include "CMainFrame.h"
#include "CMainFrame2.h"
#include "DatReader.h"
#include "GetSiteNumber.h"
#include "InkMonitor.h"
#include "ModelModules.h"
#include "ModelProfile.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "PackagePopupState.h"
#include "RedirectionScope.h"
#include "RegistryKey.h"
#include "TraceLog.h"

namespace {

// Ends in a backslash because the driver name is appended directly; kProfileKey does not, so its
// user adds the separator.
const wchar_t kDriverKeyHead[] = L"Software\\KAVRI\\JOV3\\Driver\\";
const wchar_t kProfileKey[] = L"Software\\KAVRI\\JOV3\\Profile";

bool IsEmptyText(const wchar_t* text) { return !text || !text[0]; }

// The ink number goes into a key name and a mutex name: two decimal digits,
// as the ink-monitor launcher writes it.
bool IsInkNumber(const wchar_t* text)
{
    // The tests stop at the first mismatch, so a text shorter than two characters is never read
    // past its terminator. "07" passes; "7", "007" and "7a" do not.
    return text[0] >= L'0' && text[0] <= L'9' && text[1] >= L'0' && text[1] <= L'9' && text[2] == L'\0';
}

// Empties the module handles of the process-wide state when the call ends,
// before its libraries are freed.
class CPopupStateScope {
public:
    CPopupStateScope() = default;
    ~CPopupStateScope()
    {
        PackagePopupState& state = GetPackagePopupState();
        state.resourceModule = nullptr;
        state.bitmapModule = nullptr;
    }
    CPopupStateScope(const CPopupStateScope&) = delete;
    CPopupStateScope& operator=(const CPopupStateScope&) = delete;
};

// Keeps the pop-up's mutex in existence for the length of the call. Windows drops the name with
// its last handle, so closing it here lets a later call for the same ink show a window again.
// Copying is disabled because two owners would close the handle twice.
class CMutexHandle {
public:
    explicit CMutexHandle(HANDLE handle) : m_handle(handle) {}
    ~CMutexHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    CMutexHandle(const CMutexHandle&) = delete;
    CMutexHandle& operator=(const CMutexHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Reads one profile entry; a missing section or key gives an empty string, which the callers treat
// as a reason to stop. Text longer than MAX_PATH - 1 characters is cut.
CWideString ProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* profile)
{
    wchar_t text[MAX_PATH] = {};
    GetPrivateProfileStringW(section, key, L"", text, MAX_PATH, profile);
    return CWideString(text);
}

} // namespace

int CallPackagePopUp(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                     const wchar_t* inkNumber, const wchar_t* inkStatus)
{
    CTraceLog trace(L"CallPackagePopUp() : start");
    if (IsEmptyText(printer) || IsEmptyText(driver) || IsEmptyText(port) || IsEmptyText(modelId) ||
        IsEmptyText(inkNumber) || IsEmptyText(inkStatus))
        return 0;
    trace.Printf(L"csPrinterName = %s\n", printer);
    trace.Printf(L"csDriverName = %s\n", driver);
    trace.Printf(L"csPortName = %s\n", port);
    trace.Printf(L"csMdlID = %s\n", modelId);
    trace.Printf(L"csInkNumber = %s\n", inkNumber);
    trace.Printf(L"csInkStatus = %s\n", inkStatus);
    if (!IsInkNumber(inkNumber)) {
        trace.Printf(L"error : ink number is not two digits\n");
        return 0;
    }

    // A result of -1 ends the call before the redirection scope is entered and before the
    // printer's key is looked up.
    if (QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, driver) == -1)
        return 0;
    CRedirectionScope redirection;

    PackagePopupState& state = GetPackagePopupState();
    wchar_t keyPath[MAX_PATH] = {};
    BOOL network = FALSE;
    // Failure is turned into an empty path, so the single test below covers both a failed lookup
    // and a key without a path.
    if (GetOrCreateTargetPrnKey(printer, port, modelId, &network, keyPath, MAX_PATH, nullptr) != 0)
        keyPath[0] = L'\0';
    state.printerKeyPath = keyPath;
    if (state.printerKeyPath.IsEmpty())
        return 0;
    {
        // The IC_JP key has to exist already: without it no pop-up appears, even though nothing
        // disables it. The braces close the key before the window opens, which may stay up for a
        // long time.
        CRegistryKey icJp(HKEY_CURRENT_USER, state.printerKeyPath + L"\\IC_JP", 0, KEY_READ);
        if (!icJp.IsOpen() || icJp.GetDword(L"Disable", 0) == 1)
            return 0;
    }

    // The ink number is part of the name, so inks "01" and "02" of one printer can each have a
    // window at the same time, while a second request for "01" returns at once.
    const CWideString mutexName = CInkMonitor::MakeMutexName(printer) + inkNumber;
    if (HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName)) {
        trace.Printf(L"OpenMutex success !!\n");
        // Only the existence of the mutex matters. This handle is closed directly, as keeping it
        // would hold the name alive after the other window is gone.
        CloseHandle(existing);
        return 0;
    }
    // Created without ownership, since nobody waits on it. It lives until the function returns, so
    // it covers the loading of the libraries as well as the dialog.
    CMutexHandle mutex(CreateMutexW(nullptr, FALSE, mutexName));
    if (!mutex.Get()) {
        trace.Printf(L"CreateMutex failed !!\n");
        return 0;
    }

    const CDatReader reader;
    const CWideString driverKey = CWideString(kDriverKeyHead) + driver;
    const CWideString installPath = reader.GetPrivateRegString(printer, driverKey, L"InstallPath");
    const CWideString setupModelId = reader.GetPrivateRegString(printer, driverKey, L"ModelID");
    CWideString profile = reader.GetPrivateRegString(printer, driverKey, L"Profile");
    // Fallback when the driver key has no Profile value: the model's subkey of the profile key is
    // read, where the value bears the model ID as its name too. For model ID "X1" that is value X1
    // under ...\Profile\X1.
    if (profile.IsEmpty() && !setupModelId.IsEmpty())
        profile = reader.GetPrivateRegString(printer, CWideString(kProfileKey) + L"\\" + setupModelId, setupModelId);
    if (installPath.IsEmpty() || setupModelId.IsEmpty() || profile.IsEmpty())
        return 0;

    // Freed when the call ends, after the pop-up state has forgotten them;
    // the module slots they took are put back first.
    CModelModules modules;
    CPopupStateScope stateScope;
    // The section name chosen here is used for RESDLL only; BMPDLL is read from the section named
    // by the model ID, so the bitmap library does not depend on the language.
    wchar_t section[MAX_PATH] = {};
    int sectionSize = MAX_PATH;
    if (SelectLanguageSection(section, &sectionSize, profile) < 0 || !section[0])
        return 0;
    const CWideString resourceName = ProfileString(section, L"RESDLL", profile);
    if (resourceName.IsEmpty() || !modules.LoadResource(installPath + L"\\" + resourceName))
        return 0;
    // Can only be read after LoadResource has succeeded. The URL text, the resource searches and
    // both frames below work with this handle.
    state.resourceModule = GetStringResourceModule();
    const CWideString bitmapName = ProfileString(setupModelId, L"BMPDLL", profile);
    if (bitmapName.IsEmpty() || !modules.LoadBitmap(installPath + L"\\" + bitmapName))
        return 0;
    state.bitmapModule = GetMonitorState().GetBitmapModuleSetting();

    const CWideString siteNumber = GetSiteNumber(modelId, profile);
    trace.Printf(L"csSiteNo = %s\n", siteNumber.GetText());
    CWideString urlTemplate;
    // A library without this string is no error: the template stays empty and the version 1 window
    // is chosen below.
    if (!urlTemplate.LoadFromResource(IDS_POPUP_URL, state.resourceModule))
        urlTemplate.Clear();
    trace.Printf(L"csUrl(for resource) = %s\n", urlTemplate.GetText());
    // Types 5 and 10 are the standard RT_DIALOG and RT_RCDATA. The resources are only looked up
    // here, not loaded, to learn whether the library supports version 2.
    HRSRC dialogV2 = FindResourceW(state.resourceModule, MAKEINTRESOURCEW(IDD_POPUP_V2), MAKEINTRESOURCEW(5));
    trace.Printf(L"hDlgV2Rsrc(for resource) = %d\n", dialogV2 ? 1 : 0);
    HRSRC inkTable = FindResourceW(state.resourceModule, MAKEINTRESOURCEW(IDR_POPUP_INK_TABLE), MAKEINTRESOURCEW(10));
    trace.Printf(L"hInkTblRsrc(for resource) = %d\n", inkTable ? 1 : 0);

    // Held as a string object so that the comparisons below compare the text and not two pointers.
    const CWideString status = inkStatus;
    // Version 2 needs all four parts; if one is missing, version 1 is shown instead of nothing.
    if (!siteNumber.IsEmpty() && !urlTemplate.IsEmpty() && dialogV2 && inkTable) {
        trace.Printf(L"Execute NUVIRA Version 2\n");
        CMainFrame2 frame(state.resourceModule);
        frame.SetPrinter(printer, driver, port);
        // "L" becomes Low and "LH" becomes Low2; every other status counts as End.
        frame.SetInk(inkNumber, status == L"L" ? L"Low" : status == L"LH" ? L"Low2" : L"End");
        frame.SetModelId(setupModelId);
        frame.SetOrdering(siteNumber, urlTemplate);
        frame.DoModal();
    } else {
        trace.Printf(L"Execute NUVIRA Version 1\n");
        CMainFrame frame(state.resourceModule);
        frame.SetPrinter(printer, driver, port);
        // Version 1 has no Low2 level, so "LH" falls under End here.
        frame.SetInk(inkNumber, status == L"L" ? L"Low" : L"End");
        frame.SetModelId(setupModelId);
        frame.DoModal();
    }
    return 0;
}
