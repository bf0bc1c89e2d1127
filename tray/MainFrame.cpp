/*
 * Runs the window behind one printer's or port's tray icon, from start-up to clean-up. SetNames
 * and Create have to come before StartUp, because the names pick the record in the shared map and
 * the window receives the timers. StartUp claims the map slot, reads the settings, loads the
 * resource library, adds the icon, fills the popup menu and last arms the timers. After that
 * TrayWndProc hands messages to the object in g_pMainFrame, and OnTimer decides whether the
 * program may go on. The end comes by a posted WM_CLOSE, whose default handling destroys the
 * window, so that WM_DESTROY reaches CMainFrame::DestroyWindow. Throughout, a spooler that gives
 * no answer is kept apart from a printer that is gone, since the latter costs the user the stored
 * settings.
 */
#include "MainFrame.h"

#include <vector>

#include "CmdInfo.h"
#include "DatReader.h"
#include "DatRegistry.h"
#include "DriverEnvironment.h"
#include "DriverRegistryKey.h"
#include "MenuCommand.h"
#include "MonitoredPrinterEntry.h"
#include "PrinterAccess.h"
#include "PrinterPresence.h"
#include "RtlChecker.h"
#include "SharedPrinterMap.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TraceLog.h"
#include "TrayIconApp.h"

#include <new>
#include <cwchar>

const wchar_t kTrayClassName[] = L"TrayIconWClass";
const wchar_t kTrayWindowName[] = L"JOV3 TrayIcon";

CMainFrame* g_pMainFrame = nullptr;

namespace {

const wchar_t kCaption[] = L"Kavri Jovwatch 3";
const wchar_t kStatusFailed[] = L"\r\nUnable to open Printer Status window for this printer.";
const wchar_t kPrefsFailed[] = L"\r\nUnable to open Monitoring Preferences window for this printer.";
const wchar_t kNoMemory[] = L"Insufficient memory.";
const wchar_t kNoFile[] = L"Could not find specified file.";

// Copies text into a buffer of size characters; false (and an empty buffer)
// when it does not fit.
bool CopyName(wchar_t* out, int size, const wchar_t* text)
{
    // A null text is taken as an empty one, so a caller may leave out a name and still get true.
    return CopyTextBounded(out, size, text != nullptr ? text : L"") != FALSE;
}

// The driver name is appended directly, with no separator added here.
CWideString DriverKeyPath(const wchar_t* driver)
{
    CWideString key(kDriverKeyBase);
    key += driver;
    return key;
}

CWideString MenuKeyPath(const wchar_t* driver)
{
    CWideString key = DriverKeyPath(driver);
    key += L"\\Menu";
    return key;
}

// No padding or prefix: id 920 gives the value name "920".
CWideString DecimalName(UINT id)
{
    CWideString name;
    name.Printf(L"%u", id);
    return name;
}

} // namespace

CMainFrame::CMainFrame()
    : m_pExMenu(nullptr), m_hWnd(nullptr), m_hMenu(nullptr), m_hMap(nullptr), m_fRemove(0), m_fIconInstall(0),
      m_dwIconSelected(0), m_hResource(nullptr), m_hBitmap(nullptr), m_fOwnBitmapModule(0), m_fRtl(0),
      m_printerTimer(0), m_printerPeriod(0), m_exMenuCount(0), m_maskTimer(0), m_pMenuData(nullptr)
{
    // When the array cannot be allocated the count stays 0, so the loops bounded by m_exMenuCount
    // run no turn.
    m_pExMenu = new (std::nothrow) ExMenuSlot[kExMenuSlots];
    m_exMenuCount = m_pExMenu != nullptr ? kExMenuSlots : 0;
    // Only the first character is cleared, which is enough for an empty string. Until SetNames
    // runs, the empty printer name also makes PortOnly true.
    wchar_t* buffers[] = {m_szPortName, m_szModelID, m_szPrinterName, m_szDriverName, m_szKeyPath,
                          m_szCaption, m_szStatusFailed, m_szPrefsFailed, m_szNoMemory, m_szNoFile,
                          m_szResPath, m_szDatPath};
    for (wchar_t* b : buffers) b[0] = L'\0';
    m_hIcons[0] = m_hIcons[1] = m_hIcons[2] = nullptr;
    ZeroMemory(&m_nid, sizeof m_nid);
}

