// CEntryIconDlg: asks the user, the first time a printer is used with tray
// icons enabled, whether the printer gets its notification-area icon
// (template 145: two alternating pictures, a text, OK and Cancel).
//
// A named mutex per printer, "ENTRY_ICON_DLG_MUOBJNAME_" + printer name,
// exists while the dialog is shown, so that no second entry dialog opens for
// that printer in any process of the log-on. A backslash cannot stand in a
// kernel object name, so the printer name goes into it with every "\"
// replaced by "/" (a connected printer "\\server\queue" gets a mutex too).
#pragma once

#include "AnimatedImage.h"
#include "ModalDialogBase.h"
#include "WideString.h"

#include <windows.h>

class CEntryIconDlg : public CModalDialogBase {
public:
    enum {
        TemplateId = 145,
        ItemImage = 245,
        ItemText = 246,
        TextId = 247,
        FirstBitmap = 501,
        SecondBitmap = 500,
        ImageWidth = 105,
        ImageHeight = 80,
        AnimationPeriod = 1000,
    };

    explicit CEntryIconDlg(HWND parent);
    ~CEntryIconDlg() override;

    // IDOK, IDCANCEL, or -1 when the dialog cannot be made.
    int DoModal() override;
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;

    // 1 when the printer's mutex exists; 0 otherwise or for a null name.
    static int MultiEntryIconDlgCheck(const wchar_t* printer);
    // Makes the printer's mutex (not owned). 1 and the handle when it was
    // made new; 0 (and a null handle) when it exists already, cannot be made,
    // or no name or no out pointer is given.
    static int CreateMutex(const wchar_t* printer, HANDLE* mutex);
    // Releases and closes the handle. 0 for a null handle, else 1.
    static int ReleaseMutex(HANDLE mutex);
    // The mutex name of the printer.
    static CWideString MutexName(const wchar_t* printer);

private:
    BOOL OnInitDialog();

    CAnimatedImage m_image;
    CWindowBase m_text;
    UINT m_frames[2];
};
