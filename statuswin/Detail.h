// CDetail: the status window of one printer. A dialog (template 102 of the
// model resource module) that runs its own message loop on the caller's
// thread until it closes. It polls the printer through its status channel,
// decodes each result into a printer status, picks the window's next form
// from the condition table, passes the status to the views, plays the
// status sound and closes itself when the table says so. It also owns the
// command channels the buttons send through, the watchdog that notices a
// silent status thread and the progress meter of the printer's jobs.
#pragma once

#include "DialogBase.h"
#include "DialogView.h"
#include "DetailZxStatus.h"
#include "ProgressInfo.h"
#include "ProgressMeter.h"
#include "StatusInfo.h"
#include "StatusSound.h"
#include "WatchDog.h"
#include "WideString.h"
#include "ZxCmdChnl.h"

#include <windows.h>

// Messages the status window handles besides those of its threads.
enum : UINT {
    WM_USERADDJOB = WM_USER + 5,
    WM_USERDETAIL = WM_USER + 6,
    WM_DETAIL_POPUP_REQUEST = WM_USER + 7, // sent by a second pop-up window; not handled
    WM_DETAIL_EMERGENCY = WM_USER + 50,
    WM_WAITDIALOG_WINDOW = WM_USER + 70,
    WM_WAITDIALOG_ALERT = WM_USER + 71,
};

// Window timers.
enum : UINT_PTR {
    kDetailProgressTimer = 9,
    kDetailWaitTimer = 10,
    kDetailCommErrTimer = 11,
};

// Extra system-menu command that opens the version dialog (912..927).
enum : UINT { kDetailVersionCommand = 912 };

// The condition table: {current form or -1, condition flags, next form}.
struct DetailCondition {
    int current;
    DWORD flags;
    int next;
};
enum : DWORD {
    kCondNormal = 0x1,
    kCondAlert = 0x2,
    kCondNoJob = 0x100,
    kCondPrinting = 0x200,
    kCondWaiting = 0x400,
    kCondAutomatic = 0x10000,
    kCondSameStatus = 0x20000,
    kCondHelpWindow = 0x100000,
};
extern const DetailCondition ConditionTable[15];

class CDetail : public CDialogBase {
public:
    explicit CDetail(HWND parent = nullptr);
    ~CDetail() override;

