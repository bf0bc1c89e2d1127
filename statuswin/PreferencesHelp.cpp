/*
 * Routes help and menu calls through a replaceable table of function pointers, which starts out as
 * the system's own functions.
 */
#include "PreferencesHelp.h"

#include <cwchar>

namespace {

typedef HWND(WINAPI* HtmlHelpProc)(HWND, const wchar_t*, UINT, DWORD_PTR);

HtmlHelpProc LoadHtmlHelp()
{
    static HtmlHelpProc proc = nullptr;
    static bool tried = false;
    // Only the first call tries to load; a failure is remembered too, and later calls return null
    // at once.
    if (tried) return proc;
    tried = true;
    wchar_t path[MAX_PATH] = L"";
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    // The 12 covers the 11 characters of "\hhctrl.ocx" and the terminator, so the append below
    // fits in the buffer.
    if (n == 0 || n + 12 >= MAX_PATH) return nullptr;
    wcscat(path, L"\\hhctrl.ocx");
    // Kept loaded: help windows may live on after the call.
    HMODULE module = LoadLibraryW(path);
    if (module) proc = reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")));
    return proc;
}

HWND SystemHtmlHelp(HWND caller, const wchar_t* file, UINT command, DWORD_PTR data)
{
    HtmlHelpProc proc = LoadHtmlHelp();
    return proc ? proc(caller, file, command, data) : nullptr;
}

BOOL SystemWinHelp(HWND window, const wchar_t* file, UINT command, ULONG_PTR data)
{
    return WinHelpW(window, file, command, data);
}

int SystemTrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    // The result is a command id only if the caller's flags include TPM_RETURNCMD.
    return static_cast<int>(TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr));
}

const PreferencesHelpCalls kSystemCalls = {SystemHtmlHelp, SystemWinHelp, SystemTrackMenu};
const PreferencesHelpCalls* g_calls = &kSystemCalls;

} // namespace

const PreferencesHelpCalls& GetPreferencesHelpCalls()
{
    return *g_calls;
}

void SetPreferencesHelpCalls(const PreferencesHelpCalls* calls)
{
    // Only the pointer is kept, so a replacement table must outlive its use.
    g_calls = calls ? calls : &kSystemCalls;
}
