// The run-and-wait dialog: starts a utility program (by its full path) for
// a printer and waits for it while a dialog is shown. Until the dialog is
// linked in, nothing is started.
#pragma once

#include <windows.h>

// option may be null. IDCANCEL when nothing was run.
int RunAndWaitDialog(HWND owner, UINT templateId, const wchar_t* program, const wchar_t* printer,
                     const wchar_t* driver, const wchar_t* port, const wchar_t* model, const wchar_t* option);