    using CDialogBase::DoModal;
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Runs the window for a printer (type: JOV_DLGTYPE_*; the job block is
    // kept for the progress form). 2 when the printer's driver is not known,
    // else the loop's result (-1 no dialog, IDOK, IDCANCEL).
    virtual int DoModal(const wchar_t* printer, const wchar_t* port, const wchar_t* model, const wchar_t* profile,
                        int type, const void* jobBlock, int jobBlockSize, HINSTANCE module);
    virtual int OnOK();
    virtual int OnInitDialog();

    int SetPrinterData(const wchar_t* printer, const wchar_t* port, const wchar_t* model, const wchar_t* profile);
    int GetNotifyFlags(const CPrinterStatus* status, int* sound, int* simpleStatusNo);
    int IsAlertStatus(const CPrinterStatus* status);
    int InitZxapiObject(const wchar_t* printer, const wchar_t* port);
    int UpdateStatus(int reason, int value);
    int StatusProc(int reason, int value);
    int GetStatus(int result);
    int SetDefStatus();
    void CheckWaitPaperReamain(DWORD channel, const BYTE* reply, int size);
    int CheckDialogCondition(const CPrinterStatus* status, const CProgressInfo* snapshot);
    CPrinterStatus* GetJovDispInfoPrt(CProgressInfo** snapshotCopy);
    int SetSoundStatus(const CPrinterStatus* status);
    int EndProc();
    void Emergency();
    int LoadErrorTextSwitches();

    // The window that runs at the moment in this process (the watchdog's
    // emergency procedure reaches it through this), null when none.
    static CDetail* GetRunningWindow();

    // The spooler's job list, job control and printer open that the offline
    // cancel calls (EnumJobsW, SetJobW, OpenPrinterW). Tests replace them to
    // play a queue; null puts the spooler's back. Wine's spooler lists no
    // jobs and keeps no access rights.
    typedef BOOL(WINAPI* JobListProc)(HANDLE printer, DWORD firstJob, DWORD jobs, DWORD level, LPBYTE buffer,
                                      DWORD size, LPDWORD needed, LPDWORD returned);
    typedef BOOL(WINAPI* JobControlProc)(HANDLE printer, DWORD jobId, DWORD level, LPBYTE info, DWORD command);
    typedef BOOL(WINAPI* PrinterOpenProc)(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
    static void SetJobProcs(JobListProc list, JobControlProc control, PrinterOpenProc open = nullptr);

    // For the job, wait-dialog and pop-up handlers that work with the
    // window's state.
    CDialogView& GetDialogView() { return m_view; }
    CProgressMeter& GetProgressMeter() { return m_meter; }
    CProgressInfo& GetProgressInfo() { return m_progress; }
    CRITICAL_SECTION& GetLock() { return m_lock; }
    CDetailZxStatus* GetStatusChannel() const { return m_status; }
    CZxCmdChnl* GetCommandChannel() const { return m_command; }
    CZxCmdChnl* GetResetChannel() const { return m_reset; }
    CZxCmdChnl* GetRemoteChannel() const { return m_remote; }
    const CPrinterStatus* GetCurrentStatus() const { return m_current; }
    const CWideString& GetPrinterKey() const { return m_printerKey; }
    const CWideString& GetPrinterName() const { return m_printerName; }
    const CWideString& GetPortName() const { return m_portName; }
    const void* GetJobBlock() const { return m_jobBlock; }
    HWND GetWaitDialog() const { return m_waitDialog; }
    HWND GetHelpWindow() const { return m_helpWindow; }
    int IsAutomaticMode() const { return m_automatic; }
    void SetAutomaticMode(int value) { m_automatic = value; }
    int IsPopupPosition() const { return m_popupPosition; }
    int IsClosing() const { return m_closing; }
    int IsCommErrHoldOffOver() const { return m_holdOffOver; }
    int IsPaperRemain() const { return m_paperRemain; }
    void SetPaperRemain(int value) { m_paperRemain = value; }
    int GetSupportKind() const { return m_supportKind; }
    const CWideString& GetSupportTarget() const { return m_supportTarget; }
    int GetLastSounded() const { return m_lastSounded; }
    // Replaces the current status (owned from now on) under the lock.
    void ReplaceStatus(CPrinterStatus* status);

    // Job progress, wait dialogs and pop-ups after a status.
    // A job packet (WM_COPYDATA, or the job block of a progress start),
    // read with the size the message carries: 1 taken, 0 not loadable.
    virtual int OnCopyData(const COPYDATASTRUCT* data);
    virtual void OnUserAddJob(WPARAM option, LPARAM jobId);
    // wParam: 1 the progress timer, 2 after the wait dialogs, else the meter.
    virtual void OnProgressIFStatus(WPARAM source, LPARAM jobId);
    virtual void OnProgressIFWait(WPARAM wParam, LPARAM jobId);
    virtual void OnNotifyJobInit();
    // Follows the meter's current job into the progress snapshot; 1.
    int ProgressTimer();
    // The ordering pop-up after a decoded status.
    virtual void PopupInkOrder();
    // The ink-monitor pop-ups after a progress refresh.
    virtual void PopupInkMonitor();
    int IsWaitDialogRunning() const { return m_waitDialogRunning; }
    UINT_PTR GetWaitTimer() const { return m_waitTimer; }
    DWORD GetLastJobId() const { return m_lastJobId; }
    // The colour letters the ink-monitor bookkeeping stores for an ink
    // code; null for a code not in the table.
    static const wchar_t* InkColorLetters(unsigned code);

    // Commands and window handling.
    void OnSubBtn();
    void OnZxSendRev(WPARAM channel, LPARAM result);
    void OnPrnStopBtn();
    void OnPrnPauseBtn();
    void OnTimer(UINT_PTR id);
    void OnTroubleShootBtn();
    CWideString OpenSupport(int* kind);
    void InitSupportButton();
    void InitInkOrderButton();
    void InitWhereToBuyText();
    void OnSupportBtn();
    void OnTipBtn();
    void OnTipHelpBtn();
    void OnInkTankViewCtrlBtn();
    void OnBuyInkBtn();
    void OpenPrintQueue();
    void OnServiceCall();
    void OnSysCommand(WPARAM command);
    void OnClose();
    void OnUserDetail();
    void RestorePosition();
    void SavePopupPosition();
    void OnMoving(RECT* rect);
    void OnWindowPosChanging(WINDOWPOS* pos);
    void OnSize(UINT sizeType, int width, int height);

    void OnCommand(int id);
    HBRUSH OnCtlColorStatic(HDC dc, HWND control);

private:
    void OnResultZXStatus(int result);
    void OnResultZXStChannel(int code);
    void OnResultZXDeviceID(int code);
    // A channel or device-identifier failure (reason 3 or 2 of UpdateStatus).
    void OnCommunicationFailure(const wchar_t* scope, int reason, int code);
    // The communication error texts, at most once per window.
    void ShowErrorTextsOnce();
    void Close();
    // The status with a forced number on the selected status channel (the
    // first of the table when none is selected).
    CPrinterStatus* MakeForcedStatus(int statusNo);
    // The communication status number for a failed poll (72, 22 or 21),
    // 1000 while the hold-off turns a plain error into "searching".
    int PickCommErrorNo();
    void ClearPaperRemainWait();
    int ReadEnableGetStatusErr();
    CWideString LoadText(UINT id) const;
    // Support button, ink-order button and where-to-buy text.
    void InitButtons();
    void CancelOfflineJobs();
    // Calls the utility library's entry point of a trouble-shooting type.
    void RunUtilityEntry(const wchar_t* library, int type, int param);

    HWND m_helpWindow;
    int m_closing;
    CStatusInfo m_statusInfo;
    CPrinterStatus* m_current;
    CDialogView m_view;
    CDetailZxStatus* m_status;
    CZxCmdChnl* m_command;
    CZxCmdChnl* m_reset;
    CZxCmdChnl* m_remote;
    int m_popupPosition;
    int m_automatic;
    int m_moving;
    UINT_PTR m_waitTimer;
    DWORD m_waitJobId;
    HWND m_waitDialog;
    CRITICAL_SECTION m_lock;
    CProgressMeter m_meter;
    CProgressInfo m_progress;
    CWideString m_supportTarget;
    int m_supportKind;
    CWatchDog m_watchDog;
    HINSTANCE m_resModule;
    int m_type;
    const void* m_jobBlock;
    DWORD m_jobBlockSize;
    int m_progressTimerRunning;
    UINT_PTR m_progressTimer;
    int m_inProgressTimer;
    CWideString m_printerKey;
    int m_portOnly;
    CWideString m_printerName;
    CWideString m_modelId;
    CWideString m_portName;
    CWideString m_profile;
    CStatusSound* m_sound;
    int m_lastSounded;
    int m_enableGetStatusErr;
    int m_errorBox;
    UINT_PTR m_commErrTimer;
    int m_holdOffOver;
    int m_waitDialogRunning;
    DWORD m_lastJobId;
    int m_troubleAction;
    int m_resetReplies;
    HBRUSH m_brush388;
    int m_paperRemain;
    int m_slotTaken;
    // The window's own icons (621), destroyed with the window object.
    HICON m_icons[2];
    // 1 once this window stopped its progress meter (suspend, log-off).
    int m_meterStopped;
};

// The watchdog's emergency procedure: tells the running window.
void EmergencyProc();
