// The version dialog that the status window's system menu opens, run by
// its own loop with the status window as parent. Until the dialog is linked
// in, nothing is shown.
#pragma once

#include <windows.h>

// 0 when no dialog was shown.
int ShowVersionDialog(HWND parent);
