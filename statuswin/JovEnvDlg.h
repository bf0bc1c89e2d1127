// CJovEnvDlg: the monitoring preferences of one printer (template 100 of
// the model's resource library): which kinds of event show the status
// window (the notification list), status sounds, the notification-area icon
// and which of three icons, and whether a shared printer may be monitored
// from this computer, which on Windows NT also installs, renews or removes
// the monitor server service. The values live in the printer's
// monitored-printer key below HKEY_CURRENT_USER; they change only on OK
// (and where a missing value is written back with its default).
//
// Not one of the engine's dialog bases: its own dialog procedure (object
// in DWLP_USER), run with DialogBoxParamW.
#pragma once

#include "NotifyListView.h"
#include "TrayIconSelector.h"
#include "WideString.h"

#include <windows.h>
#include <htmlhelp.h>

#ifndef _WIN64
static_assert(sizeof(HH_WINTYPE) == 196, "the HTML Help window type record is 196 bytes");
#endif

// One row of the notification list: the class, its on/off value, the name
// of its value in the printer's "Notify" key ("%03d" of the class) and the
// item's text.
struct NotifyRecord {
    DWORD notifyClass;
    DWORD value;
    WCHAR valueName[260];
    WCHAR text[260];
};

class CJovEnvDlg {
public:
    enum {
        TemplateId = 100,
        ItemNotifyList = 200,
        ItemSoundIcon = 201,
        ItemSound = 202,
        ItemDefaults = 203,
        ItemTrayIconPicture = 204,
        ItemTraySelector = 205,
        ItemTrayEnable = 206,
        ItemPreview = 207,
        ItemShared = 208,
        ItemNotifyGroup = 220,
        ItemTrayGroup = 221,
        ItemTrayText1 = 222,
        ItemTrayText2 = 223,
        ItemHelp = 9,
        IconInfo = 611,
        IconSound = 612,
        StringHelpMenu = 244,
        CommandHelpMenu = 243,
        StringBoxCaption = 1100,
        StringSharedWarning = 1226,
        StringCaptionPrefix = 1360,
        TopicDialog = 0x3000,
        TopicNotify = 0x3005,
        TopicTrayIcon = 0x3010,
        TopicShared = 0x3015,
        TopicOrderPopup = 0x3020,
        TopicPromotion = 0x3025,
    };

    explicit CJovEnvDlg(HWND parent);
    CJovEnvDlg(const CJovEnvDlg&) = delete;
    CJovEnvDlg& operator=(const CJovEnvDlg&) = delete;

    // Virtual operations, in this order.
    virtual int IsResourceLoaded() const { return m_resourceLoaded; }
    virtual int IsTrayIconEnabled() const { return static_cast<int>(m_trayIconEnable); }
    // 1 when the printer key could be opened, else 0.
    virtual int GetFromReg();
    virtual int SetToReg();
    virtual ~CJovEnvDlg();
    virtual void LoadResourceDll();
    // 1: controls to fields; 0: fields to controls.
    virtual void UpdateData(int toFields);
    virtual INT_PTR DoModal();
    // Added after the operations above.
    virtual BOOL OnInitDialog();
    virtual UINT GetTemplateId() const { return TemplateId; }

    void SetPrinterInfo(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                        const wchar_t* profilePath, const wchar_t* resourcePath);

    // The monitor server service (named by the set-up value
    // JOVSRV_INTERNALNAME, else "KAVRI_PM_RPCV2_02"): -2 the service manager
    // cannot be reached, -1 no such service, 0 its state cannot be read,
    // 2 running, 1 any other state.
    int ChkSRP();
    // on 1: copies the driver's monitor server program into the protected
    // service folder and runs the copy with " /IS" (installs and starts the
    // service); on 0 runs the copy with " /R" (removes it). 1 started; -1
    // no program or folder; -2 the program cannot be read; -3 the folder
    // cannot be made safe (nothing is copied or started); -4 the copy
    // failed; -5 the copy did not start.
    int SetSRP(int on);
    // Renews the copy when the driver's program was written after it: the
    // service is removed, the program copied and the service installed
    // again. 0 nothing to renew; 1 renewed; -1 no path; -3 the program's
    // times cannot be read, or the folder cannot be made safe.
    int UpdateServiceCopy();

