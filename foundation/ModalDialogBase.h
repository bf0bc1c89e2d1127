// CModalDialogBase: a dialog run by the system's modal dialog call
// (confirmation and guide dialogs). The template comes from the model's
// user-interface resource module; every message reaches the derived class's
// DialogProc.
//
// Virtual operations, in the order the derived dialogs rely on: destructor,
// DoModal, DialogProc, BindControls; derived classes add theirs after these.
#pragma once

#include "WindowBase.h"

#include <windows.h>

class CModalDialogBase : public CWindowBase {
public:
    CModalDialogBase(UINT templateId, HWND parent);
    ~CModalDialogBase() override;

    // -1 without a template id or a module, else the modal dialog call's
    // result (the result given to CloseDialog, -1 when it failed).
    virtual int DoModal();
    virtual INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void BindControls(HWND hDlg);

    void CloseDialog(int result);

    void SetModule(HINSTANCE module) { m_module = module; }
    HINSTANCE GetModule() const { return m_module; }
    HWND GetParentWindow() const { return m_parent; }
    UINT GetTemplateId() const { return m_templateId; }
    HFONT GetReplacementFont() const { return m_font; }

    static INT_PTR CALLBACK StaticDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HINSTANCE m_module;
    HWND m_parent;
    UINT m_templateId;
    HFONT m_font;
};
