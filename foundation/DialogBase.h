// CDialogBase: a dialog that runs its own message loop on the caller's
// thread (the status window, the wait dialogs that poll a printer while they
// are shown). The template comes from the model's user-interface resource
// module; every message reaches the derived class's DialogProc.
//
// Virtual operations, in the order the derived dialogs rely on: destructor,
// DoModal, DialogProc, BindControls, FilterMessage; derived classes add
// theirs after these.
#pragma once

#include "WindowBase.h"

#include <windows.h>

class CDialogBase : public CWindowBase {
public:
    CDialogBase(UINT templateId, HWND parent);
    ~CDialogBase() override;

    // Creates the dialog and runs its message loop until a quit message
    // arrives: -1 when no dialog could be made, else the quit message's
    // exit code (the result given to EndDialogLoop). A quit message that
    // the dialog did not ask for is posted again after the dialog is gone,
    // so that the loop it was meant for ends too.
    virtual int DoModal();
    // The derived class's dialog procedure; 0 = not handled.
    virtual INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    // Called first at WM_INITDIALOG to bind member wrappers to dialog items.
    virtual void BindControls(HWND hDlg);
    // Nonzero when the derived class consumed the message.
    virtual int FilterMessage(MSG* message);

    // Ends the message loop of DoModal with the result.
    void EndDialogLoop(int result);

    // The module the template comes from; null = the resource module at
    // the first run (then kept).
    void SetModule(HINSTANCE module) { m_module = module; }
    HINSTANCE GetModule() const { return m_module; }
    HWND GetParentWindow() const { return m_parent; }
    UINT GetTemplateId() const { return m_templateId; }
    HFONT GetReplacementFont() const { return m_font; }

    // On a double-byte system, a font like the dialog's "MS Sans Serif" or
    // "Helv" font made from the default GUI font; null otherwise.
    static HFONT ReplaceDbcsFont(HWND hDlg);
    // Answers the double-byte question in place of the system from now on
    // (0 or 1; -1 asks the system again). For tests on a system of the
    // other kind.
    static void OverrideDbcsEnabled(int enabled);
    // Font replacement of both bases: the font made (or null), already
    // given to the dialog and to each of its child windows.
    static HFONT ApplyReplacementFont(HWND hDlg);
    // Places the window in the middle of the screen with the extra flags.
    static void CentreOnScreen(HWND hDlg, UINT extraFlags);

    // Used by a derived dialog that calls into the loop's machinery.
    static INT_PTR CALLBACK StaticDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HINSTANCE m_module;
    HWND m_parent;
    UINT m_templateId;
    HFONT m_font;

private:
    bool m_loopRunning;
    bool m_quitPosted;
};
