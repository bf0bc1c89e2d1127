// CShellPrinter: opens a printer's queue window through the shell.
#pragma once

#include <windows.h>

class CShellPrinter {
public:
    // The shell's printer command call (SHInvokePrinterCommandW's shape).
    typedef BOOL (WINAPI *InvokeFunction)(HWND owner, UINT action, LPCWSTR printer, LPCWSTR parameter, BOOL modal);
    // Tells the user that the queue cannot be opened here.
    typedef void (*NoticeFunction)(HWND owner, const wchar_t* printer);

    // Opens the queue window of the printer, modal to the owner; on the
    // Windows NT platform a printer that cannot be opened as it is named
    // is tried again as a network printer. Nothing for an empty name.
    // Nonzero when the shell opened it. Where the shell has no printer
    // command, or its command raises an exception instead of answering
    // (an export that is not implemented), the user is told with a message
    // box that the queue cannot be opened, and the result is zero.
    BOOL OpenQueueWindow(HWND owner, const wchar_t* printerName);

    // Replace the shell call and the notice (null: the shell's own command
    // and the message box again). For tests: some shells cannot open
    // printer queues.
    static void SetInvokeFunction(InvokeFunction function);
    static void SetNoticeFunction(NoticeFunction function);
};
