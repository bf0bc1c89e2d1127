/*
 * Runs a modal dialog whose messages are routed to a C++ object. DoModal passes the object as the
 * creation parameter, and StaticDialogProc picks it up at WM_INITDIALOG, stores it in the dialog's
 * user data and reads it back for later messages. The object has to outlive the DoModal call.
 */
#include "ModalDialogBase.h"

#include "DialogBase.h"
#include "UiModuleSource.h"
#include "WindowWrappers.h"

CModalDialogBase::CModalDialogBase(UINT templateId, HWND parent)
    : m_module(nullptr), m_parent(parent), m_templateId(templateId), m_font(nullptr)
{
}

CModalDialogBase::~CModalDialogBase()
{
    if (m_font) DeleteObject(m_font);
}

INT_PTR CModalDialogBase::DialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

void CModalDialogBase::BindControls(HWND) {}

int CModalDialogBase::DoModal()
{
    if (m_templateId == 0) return -1;
    // A module set earlier is kept; one found here also serves later runs.
    if (!m_module) m_module = CUiModuleSource::GetResourceModule();
    if (!m_module) return -1;
    return static_cast<int>(RunModalDialog(m_module, m_templateId, m_parent, &CModalDialogBase::StaticDialogProc,
                                           reinterpret_cast<LPARAM>(this)));
}

void CModalDialogBase::CloseDialog(int result)
{
    if (m_hWnd) EndDialog(m_hWnd, result);
}

INT_PTR CALLBACK CModalDialogBase::StaticDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CModalDialogBase*>(lParam);
        if (!self) return FALSE;
        self->m_hWnd = hDlg;
        // Controls are bound before DialogProc sees WM_INITDIALOG, so that handler can use them.
        self->BindControls(hDlg);
        SetWindowData(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        if (HFONT font = CDialogBase::ApplyReplacementFont(hDlg)) {
            if (self->m_font) DeleteObject(self->m_font);
            self->m_font = font;
        }
        CDialogBase::CentreOnScreen(hDlg, 0);
        return self->DialogProc(hDlg, message, wParam, lParam);
    }

    auto* self = reinterpret_cast<CModalDialogBase*>(GetWindowData(hDlg, DWLP_USER));
    if (message == WM_DESTROY) {
        if (!self) return 0;
        if (self->m_font) {
            DeleteObject(self->m_font);
            // Cleared so that the destructor does not delete the font a second time and a later
            // run can store a new one.
            self->m_font = nullptr;
        }
        return self->DialogProc(hDlg, message, wParam, lParam);
    }
    if (!self) return -1;
    return self->DialogProc(hDlg, message, wParam, lParam);
}
