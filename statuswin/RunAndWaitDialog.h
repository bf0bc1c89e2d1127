// RunAndWaitDialog: starts a utility program for the printer and keeps an
// invisible modal dialog up until that program has ended, so that the
// caller's thread goes on dispatching its messages (and its parent window
// stays disabled) while the program runs.
#pragma once

#include "ModalDialogBase.h"
#include "WideString.h"
#include "WorkerThread.h"

#include <windows.h>

class RunAndWaitDialog : public CModalDialogBase {
public:
    RunAndWaitDialog(UINT templateId, HWND parent);
    ~RunAndWaitDialog() override;

    void SetParams(const wchar_t* program, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                   const wchar_t* modelId, const wchar_t* extraArguments);

    // DoModal (the base's) gives IDOK once the program has ended, or at once
    // when it cannot be started.
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual INT_PTR OnInitDialog();

    // The program's command line for a dialog window; false when a quoted
    // value holds a double quote (it would end the quoting early and pass
    // switches of its own).
    bool BuildCommandLine(HWND dialog, CWideString& commandLine) const;

private:
    // The worker owns its request: the dialog may go before it ends.
    static DWORD WorkerMain(void* parameter);

    CWorkerThread m_worker;
    CWideString m_program;
    CWideString m_printer;
    CWideString m_driver;
    CWideString m_port;
    CWideString m_modelId;
    CWideString m_extraArguments;
};