    // The security of the service folder and of the folder above it, when
    // they are made: owned by Administrators, a protected list (nothing
    // inherited) with full control for the system and Administrators, read
    // and run for users. A self-relative descriptor to free with LocalFree;
    // null when it cannot be built.
    static PSECURITY_DESCRIPTOR NewServiceFolderSecurity();
    // Whether a folder's owner may own the folder the service runs from:
    // Administrators or the system. Anyone else could change what is in it.
    static bool IsTrustedFolderOwner(PSID owner);
    // How a folder's owner is read (GetNamedSecurityInfoW unless replaced;
    // null restores it): true and the owner's SID copied into owner (of
    // ownerBytes) when it was read. Tests replace it, as not every system
    // keeps the owners of folders.
    typedef bool (*FolderOwnerReader)(const wchar_t* folder, PSID owner, DWORD ownerBytes);
    static void SetFolderOwnerReader(FolderOwnerReader reader);
    // The folder that the service copy lives in ("" when none can be made).
    CWideString GetServiceFolder() const;
    // How the service manager is opened (OpenSCManagerW on this computer
    // unless replaced; null restores it). Tests give one that fails.
    typedef SC_HANDLE (*ServiceManagerOpener)(DWORD access);
    static void SetServiceManagerOpener(ServiceManagerOpener opener);

    // True when the user's token has the Administrators group in effect (a
    // deny-only Administrators entry does not count).
    static bool IsAdministrator();

    // The topic of a control of this dialog (the template id names the
    // dialog itself); 0 when the control has none.
    int TopicOf(int controlId) const;

    // State for callers and tests.
    HWND GetWindow() const { return m_hWnd; }
    int IsDuplicate() const { return m_duplicate; }
    DWORD GetTrayIconSelected() const { return m_trayIconSelected; }
    DWORD GetSoundNotifyEnable() const { return m_soundNotifyEnable; }
    DWORD GetMonitoringAllowed() const { return m_monitoringAllowed; }
    const CWideString& GetHelpFile() const { return m_helpFile; }
    const CWideString& GetPrinterKey() const { return m_printerKey; }
    int GetNotifyCount() const { return m_recordCount; }
    const NotifyRecord* GetNotifyRecords() const { return m_records; }

protected:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnCommand(WORD id);
    // Extra rows of the topic table of the derived dialog.
    virtual int ExtraTopicOf(int controlId) const { return 0; }

    void OnDestroy();
    void OnOK();
    void OnHelpButton();
    BOOL OnHelpInfo(const HELPINFO* info);
    void OnContextMenu(HWND window, int x, int y);
    bool PopUpHelpMenu();
    // The context window type, then the topic in it.
    void ShowTopic(int topic);
    void DisplayTopic(int topic);
    void SetContextWindowType();
    void WinHelpTable(HWND window, UINT command);
    void HtmlHelpTable(HWND window, UINT command);

    void CreateNtfyList();
    void FreeRecords();
    void RestoreDefaults();
    void OnTrayIconSwitch();
    void OnTrayIconSelected(int index);
    void ShowPreview();
    void InitSharedCheck();
    void OnSharedClick();
    int IsEnableSharedCheck();
    int IsNWLinkInstalled() const;
    CWideString ProfileString(const wchar_t* key, const wchar_t* defaultText, int size) const;
    int ProfileInt(const wchar_t* key, int defaultValue) const;
    CWideString SetupString(const wchar_t* name) const;
    int SetupDword(const wchar_t* name) const;
    CWideString ServiceName() const;
    bool ServiceCopyPaths(CWideString& source, CWideString& destination) const;

    // Fields.
    NotifyRecord* m_records;
    int m_recordCount;
    CWideString m_helpFile;
    HBITMAP m_previews[4];
    HICON m_icons[2];  // icons 611 and 612 of the two pictures
    HMODULE m_resource;
    HMODULE m_bitmap;
    int m_ownBitmap;
    DWORD m_trayIconSelected;
    DWORD m_allowedAtStart;
    int m_smartModel;
    int m_sharedCheckEnabled;
    DWORD_PTR m_helpCookie;
    CWideString m_serverInternalName;
    HH_WINTYPE m_winType;
    HWND m_hWnd;
    HWND m_parent;
    int m_soundHidden;
    int m_resourceLoaded;
    CWideString m_modelId;
    CWideString m_portName;
    CWideString m_printerName;
    CWideString m_driverName;
    CWideString m_printerKey;
    CWideString m_resourcePath;
    TrayIconSelector m_selector;
    NotifyListView m_list;
    DWORD m_trayIconEnable;
    DWORD m_monitoringAllowed;
    DWORD m_soundNotifyEnable;
    int m_generation;
    int m_duplicate;
    DWORD m_platformId;
    CWideString m_profilePath;
    // Kept while the window lives (the printer's preferences slot).
    HANDLE m_map;
    // The caption text of the help window type read at start.
    CWideString m_winTypeCaption;
    // The string module before the resource library became it.
    HINSTANCE m_previousStringModule;
    int m_stringModuleSet;
};
