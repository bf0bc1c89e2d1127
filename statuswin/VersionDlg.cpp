/*
 * Fills a dialog with the versions of the driver's components, gathered from a profile file, file
 * version resources and the registry. OnInitDialog takes the printer, driver and model names from
 * the monitor state and handles one component after another; a version that cannot be found leaves
 * its control's text untouched. The library version is the involved case: GetZxApiVersionText
 * first decides whether it is shown at all, then which registry values make up the text. Controls
 * are reached through an array indexed by their distance from ItemMonitor.
 */
#include "VersionDlg.h"

#include "DriverEnvironment.h"
#include "MonitorState.h"
#include "RegistryKey.h"
#include "TraceLog.h"
#include "ZxApiBase.h"

#include <cwchar>

namespace {

const wchar_t kVersionPrefix[] = L"Ver. ";
const wchar_t kZxApiInfoKey[] = L"Software\\KAVRI\\ZXAPIInfo";
const wchar_t kDefaultZxApi[] = L"ZXAPI.DLL";
const int kPathSize = MAX_PATH;

bool SameName(const wchar_t* a, const wchar_t* b)
{
    // Case is ignored, as in Windows file names.
    return lstrcmpiW(a, b) == 0;
}

CWideString DriverKeyPath(const wchar_t* driverName)
{
    // A null driver name gives the base key's path itself.
    CWideString path = kDriverKeyBase;
    path += driverName ? driverName : L"";
    return path;
}

} // namespace

int GetFileProductVersion(const wchar_t* path, wchar_t* out, int size)
{
    if (!out || size <= 0) return 0;
    // Emptied before anything can fail, so the caller has a valid string even when the result is
    // 0.
    out[0] = L'\0';
    if (!path || !path[0]) return 0;
    DWORD ignored = 0;
    DWORD infoSize = GetFileVersionInfoSizeW(path, &ignored);
    if (infoSize == 0) return 0;
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, infoSize);
    if (!memory) return 0;
    void* info = static_cast<void*>(memory);
    int found = 0;
    if (GetFileVersionInfoW(path, 0, infoSize, info)) {
        void* translation = nullptr;
        UINT length = 0;
        if (VerQueryValueW(info, L"\\VarFileInfo\\Translation", &translation, &length) && translation &&
            length >= 2 * sizeof(WORD)) {
            // Only the first language and code page pair is used. The pair 0x0409, 0x04B0 gives
            // the query \StringFileInfo\040904B0\ProductVersion.
            const WORD* pair = static_cast<const WORD*>(translation);
            wchar_t query[80];
            int n = _snwprintf(query, 80, L"%s%04X%04X\\ProductVersion", L"\\StringFileInfo\\", pair[0], pair[1]);
            // _snwprintf writes no terminator when the text fills the buffer.
            query[79] = L'\0';
            void* value = nullptr;
            UINT valueLength = 0;
            if (n > 0 && n < 80 && VerQueryValueW(info, query, &value, &valueLength) && value && valueLength > 0) {
                const wchar_t* text = static_cast<const wchar_t*>(value);
                // The length counts the terminator; a value without one ends
                // at its length.
                int chars = static_cast<int>(wcsnlen(text, valueLength));
                // A longer version is cut to leave room for the terminator.
                if (chars >= size) chars = size - 1;
                wmemcpy(out, text, chars);
                out[chars] = L'\0';
                found = chars > 0 ? 1 : 0;
            }
        }
    }
    // The value points into this block, so it had to be copied out before the block is freed.
    GlobalFree(memory);
    return found;
}

CVersionDlg::CVersionDlg() : CDialogBase(TemplateId, nullptr) {}

CVersionDlg::~CVersionDlg() {}

void CVersionDlg::BindControls(HWND hDlg)
{
    // The nine controls must have consecutive ids from ItemMonitor on, since the other methods
    // compute the array index as id minus ItemMonitor.
    for (int i = 0; i < 9; ++i) m_items[i].BindItem(hDlg, ItemMonitor + i);
}

