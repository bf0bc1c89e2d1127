#include "ShellPrinter.h"

#include <shellapi.h>
#include <shlobj.h>

#include <atomic>

namespace {

BOOL WINAPI ShellInvoke(HWND owner, UINT action, LPCWSTR printer, LPCWSTR parameter, BOOL modal)
{
    return SHInvokePrinterCommandW(owner, action, printer, parameter, modal);
}

std::atomic<CShellPrinter::InvokeFunction> g_invoke{&ShellInvoke};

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
    g_invoke.store(function ? function : &ShellInvoke);
}

BOOL CShellPrinter::OpenQueueWindow(HWND owner, const wchar_t* printerName)
{
    if (!printerName || !printerName[0]) return FALSE;
    InvokeFunction invoke = g_invoke.load();
    if (invoke(owner, PRINTACTION_OPEN, printerName, nullptr, TRUE)) return TRUE;
    if (!IsNtPlatform()) return FALSE;
    return invoke(owner, PRINTACTION_OPENNETPRN, printerName, nullptr, TRUE);
}
