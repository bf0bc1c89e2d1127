// CMainFrame: the first generation of the ink pop-up (template 120): the
// package picture of the ink's colour, printing, close and do not show
// again. (Not the tray program's main window of the same name.)
#pragma once

#include "CMainFrameBase.h"

class CMainFrame : public CMainFrameBase {
public:
    explicit CMainFrame(HINSTANCE module);
    ~CMainFrame() override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;
    INT_PTR OnInitDialog() override;

    // The picture of the ink's colour letters; 1, or 0 when the ink's key
    // is missing.
    int SelectInkInfo();

protected:
    void OnPrintImage() override;

private:
    CWindowBase m_print;
    CWindowBase m_close;
    CWindowBase m_noMore;
};
