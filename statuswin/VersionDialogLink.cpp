/*
 * Runs a local dialog object, whose parent is set before DoModal.
 */
#include "VersionDialogLink.h"

#include "VersionDlg.h"

int ShowVersionDialog(HWND parent)
{
    CVersionDlg dialog;
    dialog.SetParentWindow(parent);
    return dialog.DoModal();
}
