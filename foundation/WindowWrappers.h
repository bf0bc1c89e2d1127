// Thin wrappers of window calls; each passes its arguments through.
#pragma once

#include <windows.h>

HWND CreateModelessDialog(HINSTANCE module, UINT templateId, HWND parent, DLGPROC procedure, LPARAM parameter);
INT_PTR RunModalDialog(HINSTANCE module, UINT templateId, HWND parent, DLGPROC procedure, LPARAM parameter);
// Pointer-sized window data (GetWindowLongPtrW / SetWindowLongPtrW).
LONG_PTR GetWindowData(HWND window, int index);
LONG_PTR SetWindowData(HWND window, int index, LONG_PTR value);
LRESULT CallPrevWindowProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
