// Spooler access shared by the driver-environment getters and the
// monitored-printer entries: open a printer for use and read the names of
// its driver and port. Driver names compare ignoring case, as the spooler
// compares them.
#pragma once

#include <windows.h>
#include <winspool.h>

// OpenPrinterW. Null defaults mean no data type, no device mode and
// PRINTER_ACCESS_USE. TRUE when the printer was opened.
BOOL OpenPrinterForUse(const wchar_t* printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults = nullptr);

// 1 and the printer's driver name (printer information level 2); else 0
// with an empty output. A name longer than the output fails.
int GetPrinterDriverName(const wchar_t* printerName, wchar_t* driver, int driverSize);

// Driver and port names of the printer (level 2), each copied when it fits;
// TRUE when either was obtained. Outputs not obtained are emptied.
BOOL GetPrinterDriverAndPort(const wchar_t* printerName, wchar_t* driver, int driverSize,
                             wchar_t* port, int portSize);

// Equality of two driver names ignoring case (ordinal, as the spooler does).
bool DriverNamesEqual(const wchar_t* a, const wchar_t* b);

// Bounded copy: TRUE when the whole text (terminator included) fits into
// out; otherwise out is emptied (when it has room for that) and FALSE.
BOOL CopyTextBounded(wchar_t* out, int outSize, const wchar_t* text);
