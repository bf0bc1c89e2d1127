// CConfirm: the question before the ink pop-up prints its picture
// (template 121 of the model's resource library): 1 OK (print), 2 Cancel.
#pragma once

#include "ModalDialogBase.h"

class CConfirm : public CModalDialogBase {
public:
    CConfirm(HINSTANCE module, HWND parent);
    ~CConfirm() override;

    int DoModal() override;
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;

private:
    INT_PTR OnInitDialog();

    CWindowBase m_ok;
    CWindowBase m_cancel;
    CWindowBase m_text;
};
