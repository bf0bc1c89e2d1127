// CMainFrame: the tray program's hidden main window for one printer (or one
// port). It owns the printer's slot in the shared printer map, the
// notification-area icon and its popup menu, and two timers that end the
// program when the printer is deleted or its monitoring is switched off.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "ExMenuSlot.h"
#include "WideString.h"
#include "UtyCall.h"

class CDatRegistry;

// Window class and name of every tray program (also what a starting tray
// program looks for).
extern const wchar_t kTrayClassName[];   // "TrayIconWClass"
extern const wchar_t kTrayWindowName[];  // "JOV3 TrayIcon"

// Private messages of the main window.
const UINT WM_TRAY_NOTIFY = WM_USER + 100;  // 0x464: icon callback, lParam the mouse message
const UINT WM_TRAY_RELOAD = WM_USER + 200;  // 0x4C8: a second tray program of the printer

// Timers.
const UINT_PTR kPrinterCheckTimer = 2;
const UINT_PTR kMaskCheckTimer = 4;
const UINT kMaskCheckPeriod = 3000;

// Menu ids.
const UINT kMenuResourceId = 801;
const UINT kCmdPrinterStatus = 900;
const UINT kCmdPreferences = 901;
const UINT kCmdExFirst = 920;
const UINT kCmdExLast = 998;     // last id with a menu value and a slot
const UINT kCmdAuxLast = 999;    // last id that WM_COMMAND hands to OnUniAux
const UINT kCmdShellFirst = 950; // from here on: program and arguments, no command file
const int kExMenuSlots = 79;
const UINT kTrayIconFirst = 700; // 700, 701, 702

// Results of StartUp.
enum TrayStartUp { kStartUpDisable = -1, kStartUpEndQuietly = 0, kStartUpRunning = 1 };

class CMainFrame {
public:
    static const int kNameChars = 260;

    CMainFrame();
    // Deletes the slots' bitmaps, frees the slot array, closes the utility
    // semaphore.
    virtual ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Releases what the object holds (timers, map slot, icon, menu) and runs
    // the printer check once more. It does not destroy the system window. 0.
    virtual int DestroyWindow();

    // 1 when the window exists.
    int Create(const wchar_t* className, const wchar_t* windowName, DWORD style, HINSTANCE instance);
    // 1 when the four names fit (each at most 259 characters).
    int SetNames(const wchar_t* modelId, const wchar_t* printer, const wchar_t* port, const wchar_t* driver);
    void SetFlags(int remove, int iconInstall) { m_fRemove = remove; m_fIconInstall = iconInstall; }

    int StartUp();
    int DuplicationChk();
    int LoadRegSet();
    int LoadResDll(const wchar_t* path);
    int DisableIconReg();
    BOOL StartExe(wchar_t* commandLine);
    int ChkDelPrn();
    // 1 the spooler lists the port, 0 it does not; -1 (counted as present)
    // when the ports cannot be read.
    static int PortExists(const wchar_t* port);
    int CheckUtyCall();
    void OnTimer(UINT_PTR id);

    // Icon and menu.
    int SetTrayIcon(DWORD index, int add);
    int ReloadIconSelection();
    int OnTrayNotify(WPARAM id, LPARAM message);
    int IsRtlOS(HMENU popup);
    int AddExMenu(HMENU popup);
    int GetDepExeName(wchar_t* out, int size);
    int IsEnableInkOrder();
    int IsInkOrderMenu(UINT id, const wchar_t* orderingName);
    int GetDriverUpdateExeName(wchar_t* name, int size, wchar_t* folder, int folderSize);
    int IsDriverUpdateMenu(UINT id, const wchar_t* name);
    int IsDriverUpdateItem(UINT id);
    void OnPrinterStatus();
    void OnMonitoringPreferences();
    int StartJOVExe(const wchar_t* path, int preferences);
    void OnUniAux(UINT id);
    void OnMeasureItem(MEASUREITEMSTRUCT* item);
    void OnDrawItem(const DRAWITEMSTRUCT* item);

    HWND GetWindow() const { return m_hWnd; }
    const wchar_t* GetPrinterName() const { return m_szPrinterName; }
    const wchar_t* GetPortName() const { return m_szPortName; }

private:
    // The printer name, or the port name when the printer name is empty.
    const wchar_t* DisplayName() const { return m_szPrinterName[0] != L'\0' ? m_szPrinterName : m_szPortName; }
    bool PortOnly() const { return m_szPrinterName[0] == L'\0'; }
    // True when the printer's spooler does not answer now (its open fails
    // while the printer list holds it, or cannot be read).
    bool SpoolerFails() const;
    // The set-up data value named by the id in decimal under the menu key,
    // and a value under the driver key; while the menu is built they come
    // from the data read once for it (m_pMenuData), else from a query.
    CWideString MenuValue(UINT id) const;
    CWideString DriverValue(const wchar_t* valueName) const;
    CWideString SetupValue(const CWideString& keyPath, const CWideString& valueName) const;
    // AddExMenu's work, with the set-up data read.
    int BuildExMenu(HMENU popup);
    void ShowError(const wchar_t* text);

    ExMenuSlot* m_pExMenu;
    WCHAR m_szPortName[kNameChars];
    WCHAR m_szModelID[kNameChars];
    WCHAR m_szPrinterName[kNameChars];
    WCHAR m_szDriverName[kNameChars];
    WCHAR m_szKeyPath[kNameChars];
    HWND m_hWnd;
    HMENU m_hMenu;
    HANDLE m_hMap;
    WCHAR m_szCaption[kNameChars];
    WCHAR m_szStatusFailed[kNameChars];
    WCHAR m_szPrefsFailed[kNameChars];
    WCHAR m_szNoMemory[kNameChars];
    WCHAR m_szNoFile[kNameChars];
    int m_fRemove;
    int m_fIconInstall;
    HICON m_hIcons[3];
    DWORD m_dwIconSelected;
    NOTIFYICONDATAW m_nid;
    HMODULE m_hResource;
    HMODULE m_hBitmap;
    int m_fOwnBitmapModule;
    WCHAR m_szResPath[kNameChars];
    CUtyCall m_utyCall;
    int m_fRtl;
    WCHAR m_szDatPath[kNameChars];
    UINT_PTR m_printerTimer;
    UINT m_printerPeriod;
    int m_exMenuCount;
    UINT_PTR m_maskTimer;
    // The printer's set-up data while AddExMenu builds the menu (null
    // otherwise): the menu reads it once, not once per value.
    const CDatRegistry* m_pMenuData;
};

// The one main-window object (null before it is made and after the end).
extern CMainFrame* g_pMainFrame;

LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stores the window in the kind's slot of the printer's (or port's) record
// of the shared printer map: 0 stored; -1 no map or view; -2 the name is not
// in the map; 1 the table ended without the name.
int SethWindow(const wchar_t* printer, const wchar_t* port, HWND window, int kind);
int SethWindowSub(const wchar_t* printer, const wchar_t* port, HWND window, int kind, const wchar_t* mapName);

// Draws the system's small shield icon; the shell call's result, -1 when
// the shell has no stock icons.
HRESULT Qd_SHGetStockSmallIconInfo(HDC hdc, int x, int y, int width, int height);