CMainFrame::~CMainFrame()
{
    if (m_pExMenu != nullptr) {
        // A slot's own destructor leaves its bitmap alone, so the bitmaps have to go here, before
        // the array that holds their handles.
        for (int i = 0; i < m_exMenuCount; ++i)
            if (m_pExMenu[i].m_bitmap != nullptr) DeleteObject(m_pExMenu[i].m_bitmap);
        delete[] m_pExMenu;
        m_pExMenu = nullptr;
    }
    for (HICON& icon : m_hIcons) {
        if (icon != nullptr) DestroyIcon(icon);
        icon = nullptr;
    }
}

int CMainFrame::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, HINSTANCE instance)
{
    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.style = CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = TrayWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(1));
    wc.lpszClassName = className;
    // The result is not looked at: without a registered class CreateWindowExW fails, and Create
    // then returns 0.
    RegisterClassW(&wc);
    // m_hWnd is set only when the call returns, so messages sent during creation are handled while
    // it is still null.
    m_hWnd = CreateWindowExW(0, className, windowName, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    return m_hWnd != nullptr ? 1 : 0;
}

// The copies stop at the first name that does not fit. If the printer name is too long, for
// example, the model id is already stored while port and driver are not copied, so the object must
// not be used after a 0.
int CMainFrame::SetNames(const wchar_t* modelId, const wchar_t* printer, const wchar_t* port, const wchar_t* driver)
{
    return CopyName(m_szModelID, kNameChars, modelId) && CopyName(m_szPrinterName, kNameChars, printer) &&
                   CopyName(m_szPortName, kNameChars, port) && CopyName(m_szDriverName, kNameChars, driver)
               ? 1
               : 0;
}

void CMainFrame::ShowError(const wchar_t* text)
{
    ShowMessageBox(m_hWnd, text, m_szCaption, MB_OK);
}

// Single source for set-up values: with m_pMenuData set the value comes from the data already
// read, otherwise from a fresh query by printer name. From the data already read, a value that is
// not found comes back as an empty string.
CWideString CMainFrame::SetupValue(const CWideString& keyPath, const CWideString& valueName) const
{
    if (m_pMenuData == nullptr) return CDatReader().GetPrivateRegString(m_szPrinterName, keyPath, valueName);
    std::wstring text;
    if (!m_pMenuData->FindString(keyPath, valueName, text)) return CWideString();
    return CWideString(text.c_str());
}

CWideString CMainFrame::DriverValue(const wchar_t* valueName) const
{
    return SetupValue(DriverKeyPath(m_szDriverName), valueName);
}

CWideString CMainFrame::MenuValue(UINT id) const
{
    return SetupValue(MenuKeyPath(m_szDriverName), DecimalName(id));
}

