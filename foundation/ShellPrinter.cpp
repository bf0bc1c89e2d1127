#include "ShellPrinter.h"

#include "FaultGuard.h"

#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cwchar>

namespace {

// The shell's command, looked up when it is used: a shell without it (or a
// stand-in export that raises) must not keep the program from starting.
CShellPrinter::InvokeFunction ShellCommand()
{
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell) shell = LoadLibraryW(L"shell32.dll");
    if (!shell) return nullptr;
    return reinterpret_cast<CShellPrinter::InvokeFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHInvokePrinterCommandW")));
}

void ShowNotice(HWND owner, const wchar_t* printer)
{
    wchar_t text[600];
    _snwprintf(text, 599,
               L"The print queue of \"%s\" cannot be opened from here.\r\n"
               L"Open it from the printers folder of the Control Panel.",
               printer);
    text[599] = L'\0';
    wchar_t caption[256] = L"";
    if (!owner || GetWindowTextW(owner, caption, 256) <= 0) lstrcpynW(caption, L"Print Queue", 256);
    MessageBoxW(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

std::atomic<CShellPrinter::InvokeFunction> g_invoke{nullptr}; // null: the shell's own
std::atomic<CShellPrinter::NoticeFunction> g_notice{&ShowNotice};

enum class Outcome { Opened, NotOpened, Unavailable };

Outcome Invoke(CShellPrinter::InvokeFunction invoke, HWND owner, UINT action, const wchar_t* printer)
{
    if (!invoke) return Outcome::Unavailable;
    // The guard takes the not-implemented exception of a stub export (it
    // started nothing) as it is raised, and any other exception only once
    // the shell's own handlers have left it unhandled; it then unwinds the
    // shell's frames, so the shell's handlers still let go of what they hold.
    const int result = CFaultGuard::Run([&]() -> int { return invoke(owner, action, printer, nullptr, TRUE) ? 1 : 0; }, -1);
    return result < 0 ? Outcome::Unavailable : result ? Outcome::Opened : Outcome::NotOpened;
}

bool IsNtPlatform()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

} // namespace

void CShellPrinter::SetInvokeFunction(InvokeFunction function)
{
    g_invoke.store(function);
}

void CShellPrinter::SetNoticeFunction(NoticeFunction function)
{
    g_notice.store(function ? function : &ShowNotice);
}

BOOL CShellPrinter::OpenQueueWindow(HWND owner, const wchar_t* printerName)
{
    if (!printerName || !printerName[0]) return FALSE;
    InvokeFunction invoke = g_invoke.load();
    if (!invoke) invoke = ShellCommand();
    Outcome outcome = Invoke(invoke, owner, PRINTACTION_OPEN, printerName);
    if (outcome == Outcome::NotOpened && IsNtPlatform())
        outcome = Invoke(invoke, owner, PRINTACTION_OPENNETPRN, printerName);
    if (outcome == Outcome::Unavailable) g_notice.load()(owner, printerName);
    return outcome == Outcome::Opened;
}
