// The version dialog that the status window's system menu opens, run by its
// own loop with the status window as the parent that stays disabled.
#pragma once

#include <windows.h>

// The dialog's result; 0 when it was not shown.
int ShowVersionDialog(HWND parent);