// The steps stop at the first failure, and the result tells the caller how to take it.
// kStartUpEndQuietly covers a second start, a removal, a silent spooler and a missing icon or
// menu; kStartUpDisable covers an invalid printer, monitoring switched off, and data or a resource
// library that cannot be had although the spooler answers.
int CMainFrame::StartUp()
{
    TrayLogWrite(L"CMainFrame::StartUp");
    // The texts must be in place before DuplicationChk and LoadResDll, which show m_szNoMemory and
    // m_szNoFile under m_szCaption.
    if (!CopyName(m_szCaption, kNameChars, kCaption) || !CopyName(m_szStatusFailed, kNameChars, kStatusFailed) ||
        !CopyName(m_szPrefsFailed, kNameChars, kPrefsFailed) || !CopyName(m_szNoMemory, kNameChars, kNoMemory) ||
        !CopyName(m_szNoFile, kNameChars, kNoFile))
        return kStartUpDisable;

    if (DuplicationChk() == 0) return kStartUpEndQuietly;

    // Reached in a removal run only when no other tray program held the slot. The slot just
    // claimed is given back, so that the map does not keep a window that is about to vanish.
    if (m_fRemove) {
        ReleaseMapSlot(m_hMap, m_szPrinterName, m_szPortName, kMapKindTray);
        if (m_hMap != nullptr) CloseHandle(m_hMap);
        m_hMap = nullptr;
        return kStartUpEndQuietly;
    }

    // The steps below read the printer's driver data through the spooler:
    // while it does not answer, they would take a printer that is still
    // there for one without a driver. End, keeping everything; the next
    // start tries again.
    if (SpoolerFails()) return kStartUpEndQuietly;
    if (IsJovInvalid(m_szPrinterName)) {
        TrayLogWrite(L"Jov is invalid.");
        return kStartUpDisable;
    }

    // The reads below go through the spooler as well (the driver's set-up
    // data is found by the printer): one that fails while the spooler does
    // not answer says nothing about the printer's settings either.
    if (!GetProfilePath(m_szDatPath, kNameChars, m_szDriverName, m_szModelID, m_szPrinterName))
        m_szDatPath[0] = L'\0';
    TrayLogWriteText(L"m_szDatPath", m_szDatPath);
    // An empty path has two readings: with the spooler silent it proves nothing and the program
    // ends quietly, while with the spooler answering the data really is not there.
    if (m_szDatPath[0] == L'\0') return SpoolerFails() ? kStartUpEndQuietly : kStartUpDisable;

    wchar_t entry[512];
    // Looked up before LoadRegSet, which creates a missing entry; afterwards an old entry could
    // not be told from a new one. A port-only program counts as having had one, so its entry is
    // not deleted below.
    const bool hadEntry = PortOnly() || GetTargetPrnKey(m_szPrinterName, FALSE, entry, 512) == 0;
    if (LoadRegSet() == 0) {
        if (!SpoolerFails()) return kStartUpDisable;
        // An entry made just now could not get its defaults: without its
        // TrayIconEnable the next start would take it for switched off.
                if (!hadEntry && m_szKeyPath[0] != L'\0') DeleteTargetPrnKey(m_szKeyPath);
        return kStartUpEndQuietly;
    }
    // LoadRegSet returns 1 even when it found no resource path. If the spooler is the cause, end
    // here; otherwise LoadResDll reports the missing file and monitoring counts as disabled.
    if (!IsFullPath(m_szResPath) && SpoolerFails()) return kStartUpEndQuietly;
    if (LoadResDll(m_szResPath) == 0) return kStartUpDisable;

    if (SetTrayIcon(m_dwIconSelected, 1) == 0) return kStartUpEndQuietly;
    m_hMenu = LoadMenuW(m_hResource, MAKEINTRESOURCEW(kMenuResourceId));
    HMENU popup = m_hMenu != nullptr ? GetSubMenu(m_hMenu, 0) : nullptr;
    if (popup == nullptr) return kStartUpEndQuietly;

    m_fRtl = IsRtlOS(popup);
    // The first item is replaced by position and takes the id kCmdPrinterStatus, by which the
    // calls below find it again. Its text becomes the printer or port name.
    ModifyMenuW(popup, 0, MF_BYPOSITION | MF_STRING, kCmdPrinterStatus, DisplayName());
    MENUITEMINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_STATE;
    wchar_t text[kNameChars];
    // MIIM_TYPE also fetches the item's text, so the query needs a buffer of its own; the pointer
    // is turned to the display name before the item is written back.
    info.dwTypeData = text;
    info.cch = kNameChars;
    if (GetMenuItemInfoW(popup, kCmdPrinterStatus, FALSE, &info)) {
        // MFS_DEFAULT makes this the menu's default item, which Windows shows in bold.
        info.fState = MFS_DEFAULT;
        info.fType = m_fRtl ? (MFT_STRING | MFT_RIGHTJUSTIFY | MFT_RIGHTORDER) : MFT_STRING;
        info.dwTypeData = const_cast<wchar_t*>(DisplayName());
        SetMenuItemInfoW(popup, kCmdPrinterStatus, FALSE, &info);
        if (m_fRtl) {
            MENUITEMINFOW prefs;
            ZeroMemory(&prefs, sizeof prefs);
            prefs.cbSize = sizeof prefs;
            // MIIM_FTYPE reads and writes the type flags alone, so the item keeps the text from
            // the resource.
            prefs.fMask = MIIM_FTYPE;
            if (GetMenuItemInfoW(popup, kCmdPreferences, FALSE, &prefs)) {
                prefs.fType |= MFT_RIGHTJUSTIFY | MFT_RIGHTORDER;
                SetMenuItemInfoW(popup, kCmdPreferences, FALSE, &prefs);
            }
        }
    }
    AddExMenu(popup);

    // The libraries can go once the menu is built: LoadMenuW made a menu object of its own, and
    // the extended items are drawn from their slots. The string module is reset as well, because
    // its handle is no longer valid.
    FreeLibrary(m_hResource);
    SetStringResourceModule(nullptr);
    m_hResource = nullptr;
    // Without a bitmap library m_hBitmap is the same handle as m_hResource, which has just been
    // freed; a second FreeLibrary would drop a reference that was not taken.
    if (m_fOwnBitmapModule) FreeLibrary(m_hBitmap);
    m_fOwnBitmapModule = 0;
    m_hBitmap = nullptr;

    // The period is in milliseconds, so 5000 checks the printer every five seconds. With 0, or no
    // such value, no printer timer runs and only the mask timer is left.
    m_printerPeriod = GetPrivateProfileIntW(m_szModelID, L"TrayIconEndTime", 0, m_szDatPath);
    if (m_printerPeriod != 0) m_printerTimer = SetTimer(m_hWnd, kPrinterCheckTimer, m_printerPeriod, nullptr);
    m_maskTimer = SetTimer(m_hWnd, kMaskCheckTimer, kMaskCheckPeriod, nullptr);
    return kStartUpRunning;
}

