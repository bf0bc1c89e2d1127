/*
 * Runs the pop-up whose picture follows directly from the colour letters in the ink's registry
 * key. FrameProc in the base class receives the messages and calls back into OnInitDialog and
 * OnPrintImage here. OnInitDialog first has SelectInkInfo set m_bitmapId, which the base class
 * reads later for drawing and printing, and closes the dialog when that fails.
 */
#include "CMainFrame.h"

#include "CConfirm.h"
#include "PackagePopupState.h"
#include "PopupInkTable.h"
#include "RegistryKey.h"
#include "TraceLog.h"

CMainFrame::CMainFrame(HINSTANCE module) : CMainFrameBase(module, IDD_POPUP_V1) {}

CMainFrame::~CMainFrame() {}

void CMainFrame::BindControls(HWND hDlg)
{
    m_print.BindItem(hDlg, IDC_POPUP_PRINT);
    m_close.BindItem(hDlg, IDC_POPUP_CLOSE);
    m_noMore.BindItem(hDlg, IDC_POPUP_NO_MORE);
}

INT_PTR CMainFrame::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return FrameProc(hDlg, message, wParam, lParam, false);
}

int CMainFrame::SelectInkInfo()
{
    CTraceLog trace(L"CMainFrame::SelectInkInfo() : start");
    const CWideString path = InkKeyPath();
    if (path.IsEmpty())
        return 0;
    CRegistryKey key(HKEY_CURRENT_USER, path, 0, KEY_READ);
    if (!key.IsOpen())
        return 0;
    bool known = false;
    // Unknown letters are only traced: the id returned for them is kept and the pop-up still
    // opens.
    m_bitmapId = PopupInkBitmapId(key.GetString(L"Color", L"BK"), &known);
    if (!known)
        trace.Printf(L"Color Type = unknown\n");
    return 1;
}

INT_PTR CMainFrame::OnInitDialog()
{
    CTraceLog trace(L"CMainFrame::OnInitDialog() : start");
    if (!SelectInkInfo())
        return CloseAtInit();
    const struct {
        int item;
        UINT id;
    } texts[] = {{0, IDS_POPUP_TITLE},
                 {IDC_POPUP_PRINT, IDS_POPUP_PRINT},
                 {IDC_POPUP_CLOSE, IDS_POPUP_CLOSE},
                 {IDC_POPUP_NO_MORE, IDS_POPUP_NO_MORE}};
    for (const auto& text : texts) {
        if (!SetResourceText(text.item, text.id))
            return CloseAtInit();
    }
    // The level text End, in any letter case, turns printing off.
    if (m_levelText.CompareIgnoreCase(L"End") == 0)
        m_print.Enable(FALSE);
    return 1;
}

void CMainFrame::OnPrintImage()
{
    CTraceLog trace(L"CMainFrame::OnPrintImage() : start");
    // Both buttons stay off during the question and the printing, which runs inside this call, and
    // come back whatever the answer was.
    m_print.Enable(FALSE);
    m_close.Enable(FALSE);
    CConfirm confirm(GetPackagePopupState().resourceModule, m_hWnd);
    if (confirm.DoModal() == IDOK)
        OnPrintImageType1_2();
    m_print.Enable(TRUE);
    m_close.Enable(TRUE);
}
