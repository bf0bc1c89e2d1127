// CInkSetDlg: the wait dialog of a job that needs another ink set than the
// one installed (wait reason 8). It stays hidden while it reads the
// printer's status once; when an installed ink does not match the job's
// ink set it shows which black ink is installed and lets the user resume
// (1) or stop the job (2). With every ink matching it ends with 1 unseen.
#pragma once

#include "ProgressWaitDialog.h"
#include "WindowBase.h"

#include <windows.h>

class CInkSetDlg : public ProgressWaitDialog {
public:
    enum {
        TemplateId = 110,
        IdMessage = 30588,
        IdDetail = 30589,
        IdResume = 341,
        IdStop = 342,
        IdContinue = 309,
        IdCancel = 308,
        WaitInkSet = 8,
    };
    // The reason given with a job stopped from this dialog.
    static const DWORD kStopReason = 0x40000;

    CInkSetDlg();
    ~CInkSetDlg() override;

    // Traces the arguments; 1 (continue) without a meter, a printer or a
    // job id, else the base's Run.
    int DoModal(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId);
    using ProgressWaitDialog::DoModal;
    int Run(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId) override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void End(int result) override;
    INT_PTR OnInitDialog() override;
    // The job going on (2), a further wait notice (passed on, 1) and an
    // unusable status channel (1) end it as in the base.
    INT_PTR OnResultZXStatus(WPARAM wParam, LPARAM lParam) override;

    void OnResumeBtn();
    void OnStopBtn();

    int IsHidden() const { return m_hidden; }

private:
    // Fills the texts and shows the dialog for a mismatching ink set: false
    // when there is no black-ink text to show.
    bool ShowMismatch(const StatusBuff& record);

    CWindowBase m_message;
    CWindowBase m_detail;
    int m_hidden;
};