// Only Unknown counts as a failure; a printer that is Gone gives false, so that the caller goes on
// and treats it as missing. A port-only program has no printer to open and gets false too.
bool CMainFrame::SpoolerFails() const
{
    if (PortOnly() || CheckPrinterPresence(m_szPrinterName) != PrinterPresence::Unknown) return false;
    TrayLogWrite(L"The spooler does not answer.");
    return true;
}

// Returns 1 when this program now holds the slot, and then m_hMap stays open: a named mapping
// lives only as long as someone holds it. In the other cases the handle is closed and 0 ends the
// start, after the running tray program has been told to close (removal) or to reload its icon
// choice.
int CMainFrame::DuplicationChk()
{
    TrayLogWrite(L"CMainFrame::DuplicationChk : start");
    TrayLogWrite(L"enter : MultiExecuteCheck");
    HWND other = nullptr;
    m_hMap = nullptr;
    int r = MultiExecuteCheck(m_szPrinterName, m_szPortName, kMapKindTray, reinterpret_cast<HWND>(-1), &other,
                              &m_hMap);
    TrayLogWrite(L"exit : MultiExecuteCheck");
    TrayLogWriteNumber(L"result", r);
    if (r == kMapStored) {
        TrayLogWrite(L"enter : SethWindow");
        // The check above ran with -1 as the window. This call puts in the real handle, which a
        // later tray program needs for its WM_CLOSE or WM_TRAY_RELOAD. A failure is logged but
        // does not stop the start.
        int s = SethWindow(m_szPrinterName, m_szPortName, m_hWnd, kMapKindTray);
        TrayLogWriteNumber(L"exit : SethWindow", s);
        TrayLogWrite(L"CMainFrame::DuplicationChk : end");
        return 1;
    }
    if (r == kMapInUse && other != nullptr) {
        if (m_fRemove) {
            TrayLogWrite(L"Post WM_CLOSE");
            PostMessageW(other, WM_CLOSE, 0, 0);
        } else {
            PostMessageW(other, WM_TRAY_RELOAD, 0, 0);
        }
    } else {
        ShowMessageBox(nullptr, m_szNoMemory, m_szCaption, MB_OK);
    }
    if (m_hMap != nullptr) CloseHandle(m_hMap);
    m_hMap = nullptr;
    TrayLogWrite(L"CMainFrame::DuplicationChk : end2");
    return 0;
}

