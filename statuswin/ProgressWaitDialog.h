// ProgressWaitDialog: base of the dialogs the status window shows while a
// print job waits for the user. For the dialog's lifetime it takes over the
// progress meter's notices (WM_PROGRESSIF_STATUS / WM_PROGRESSIF_WAIT come
// to the dialog), optionally reads the printer's status once on a status
// channel of its own, and ends when the job goes on. Every way out gives
// the meter's notices back to the window that had them before.
#pragma once

#include "DialogBase.h"
#include "StatusInfo.h"

#include <windows.h>

class CProgressMeter;
class CZxStatChannel;

class ProgressWaitDialog : public CDialogBase {
public:
    // useStatusChannel 1: Run opens a status channel for the printer and
    // the dialog reads one status on it.
    ProgressWaitDialog(UINT templateId, HWND parent, int useStatusChannel);
    ~ProgressWaitDialog() override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Closes and deletes the status channel, if any.
    virtual void CloseStatusChannel();
    // The dialog's end code; 1 without showing anything when the meter, the
    // printer name or the job id is missing, or when a status channel is
    // wanted but cannot be opened. nameKind 1 printer name, 0 port name.
    virtual int Run(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId);
    // Gives the notices back, stops the status thread, closes the channel
    // and ends the dialog's loop with the result. Later calls do nothing.
    virtual void End(int result);
    virtual INT_PTR OnInitDialog();
    // The job went on: ends with 2.
    virtual INT_PTR OnProgressIFStatus(WPARAM wParam, LPARAM lParam);
    // A further wait notice: passed on to the forwarding window, ends with 1.
    virtual INT_PTR OnProgressIFWait(WPARAM wParam, LPARAM lParam);
    // The status channel could not be used: ends with 1.
    virtual INT_PTR OnResultZXStChannel(WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnResultZXStatus(WPARAM wParam, LPARAM lParam) = 0;

    // The window that gets the wait notices passed on (the status window);
    // the parent given to the constructor until set.
    void SetForwardWindow(HWND window) { m_forwardWindow = window; }
    HWND GetForwardWindow() const { return m_forwardWindow; }

    DWORD GetWaitType() const { return m_waitType; }
    DWORD GetJobId() const { return m_jobId; }
    CProgressMeter* GetProgressMeter() const { return m_meter; }
    CZxStatChannel* GetStatusChannel() const { return m_channel; }
    bool IsEnded() const { return m_ended; }

protected:
    // Points the meter's notices at this dialog, keeping the window that
    // had them.
    void TakeOverNotices();
    // Brings the dialog in front of other windows and shows it.
    void BringToFront();

    HWND m_savedNoticeWindow;
    CStatusInfo m_statusInfo;
    DWORD m_waitType;
    CProgressMeter* m_meter;
    DWORD m_jobId;
    CZxStatChannel* m_channel;
    int m_useStatusChannel;
    HWND m_forwardWindow;

private:
    int RunLoop();
    // Everything End does before the loop ends; once.
    void Release();

    bool m_noticesTaken;
    bool m_ended;
};
