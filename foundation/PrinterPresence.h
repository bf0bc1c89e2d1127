// Whether a printer is still there. Only a printer that is really gone may
// cost the user its settings: a spooler that is restarting or a print
// server out of reach says nothing about the printer.
#pragma once

#include <windows.h>
#include <winspool.h>

enum class PrinterPresence {
    Present, // it opens
    Gone,    // the open fails and the spooler's printer list (local
             // printers and connections) answers without it
    Unknown  // the open fails while the list holds the printer (a
             // connection whose print server is out of reach) or cannot
             // be read, or no name: ask again later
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

// The spooler's printer list (EnumPrintersW) that the presence check reads;
// replaced and put back as the open is.
typedef BOOL(WINAPI* PrinterEnumProc)(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                      LPDWORD returned);
PrinterEnumProc SetPrinterEnumProc(PrinterEnumProc proc);
