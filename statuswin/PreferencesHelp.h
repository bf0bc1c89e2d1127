// The help calls of the monitoring preferences in one place: HTML Help
// (hhctrl.ocx from the system folder, loaded by full path), WinHelp and the
// one-item help menu. Tests replace them to see every call.
#pragma once

#include <windows.h>

struct PreferencesHelpCalls {
    // HtmlHelpW: window, file (may be null), command, data.
    HWND (*htmlHelp)(HWND caller, const wchar_t* file, UINT command, DWORD_PTR data);
    // WinHelpW: window, file, command, data.
    BOOL (*winHelp)(HWND window, const wchar_t* file, UINT command, ULONG_PTR data);
    // TrackPopupMenu with TPM_RETURNCMD: the command chosen, 0 for none.
    int (*trackMenu)(HMENU menu, UINT flags, int x, int y, HWND owner);
};

// The calls in use (the system's unless replaced).
const PreferencesHelpCalls& GetPreferencesHelpCalls();
// Replaces them; null restores the system's.
void SetPreferencesHelpCalls(const PreferencesHelpCalls* calls);
