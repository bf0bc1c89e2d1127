// CShellPrinter: opens a printer's queue window through the shell.
#pragma once

#include <windows.h>

class CShellPrinter {
public:
    // The shell's printer command call (SHInvokePrinterCommandW's shape).
    typedef BOOL (WINAPI *InvokeFunction)(HWND owner, UINT action, LPCWSTR printer, LPCWSTR parameter, BOOL modal);

    // Opens the queue window of the printer, modal to the owner; on the
    // Windows NT platform a printer that cannot be opened as it is named
    // is tried again as a network printer. Nothing for an empty name.
    // Nonzero when the shell opened it.
    BOOL OpenQueueWindow(HWND owner, const wchar_t* printerName);

    // Replaces the shell call (null: the shell's own again). For tests:
    // some shells cannot open printer queues.
    static void SetInvokeFunction(InvokeFunction function);
};
