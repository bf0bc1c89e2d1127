/*
 * Passes window calls straight on to the wide-character Win32 functions and returns their results
 * unchanged. Dialog template ids become resource names through MAKEINTRESOURCEW, so a dialog is
 * found by its number in the given module.
 */
#include "WindowWrappers.h"

HWND CreateModelessDialog(HINSTANCE module, UINT templateId, HWND parent, DLGPROC procedure, LPARAM parameter)
{
    return CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), parent, procedure, parameter);
}

INT_PTR RunModalDialog(HINSTANCE module, UINT templateId, HWND parent, DLGPROC procedure, LPARAM parameter)
{
    return DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), parent, procedure, parameter);
}

LONG_PTR GetWindowData(HWND window, int index)
{
    return GetWindowLongPtrW(window, index);
}

LONG_PTR SetWindowData(HWND window, int index, LONG_PTR value)
{
    return SetWindowLongPtrW(window, index, value);
}

LRESULT CallPrevWindowProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(previous, window, message, wParam, lParam);
}
