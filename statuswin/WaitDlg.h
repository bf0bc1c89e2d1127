// CWaitDlg: switches the status agent of the communication library on or
// off for shared-printer monitoring and shows a small wait dialog (template
// 111 of the given resource library) until the component doing the work
// answers with a window message, at most ten seconds. The work is done by
// the agent-control library (CSAgentCtrl) when the driver configures one,
// otherwise by the communication library's set-up program "zxapiset.exe"
// (folder from HKLM "Software\KAVRI\ZXAPIInfo" InstallDir), told on its
// command line to post WM_USER+10 to this dialog when done.
#pragma once

#include "SAgentCtrl.h"
#include "WideString.h"

#include <windows.h>

// Posted by the set-up program to the dialog named on its command line.
#define WM_ZXAPISET_DONE (WM_USER + 10)

class CWaitDlg {
public:
    enum {
        TemplateId = 111,
        ItemText = 222,
        CaptionStringId = 1360,
        TextStringId = 3003,
        StartTimerId = 1,
        StartDelayMs = 100,
        ReplyTimerId = 10,
        ReplyTimeoutMs = 10000,
    };
    enum Mode { ModeOff = 0, ModeOn = 1 };

    // Without agent control: the set-up program does the switch.
    CWaitDlg(const wchar_t* resourcePath, HWND owner);
    // With the agent control of the printer's driver, when it configures one.
    CWaitDlg(const wchar_t* driverName, const wchar_t* printerName, const wchar_t* resourcePath, HWND owner);
    virtual ~CWaitDlg();
    CWaitDlg(const CWaitDlg&) = delete;
    CWaitDlg& operator=(const CWaitDlg&) = delete;

    virtual BOOL OnInitDialog();

    // Runs the switch for the mode: 1 when it was started and a reply was
    // waited for, else 0 (also without a resource library).
    int DoModal(int mode);
    // 1 when the switch was started and a reply is to be waited for.
    int SetSAgentEx(int mode);
    // 1 when the set-up program was started with the "/Agt=On" (on) or
    // "/Agt=Off" switch.
    int RunZxApiSet(int on);

    HWND GetWindow() const { return m_hWnd; }
    bool HasAgentControl() const { return m_agent.IsReady(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void StopTimer();
    void LoadLibraryFrom(const wchar_t* path);

    HWND m_hWnd;
    HWND m_owner;
    HMODULE m_library;
    int m_result;
    UINT_PTR m_timer;
    int m_firstTick;
    int m_mode;
    CWideString m_driverName;
    CWideString m_printerName;
    CSAgentCtrl m_agent;
};
