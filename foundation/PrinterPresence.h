// Whether a printer is still there. Only a printer that is really gone may
// cost the user its settings: a spooler that is restarting or a print
// server out of reach says nothing about the printer.
#pragma once

#include <windows.h>
#include <winspool.h>

enum class PrinterPresence {
    Present, // it opens
    Gone,    // the open says the name is unknown, or the spooler's
             // printer list (local and connected) answers without it
    Unknown  // any other failure, or no name: ask again later
};

// Opens the printer for use (OpenPrinterForUse; *printer, to be closed by
// the caller, when present, null otherwise) and says which of the three it
// is.
PrinterPresence OpenPrinterIfPresent(const wchar_t* printerName, HANDLE* printer);
PrinterPresence CheckPrinterPresence(const wchar_t* printerName);

// The spooler's open that OpenPrinterForUse calls. Tests replace it to play
// a printer that is gone or a spooler that fails; null puts OpenPrinterW
// back. Returns the open used before.
typedef BOOL(WINAPI* PrinterOpenProc)(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
PrinterOpenProc SetPrinterOpenProc(PrinterOpenProc proc);
