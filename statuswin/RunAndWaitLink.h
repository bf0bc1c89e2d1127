// Runs a utility program (by its full path) for a printer and waits for it
// behind the invisible run-and-wait dialog, so that the status window goes
// on dispatching its messages and stays disabled meanwhile.
#pragma once

#include <windows.h>

// option may be null. IDOK once the program has ended (or at once when it
// cannot be started), -1 when the dialog cannot be made.
int RunUtilityAndWait(HWND owner, UINT templateId, const wchar_t* program, const wchar_t* printer,
                      const wchar_t* driver, const wchar_t* port, const wchar_t* model, const wchar_t* option);