int SethWindow(const wchar_t* printer, const wchar_t* port, HWND window, int kind)
{
    // The printer name is the key, and the port name stands in when it is null or empty;
    // SethWindowSub picks the same way, so the map name and the record looked up in it agree.
    const wchar_t* name = printer != nullptr && printer[0] != L'\0' ? printer : port;
    wchar_t mapName[MAX_PATH];
    if (GetMapName(name, mapName, MAX_PATH) <= 0) return -1;
    return SethWindowSub(printer, port, window, kind, mapName);
}

int SethWindowSub(const wchar_t* printer, const wchar_t* port, HWND window, int kind, const wchar_t* mapName)
{
    TrayLogWrite(L"enter : SethWindowSub");
    TrayLogWriteText(L"MapName", mapName);
    TrayLogWriteText(L"PrnName", printer);
    TrayLogWriteText(L"PortName", port);
    TrayLogWriteNumber(L"hWnd", static_cast<int>(reinterpret_cast<LONG_PTR>(window)));
    TrayLogWriteNumber(L"AppSel", kind);
    const wchar_t* name = printer != nullptr && printer[0] != L'\0' ? printer : port;
    if (name == nullptr) return -1;
    // Opens the mapping by name, without creating one, through a second handle. Closing that
    // handle below does not end the mapping while DuplicationChk's m_hMap is open.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mapName);
    if (mapping == nullptr) return -1;
    const int result = SetMapSlot(mapping, name, kind, window);
    CloseHandle(mapping);
    if (result == -1) return -1;
    TrayLogWrite(L"exit : SethWindowSub");
    return result;
}

