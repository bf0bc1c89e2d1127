// CMainFrame2: the second generation of the ink pop-up (template 129): the
// package picture and ink text from the model's ink table, printing, close,
// do not show again, and the ordering web page of the cartridge.
#pragma once

#include "CMainFrameBase.h"

class CMainFrame2 : public CMainFrameBase {
public:
    explicit CMainFrame2(HINSTANCE module);
    ~CMainFrame2() override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;
    INT_PTR OnInitDialog() override;

    // The ink's picture and text from the ink table; 1, or 0 when the ink's
    // key or the table is missing or unusable.
    int SelectInkInfo();

protected:
    void OnOpenUrl() override;
    void OnPrintImage() override;

private:
    CWindowBase m_print;
    CWindowBase m_close;
    CWindowBase m_noMore;
    CWindowBase m_openUrl;
};