INT_PTR CVersionDlg::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialogLoop(IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialogLoop(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void CVersionDlg::ShowItemVersion(int itemId, const wchar_t* version)
{
    CWideString text = kVersionPrefix;
    text += version;
    m_items[itemId - ItemMonitor].SetText(text);
}

void CVersionDlg::ShowItem(int itemId, bool show)
{
    m_items[itemId - ItemMonitor].Show(show ? SW_SHOW : SW_HIDE);
}

void CVersionDlg::InitMonitorVersion(const CWideString& driver, const CWideString& model, const CWideString& printer)
{
    wchar_t profile[kPathSize] = {};
    if (!GetProfilePath(profile, kPathSize, driver, model, printer) || !profile[0]) return;
    wchar_t value[kPathSize] = {};
    // The default doubles as the marker for a missing entry, so an entry that literally reads N/A
    // is skipped as well.
    GetPrivateProfileStringW(model, L"QDJVER", L"N/A", value, kPathSize, profile);
    if (lstrcmpW(value, L"N/A") != 0 && value[0]) ShowItemVersion(ItemMonitor, value);
}

void CVersionDlg::InitFileVersion(int itemId, const wchar_t* path)
{
    wchar_t version[kPathSize] = {};
    if (GetFileProductVersion(path, version, kPathSize)) ShowItemVersion(itemId, version);
}

CWideString CVersionDlg::GetZxApiFileName(const wchar_t* driverName)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName), 0);
    // The size limit is passed in bytes, hence the factor for wide characters.
    CWideString name = key.GetString(L"ZXAPI32", L"", kPathSize * sizeof(wchar_t));
    if (name.IsEmpty()) name = kDefaultZxApi;
    return name;
}

// A generation of 1 or more decides alone; at 0 the library's file name decides instead. True
// means the item is to be shown, and the text can still be empty then, so the caller tests both.
bool CVersionDlg::GetZxApiVersionText(int generation, const wchar_t* libraryFile, const wchar_t* driverName,
                                      CWideString& text)
{
    text = L"";
    const wchar_t* file = libraryFile ? libraryFile : L"";
    CRegistryKey driverKey(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName), 0);
    CWideString addNetwork = driverKey.GetString(L"ADDNETWORK_NAME", L"", kPathSize * sizeof(wchar_t));

    // The newest generation shows the version only where the status agent
    // of shared printers is off, or a network name is configured.
    bool show = false;
    bool withoutBase = false; // the version shows even without a base version
    auto agentRule = [&]() {
        // With a nonzero SAgentType a network name is required, and a base version later on as
        // well; otherwise the item shows without either.
        if (driverKey.IsOpen() && driverKey.GetDword(L"SAgentType", 0) != 0) {
            show = !addNetwork.IsEmpty();
        } else {
            show = true;
            withoutBase = true;
        }
    };
    // A negative generation counts as unknown and falls through to the file name tests.
    if (generation < 0) generation = 0;
    if (generation == 3) {
        show = false;
    } else if (generation == 1 || generation == 2) {
        show = true;
        withoutBase = true;
    } else if (generation >= 4) {
        agentRule();
    } else if (SameName(file, L"ZXAPI3.DLL")) {
        show = false;
    } else if (!SameName(file, L"ZXAPI4.DLL")) {
        show = true;
        withoutBase = true;
    } else {
        agentRule();
    }
    if (!show) return false;

    CRegistryKey info(HKEY_LOCAL_MACHINE, kZxApiInfoKey, 0);
    if (!info.IsOpen()) return false;
    CWideString base = info.GetString(L"ZXAPIVersion", L"", kPathSize * sizeof(wchar_t));
    // Version stands in when ZXAPIVersion gives nothing.
    if (base.IsEmpty()) base = info.GetString(L"Version", L"", kPathSize * sizeof(wchar_t));
    if (base.IsEmpty() && !withoutBase) return false;

    bool network = !addNetwork.IsEmpty();
    const wchar_t* generationValue = nullptr;
    if (generation >= 4 || (generation == 0 && SameName(file, L"ZXAPI4.DLL")))
        generationValue = L"ZXAPI4Version";
    else if (generation == 2 || (generation == 0 && SameName(file, L"ZXAPI2.DLL")))
        generationValue = L"ZXAPI2Version";
    // With a network name, a generation value of 4.10 and a base of 2.30 give "4.10 / 2.30";
    // without one the text is "4.10" alone. If the generation value is empty, the base stands in
    // only with a network name.
    if (generationValue) {
        text = info.GetString(generationValue, L"", kPathSize * sizeof(wchar_t));
        if (!text.IsEmpty() && network && !base.IsEmpty()) {
            text += L" / ";
            text += base;
        } else if (text.IsEmpty() && network) {
            text = base;
        }
    } else {
        // Generation 1, or an unknown generation with any other library name, has no value of its
        // own and shows the base.
        text = base;
    }
    return true;
}