// Returns 0 when monitoring is switched off or the key path does not fit, and 1 when the start may
// go on. The user's registry entry decides; the data file is asked only when that entry has no
// path or cannot be opened.
int CMainFrame::LoadRegSet()
{
    TrayLogWrite(L"CMainFrame::LoadRegSet");
    wchar_t keyPath[512];
    keyPath[0] = L'\0';
    BOOL network = FALSE;
    GetOrCreateTargetPrnKey(m_szPrinterName, m_szPortName, m_szModelID, &network, keyPath, 512, nullptr);
    if (keyPath[0] != L'\0' && !CopyName(m_szKeyPath, kNameChars, keyPath)) return 0;

    HKEY key = nullptr;
    DWORD enable = 0;
    if (m_szKeyPath[0] != L'\0' && RegOpenKeyExW(HKEY_CURRENT_USER, m_szKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD value = 0;
        DWORD size = sizeof value;
        // Read into a local first, so that a missing value or one of another size leaves
        // m_dwIconSelected as it was.
        if (RegQueryValueExW(key, L"TrayIconSelected", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value)
            m_dwIconSelected = value;
        // The first query has overwritten size with the length it found, so it must be set again.
        size = sizeof enable;
        // A missing value counts as switched off, which is why StartUp deletes a new entry that
        // got no defaults.
        if (RegQueryValueExW(key, L"TrayIconEnable", nullptr, nullptr, reinterpret_cast<BYTE*>(&enable), &size) !=
            ERROR_SUCCESS)
            enable = 0;
        RegCloseKey(key);
        if (enable == 0) return 0;
    } else if (m_szDatPath[0] != L'\0') {
        m_dwIconSelected = GetPrivateProfileIntW(m_szModelID, L"TrayIconSelected", 0, m_szDatPath);
        enable = GetPrivateProfileIntW(m_szModelID, L"TrayIconEnable", 0, m_szDatPath);
        if (enable == 0) return 0;
    }
    // Three pictures only: any other choice shows the first.
    if (m_dwIconSelected > 2) m_dwIconSelected = 0;

    if (!GetLanguageResPath(m_szResPath, kNameChars, m_szDriverName, m_szModelID, m_szPrinterName))
        m_szResPath[0] = L'\0';
    return 1;
}

// Without the resource library the user gets a message and the result is 0. The bitmap library is
// optional: if it has no full path or does not load, the bitmaps are taken from the resource
// library, and m_fOwnBitmapModule stays 0 so that it is not freed twice.
int CMainFrame::LoadResDll(const wchar_t* path)
{
    TrayLogWrite(L"CMainFrame::LoadResDll");
    // Only by full path: a bare name would be looked for along the search path.
    m_hResource = IsFullPath(path) ? LoadLibraryW(path) : nullptr;
    if (m_hResource == nullptr) {
        ShowError(m_szNoFile);
        return 0;
    }
    SetStringResourceModule(m_hResource);
    wchar_t bmpPath[kNameChars];
    HMODULE bitmap = nullptr;
    if (GetBmpDllPath(bmpPath, kNameChars, m_szDriverName, m_szModelID, m_szPrinterName) && bmpPath[0] != L'\0' &&
        IsFullPath(bmpPath))
        bitmap = LoadLibraryW(bmpPath);
    if (bitmap != nullptr) {
        m_hBitmap = bitmap;
        m_fOwnBitmapModule = 1;
    } else {
        m_hBitmap = m_hResource;
    }
    return 1;
}

// Writes 0 to the TrayIconEnable value that LoadRegSet reads, so the next start for this printer
// or port finds monitoring off. An entry that does not exist is not created; the result is then 0.
int CMainFrame::DisableIconReg()
{
    TrayLogWrite(L"CMainFrame::DisableIconReg");
    wchar_t keyPath[512];
    if (GetTargetPrnKey(DisplayName(), PortOnly(), keyPath, 512) != 0 || keyPath[0] == L'\0') return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    DWORD zero = 0;
    LONG r = RegSetValueExW(key, L"TrayIconEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? 1 : 0;
}

// The command line must be a writable buffer, because CreateProcessW may change it in place. Both
// handles are closed at once: the program is not waited for and runs on by itself.
BOOL CMainFrame::StartExe(wchar_t* commandLine)
{
    TrayLogWriteText(L"CMainFrame::StartExe : lpszCmdLine", commandLine);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    BOOL ok = CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (ok) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return ok;
}

int CMainFrame::PortExists(const wchar_t* port)
{
    DWORD needed = 0, count = 0;
    // The first call has no buffer and serves to learn the size. It can succeed only when there is
    // nothing to return.
    if (EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count)) return 0; // no port at all
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return -1;
    std::vector<BYTE> buffer(needed);
    // If the list grew since the size was asked, this call fails and the result is -1, which
    // ChkDelPrn takes as present, so no settings are lost.
    if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return -1;
    const PORT_INFO_1W* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
    // The comparison ignores case: "usb001" finds "USB001".
    for (DWORD i = 0; i < count; ++i)
        if (ports[i].pName != nullptr && lstrcmpiW(ports[i].pName, port) == 0) return 1;
    return 0;
}

// Returns 1 to keep running and 0 once the printer or port is gone and its traces are removed. It
// can run twice for one deletion, first from OnTimer and again from DestroyWindow, so each step
// has to bear finding its work already done.
int CMainFrame::ChkDelPrn()
{
    TrayLogWrite(L"CMainFrame::ChkDelPrn : start");
    TrayLogWriteText(L"PrinterName", m_szPrinterName);
    // While a utility is executing nothing is checked or deleted, and the caller is told to carry
    // on.
    if (m_utyCall.CheckUtyCall(0) == 0) return 1;
    if (PortOnly()) {
        // A program watching a port: present while the spooler lists the port.
        TrayLogWrite(L"enter : PortExists");
        int present = PortExists(m_szPortName);
        TrayLogWrite(L"exit : PortExists");
        TrayLogWriteNumber(L"result", present);
        if (present != 0) return 1;
    } else {
        // Only a printer that is really gone takes the settings with it; a
        // spooler that does not answer now is asked again at the next check.
        TrayLogWrite(L"enter : QD_OpenPrinter");
        const PrinterPresence presence = CheckPrinterPresence(m_szPrinterName);
        TrayLogWrite(L"exit : QD_OpenPrinter");
        TrayLogWriteNumber(L"result", static_cast<int>(presence));
        if (presence != PrinterPresence::Gone) return 1;
    }

    if (m_printerTimer != 0) KillTimer(m_hWnd, m_printerTimer);
    m_printerTimer = 0;
    TrayLogWrite(L"Delete Reg HKCU\\run");
    const wchar_t* name = DisplayName();
    CTrayIconApp::DelOldIconRegFile(HKEY_CURRENT_USER, kRunKeyPath, name);
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        // The Run value bears the display name; without this deletion Windows would go on starting
        // the tray program at logon for a printer that no longer exists.
        RegDeleteValueW(run, name);
        RegCloseKey(run);
    }

    // The entry goes with its subkeys (a plain key deletion would fail on
    // its Notify subkey and leave the entry behind).
    wchar_t keyPath[512];
    if (GetTargetPrnKey(name, PortOnly(), keyPath, 512) == 0 && keyPath[0] != L'\0') DeleteTargetPrnKey(keyPath);

    TrayLogWrite(L"get smart nuvira dll name");
    CDatReader reader;
    // Looked up by driver name rather than through SetupValue, which asks by printer, and the
    // printer is gone by now.
    CWideString dll = reader.GetPrivateRegStringByDriver(m_szDriverName, DriverKeyPath(m_szDriverName),
                                                         L"SMRT_NUVIRA");
    if (dll.IsEmpty()) return 0;
    TrayLogWriteText(L"load smart nuvira dll", dll);
    // A name without a full path is not loaded, so the library search order plays no part.
    HMODULE module = IsFullPath(dll) ? LoadLibraryW(dll) : nullptr;
    TrayLogWriteNumber(L"load smart nuvira dll", static_cast<int>(GetLastError()));
    if (module == nullptr) return 0;
    typedef int(__cdecl * CloseProc)(const wchar_t*);
    // The function is optional: if the library does not export it, the call is skipped and the
    // library is freed.
    CloseProc close = reinterpret_cast<CloseProc>(reinterpret_cast<void*>(GetProcAddress(module, "FY07NuviraCloseExW")));
    if (close != nullptr) {
        TrayLogWriteText(L"call smart nuvira api", m_szPrinterName);
        TrayLogWriteNumber(L"result", close(m_szPrinterName));
    }
    FreeLibrary(module);
    return 0;
}

int CMainFrame::CheckUtyCall()
{
    return m_utyCall.CheckUtyCall(1);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    TrayLogWriteNumber(L"CMainFrame::OnTimer ID", static_cast<int>(id));
    // The timers stay armed, so the check put off here comes round again at the next tick.
    if (m_utyCall.CheckUtyCall(0) == 0) {
        TrayLogWrite(L"return utility executing");
        return;
    }
    // KillTimer does not take back a tick already in the queue. The test against 0 keeps such a
    // late one from matching a timer that has been stopped.
    if (id == m_maskTimer && m_maskTimer != 0) {
        TrayLogWrite(L"CMainFrame::OnTimer : Mask check");
        // Stopped for the length of the check and armed again only if the program goes on, so
        // ticks do not pile up and none follows the WM_CLOSE.
        KillTimer(m_hWnd, m_maskTimer);
        m_maskTimer = 0;
        if (IsJovInvalid(m_szPrinterName)) {
            // The program closes whatever this returns. The call only clears the settings if the
            // printer has really been deleted; one that still exists keeps them.
            ChkDelPrn();
            TrayLogWrite(L"Post WM_CLOSE(1)");
            PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        } else {
            m_maskTimer = SetTimer(m_hWnd, kMaskCheckTimer, kMaskCheckPeriod, nullptr);
        }
    } else if (id == m_printerTimer && m_printerTimer != 0) {
        TrayLogWrite(L"CMainFrame::OnTimer : Printer check");
        KillTimer(m_hWnd, m_printerTimer);
        m_printerTimer = 0;
        // With m_fIconInstall set ChkDelPrn is not called at all, and the timer is simply armed
        // again for another period.
        if (m_fIconInstall || ChkDelPrn() != 0) {
            m_printerTimer = SetTimer(m_hWnd, kPrinterCheckTimer, m_printerPeriod, nullptr);
        } else {
            TrayLogWrite(L"Post WM_CLOSE(2)");
            PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        }
    }
}

// Called when the system window is already being destroyed. Timers, map handle and menu are
// cleared as they are released, so a repeated call passes over them; m_nid.hWnd serves the same
// end for the icon.
int CMainFrame::DestroyWindow()
{
    TrayLogWrite(L"CMainFrame::DestroyWindow");
    if (m_maskTimer != 0) KillTimer(m_hWnd, m_maskTimer);
    m_maskTimer = 0;
    if (m_hMap != nullptr) {
        ReleaseMapSlot(m_hMap, m_szPrinterName, m_szPortName, kMapKindTray);
        CloseHandle(m_hMap);
        m_hMap = nullptr;
    }
    if (m_nid.hWnd != nullptr) {
        Shell_NotifyIconW(NIM_DELETE, &m_nid);
        m_nid.hWnd = nullptr;
    }
    if (m_hMenu != nullptr) DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    if (m_printerTimer != 0) KillTimer(m_hWnd, m_printerTimer);
    m_printerTimer = 0;
    // Comes last, when both timers are stopped and the slot is free, so a printer deleted since
    // the last tick still has its settings removed.
    ChkDelPrn();
    return 0;
}

LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer can be null while a message arrives, so each use below is guarded.
    CMainFrame* frame = g_pMainFrame;
    switch (message) {
    case WM_DESTROY:
        TrayLogWrite(L"WM_DESTROY");
        if (frame != nullptr) {
            frame->CheckUtyCall();
            frame->DestroyWindow();
        }
        PostQuitMessage(0);
        break;
    case WM_CLOSE:
        TrayLogWrite(L"WM_CLOSE");
        // Nothing is done here on purpose: DefWindowProcW below destroys the window, and that
        // brings WM_DESTROY.
        break;
    case WM_DRAWITEM:
        if (frame != nullptr) frame->OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MEASUREITEM:
        if (frame != nullptr) frame->OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        break;
    case WM_COMMAND:
        if (frame != nullptr) {
            UINT id = LOWORD(wParam);
            if (id == kCmdPrinterStatus)
                frame->OnPrinterStatus();
            else if (id == kCmdPreferences)
                frame->OnMonitoringPreferences();
            else if (id >= kCmdExFirst && id <= kCmdAuxLast)
                frame->OnUniAux(id);
        }
        break;
    case WM_TIMER:
        if (frame != nullptr) frame->OnTimer(wParam);
        break;
    case WM_TRAY_NOTIFY:
        if (frame != nullptr) frame->OnTrayNotify(wParam, lParam);
        break;
    case WM_TRAY_RELOAD:
        if (frame != nullptr) frame->ReloadIconSelection();
        break;
    default:
        break;
    }
    // Handled messages come through here too, so the result is the default one for every message.
    return DefWindowProcW(window, message, wParam, lParam);
}
