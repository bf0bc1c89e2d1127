/*
 * Asks for consent before a picture is printed and returns the answer as the dialog's result. Both
 * pop-ups create the dialog on the stack, call DoModal and print only when it gives IDOK.
 * BindControls has to attach the three controls before OnInitDialog writes their texts, and
 * DialogProc then turns the buttons into the result.
 */
#include "CConfirm.h"

#include "CMainFrameBase.h"
#include "TraceLog.h"

CConfirm::CConfirm(HINSTANCE module, HWND parent) : CModalDialogBase(IDD_POPUP_CONFIRM, parent) { SetModule(module); }

CConfirm::~CConfirm() {}

int CConfirm::DoModal()
{
    CTraceLog trace(L"CConfirm::DoModal");
    const int result = CModalDialogBase::DoModal();
    trace.Printf(L"nRet = %d\n", result);
    return result;
}

void CConfirm::BindControls(HWND hDlg)
{
    m_ok.BindItem(hDlg, IDC_CONFIRM_OK);
    m_cancel.BindItem(hDlg, IDC_CONFIRM_CANCEL);
    m_text.BindItem(hDlg, IDC_CONFIRM_TEXT);
}

INT_PTR CConfirm::OnInitDialog()
{
    CTraceLog trace(L"CConfirm::OnInitDialog");
    struct Text {
        CWindowBase* window; // null: the dialog's title
        UINT id;
    };
    const Text texts[] = {{nullptr, IDS_POPUP_TITLE},
                          {&m_text, IDS_CONFIRM_TEXT},
                          {&m_cancel, IDS_CONFIRM_CANCEL},
                          {&m_ok, IDS_CONFIRM_OK}};
    // A missing or empty string closes the dialog with IDCANCEL, which the pop-ups do not take as
    // consent. The loop still goes on, so the trace gets the id of each string that failed.
    for (const Text& text : texts) {
        CWideString value;
        if (!value.LoadFromResource(text.id, GetModule()) || value.IsEmpty()) {
            trace.Printf(L"line = %d\n", static_cast<int>(text.id));
            CloseDialog(IDCANCEL);
            continue;
        }
        if (text.window)
            text.window->SetText(value);
        else
            SetWindowTextW(m_hWnd, value);
    }
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    trace.Printf(L"Exit OnInitDialog\n");
    return 1;
}

INT_PTR CConfirm::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDC_CONFIRM_OK:
            CloseDialog(IDOK);
            return 1;
        case IDC_CONFIRM_CANCEL:
        case IDCANCEL: // Esc and the close box cancel too
            CloseDialog(IDCANCEL);
            return 1;
        default:
            break;
        }
    }
    // 0 leaves the message to the dialog manager's default handling.
    return 0;
}