bool CVersionDlg::IsOldZxApiLoaded()
{
    // The communication library is loaded only by the full path the
    // engine's binder resolves for this driver, never by its bare name.
    CWideString path = CZxApiBase::ResolveLibraryPath();
    if (path.IsEmpty()) return false;
    // With a full path this flag makes the search for the library's own dependencies start in its
    // directory rather than the program's.
    HMODULE library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return false;
    // The missing export is what marks the library as old; one that cannot be loaded is not
    // reported as old.
    bool old = GetProcAddress(library, "ZXGetEnvInfo") == nullptr;
    FreeLibrary(library);
    return old;
}

BOOL CVersionDlg::OnInitDialog()
{
    CTraceLog trace(L"CVersionDlg::OnInitDialog");
    CBaseInfo& baseInfo = GetMonitorState().GetBaseInfo();
    const CWideString printer = baseInfo.GetPrinterName();
    const CWideString driver = baseInfo.GetDriverName();
    const CWideString model = baseInfo.GetModelID();

    InitMonitorVersion(driver, model, printer);

    wchar_t path[kPathSize] = {};
    if (GetEnvExePath(path, kPathSize, driver, model, printer)) InitFileVersion(ItemHost, path);

    wchar_t own[kPathSize] = {};
    DWORD ownLength = GetModuleFileNameW(GetMonitorState().GetOwnModule(), own, kPathSize);
    // On a path too long for the buffer GetModuleFileNameW returns the buffer size, so this test
    // rejects a truncated path.
    if (ownLength > 0 && ownLength < static_cast<DWORD>(kPathSize)) InitFileVersion(ItemEngine, own);

    const CWideString library = GetZxApiFileName(driver);

    CWideString zxapiText;
    bool showZxApi = GetZxApiVersionText(GetZxApiVersion(driver, printer), library, driver, zxapiText);
    if (showZxApi && !zxapiText.IsEmpty()) ShowItemVersion(ItemZxApi, zxapiText);
    // Visibility follows the decision, not the text: the item and its label appear even when no
    // version was found.
    ShowItem(ItemZxApi, showZxApi);
    ShowItem(ItemZxApiLabel, showZxApi);

    // With this library the receiver's item and label are hidden, and its file is not looked up.
    if (SameName(library, L"ZXAPI3.DLL")) {
        ShowItem(ItemReceiver, false);
        ShowItem(ItemReceiverLabel, false);
    } else {
        wchar_t receiver[kPathSize] = {};
        if (GetDriverExePath(receiver, kPathSize, L"Z_KRCV", nullptr, driver, model, printer))
            InitFileVersion(ItemReceiver, receiver);
    }

    // The name is tested first, so the library is loaded only when it is the default one.
    bool old = SameName(library, kDefaultZxApi) && IsOldZxApiLoaded();
    ShowItem(ItemOldZxApi1, old);
    ShowItem(ItemOldZxApi2, old);

    ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}
