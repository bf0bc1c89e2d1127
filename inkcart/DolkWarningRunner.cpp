/*
 * Maps a dialog kind to one of four warning classes, runs it modally and returns its result. The
 * later variants depend on a template in the resource module, and the first one is the fallback.
 */
#include "DolkWarningRunner.h"

#include "DolkFY06WrDlg.h"
#include "DolkFY06WrDlg2.h"
#include "DolkFY06WrDlg3.h"
#include "DolkFY06WrDlg4.h"
#include "MonitorState.h"

namespace {

bool HasTemplate(UINT templateId)
{
    // Without a resource module the answer is false, which leads to the first variant.
    HINSTANCE module = GetMonitorState().GetResourceModule();
    return module && FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG) != nullptr;
}

int Run(CDolkFY06WrDlgBase& dialog, HWND notify, const int32_t* flags, CProgressMeter* meter, int helpFlag,
        const WORD* inkCodes)
{
    // Window and ink codes must be set before the modal call, which returns only when the warning
    // has closed.
    dialog.SetNotifyWindow(notify);
    dialog.SetInkCodes(inkCodes);
    return dialog.DoModalWithFlags(flags, meter, helpFlag);
}

} // namespace

int RunDolkWarning(int dialogKind, HWND notifyWindow, const int32_t* flags, CProgressMeter* meter, int helpFlag,
                   const WORD* inkCodes)
{
    int result = -1;
    bool ran = false;
    if (dialogKind == 1 && HasTemplate(CDolkFY06WrDlg2::kVariant.templateId)) {
        CDolkFY06WrDlg2 warning;
        result = Run(warning, notifyWindow, flags, meter, helpFlag, inkCodes);
        ran = true;
    } else if (dialogKind == 2 && HasTemplate(CDolkFY06WrDlg3::kVariant.templateId)) {
        CDolkFY06WrDlg3 warning;
        result = Run(warning, notifyWindow, flags, meter, helpFlag, inkCodes);
        ran = true;
    } else if (dialogKind == 3 && HasTemplate(CDolkFY06WrDlg4::kVariant.templateId)) {
        CDolkFY06WrDlg4 warning;
        result = Run(warning, notifyWindow, flags, meter, helpFlag, inkCodes);
        ran = true;
    }
    // Only -1 leads to a second dialog; a Cancel (2) stands. If the first variant fails too, the
    // caller gets -1.
    if (!ran || result == -1) {
        CDolkFY06WrDlg warning;
        result = Run(warning, notifyWindow, flags, meter, helpFlag, inkCodes);
    }
    return result;
}
