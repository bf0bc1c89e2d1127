/*
 * Runs the pop-up whose picture and ink text come from a table in the model's resource library.
 * SelectInkInfo turns the registry's colour letters into an index, looks up the row for it and
 * stores the bitmap id and the text. OnInitDialog calls it first, because the base class draws and
 * prints with that id and OnOpenUrl builds the web address with that text. FrameProc in the base
 * class dispatches the messages to these methods.
 */
#include "CMainFrame2.h"

#include "CConfirm.h"
#include "PackagePopupState.h"
#include "PackageUrl.h"
#include "PopupInkTable.h"
#include "RegistryKey.h"
#include "TraceLog.h"

CMainFrame2::CMainFrame2(HINSTANCE module) : CMainFrameBase(module, IDD_POPUP_V2) {}

CMainFrame2::~CMainFrame2() {}

void CMainFrame2::BindControls(HWND hDlg)
{
    m_print.BindItem(hDlg, IDC_POPUP_PRINT);
    m_close.BindItem(hDlg, IDC_POPUP_CLOSE);
    m_noMore.BindItem(hDlg, IDC_POPUP_NO_MORE);
    m_openUrl.BindItem(hDlg, IDC_POPUP_OPEN_URL);
}

INT_PTR CMainFrame2::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With true, FrameProc passes the ordering button's command on to OnOpenUrl.
    return FrameProc(hDlg, message, wParam, lParam, true);
}

int CMainFrame2::SelectInkInfo()
{
    CTraceLog trace(L"CMainFrame2::SelectInkInfo() : start");
    const CWideString path = InkKeyPath();
    if (path.IsEmpty())
        return 0;
    CRegistryKey key(HKEY_CURRENT_USER, path, 0, KEY_READ);
    if (!key.IsOpen())
        return 0;
    bool known = false;
    const int colourIndex = PopupInkColourIndex(key.GetString(L"Color", L"BK"), &known);
    if (!known)
        trace.Printf(L"Color Type = unknown\n");
    trace.Printf(L"iInkCartridge = %d\n", colourIndex);
    m_bitmapId = 31200;
    m_inkText.Clear();

    HINSTANCE module = GetPackagePopupState().resourceModule;
    // Type 10 is RT_RCDATA. A null module is not passed on, because FindResource would then search
    // the program's own file; it counts as a table not found.
    HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(IDR_POPUP_INK_TABLE), MAKEINTRESOURCEW(10)) : nullptr;
    trace.Printf(L"hInkTblRsrc = %d\n", found ? 1 : 0);
    if (!found) {
        trace.Printf(L"FindResource : failed\n");
        return 0;
    }
    HGLOBAL loaded = LoadResource(module, found);
    trace.Printf(L"hMemInkInfo = %d\n", loaded ? 1 : 0);
    if (!loaded) {
        trace.Printf(L"LoadResource : failed\n");
        return 0;
    }
    // The locked memory belongs to the module and lasts while that is loaded, so nothing is freed
    // here. The resource's size goes along with the pointer to bound the search.
    const void* table = LockResource(loaded);
    trace.Printf(L"pbResTop = %d\n", table ? 1 : 0);
    if (!table) {
        trace.Printf(L"LockResource : failed\n");
        return 0;
    }
    PopupInkRow row = {};
    int rowNumber = 0;
    const int result = SelectPopupInkRow(table, SizeofResource(module, found), colourIndex, &row, &rowNumber);
    // Only a damaged table ends the selection. When no row matches, the code goes on with what row
    // then holds; if that is still the zeros it started with, bitmap id 0 makes the base class
    // draw and print nothing.
    if (result == kPopupInkTableBad) {
        trace.Printf(L"Ink table : damaged\n");
        return 0;
    }
    trace.Printf(result == kPopupInkRowFound ? L"Target info found !!\n" : L"Target info not found !!\n");
    trace.Printf(L"Selected Table No = %d\n", rowNumber);
    trace.Printf(L"  wInkNo = %d\n", row.wInkNo);
    trace.Printf(L"  wBmpId = %d\n", row.wBmpId);
    trace.Printf(L"  wStrId = %d\n", row.wStrId);
    m_bitmapId = row.wBmpId;
    // The text comes from the string module, not from the one holding the table, and a failed load
    // does not close the pop-up.
    m_inkText.LoadFromResource(row.wStrId, GetStringResourceModule());
    return 1;
}

INT_PTR CMainFrame2::OnInitDialog()
{
    CTraceLog trace(L"CMainFrame2::OnInitDialog() : start");
    if (!SelectInkInfo())
        return CloseAtInit();
    const struct {
        int item;
        UINT id;
    } texts[] = {{0, IDS_POPUP_TITLE},
                 {IDC_POPUP_PRINT, IDS_POPUP_PRINT},
                 {IDC_POPUP_CLOSE, IDS_POPUP_CLOSE},
                 {IDC_POPUP_NO_MORE, IDS_POPUP_NO_MORE},
                 {IDC_POPUP_OPEN_URL, IDS_POPUP_OPEN_URL}};
    for (const auto& text : texts) {
        if (!SetResourceText(text.item, text.id))
            return CloseAtInit();
    }
    // The comparison ignores case, so END and end disable printing as well. The ordering button
    // stays usable.
    if (m_levelText.CompareIgnoreCase(L"End") == 0)
        m_print.Enable(FALSE);
    return 1;
}

void CMainFrame2::OnOpenUrl()
{
    CTraceLog trace(L"CMainFrame2::OnOpenUrl() : start");
    CWideString url;
    // Nothing is opened unless a complete address could be made from the template, model, ink text
    // and site number.
    if (!MakePackageUrl(m_urlTemplate, m_modelId, m_inkText, m_siteNumber, url)) {
        trace.Printf(L"URL refused : %s\n", m_urlTemplate.GetText());
        return;
    }
    trace.Printf(L"URL = %s\n", url.GetText());
    const INT_PTR result = OpenPackageUrl(m_hWnd, url);
    // Values up to 32 are errors, as with ShellExecute.
    if (result <= 32)
        trace.Printf(L"Open failed : Error = %d\n", static_cast<int>(result));
}

void CMainFrame2::OnPrintImage()
{
    CTraceLog trace(L"CMainFrame2::OnPrintImage() : start");
    m_print.Enable(FALSE);
    m_close.Enable(FALSE);
    // The ordering button is held off together with the other two until the question and any
    // printing are over.
    m_openUrl.Enable(FALSE);
    CConfirm confirm(GetPackagePopupState().resourceModule, m_hWnd);
    if (confirm.DoModal() == IDOK)
        OnPrintImageType1_2();
    m_print.Enable(TRUE);
    m_close.Enable(TRUE);
    m_openUrl.Enable(TRUE);
}
