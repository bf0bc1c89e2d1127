/*
 * Opens printers, reads their driver and port names, and tells a printer that is gone from one
 * that merely fails to open. The name getters share ReadPrinterInfo2, which opens, queries and
 * closes in one call and hands back a buffer they copy from. The presence check tries an open
 * first and consults the printer list only when that fails. Two process-wide pointers can replace
 * the spooler calls used for opening and listing.
 */
#include "PrinterAccess.h"
#include "PrinterPresence.h"

#include <cwchar>
#include <vector>

namespace {

// Null selects the system function. The setters swap these pointers with an interlocked exchange,
// and each use copies the pointer to a local first, so the value tested is the value called.
PrinterOpenProc volatile g_openPrinter = nullptr;
PrinterEnumProc volatile g_enumPrinters = nullptr;

BOOL EnumPrintersOfSpooler(DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count)
{
    PrinterEnumProc enumerate = g_enumPrinters;
    if (enumerate == nullptr) {
        enumerate = EnumPrintersW;
    }
    return enumerate(flags, nullptr, level, buffer, size, needed, count);
}

// 1 when the spooler's list of local and connected printers holds the
// name, 0 when it answers without it, -1 when it does not answer.
int PrinterListed(const wchar_t* printerName)
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    // With no buffer, success means there was nothing to return; a list with entries fails with
    // ERROR_INSUFFICIENT_BUFFER and sets needed.
    if (EnumPrintersOfSpooler(flags, 4, nullptr, 0, &needed, &count)) {
        return 0; // an empty list
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return -1;
    }
    // Holds the PRINTER_INFO_4W array and the strings its pointers refer to, so it must outlive
    // the loop.
    std::vector<BYTE> buffer(needed);
    // The list can grow between the two calls. The second then fails and counts as no answer, not
    // as a missing printer.
    if (!EnumPrintersOfSpooler(flags, 4, buffer.data(), needed, &needed, &count)) {
        return -1;
    }
    const PRINTER_INFO_4W* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName != nullptr &&
            CompareStringOrdinal(printers[i].pPrinterName, -1, printerName, -1, TRUE) == CSTR_EQUAL) {
            return 1;
        }
    }
    return 0;
}

} // namespace

PrinterOpenProc SetPrinterOpenProc(PrinterOpenProc proc)
{
    return reinterpret_cast<PrinterOpenProc>(
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_openPrinter), reinterpret_cast<void*>(proc)));
}

PrinterEnumProc SetPrinterEnumProc(PrinterEnumProc proc)
{
    return reinterpret_cast<PrinterEnumProc>(
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_enumPrinters), reinterpret_cast<void*>(proc)));
}

// Only a list result of 0 becomes Gone. Both 1 (listed) and -1 (no answer) become Unknown, so a
// failed query is not mistaken for a removed printer.
PrinterPresence OpenPrinterIfPresent(const wchar_t* printerName, HANDLE* printer)
{
    HANDLE handle = nullptr;
    if (printer != nullptr) {
        *printer = nullptr;
    }
    if (printerName == nullptr || printerName[0] == L'\0') {
        return PrinterPresence::Unknown;
    }
    if (OpenPrinterForUse(printerName, &handle)) {
        if (printer != nullptr) {
            *printer = handle;
        } else {
            // The caller asked only for the answer, so nobody else would close this handle.
            ClosePrinter(handle);
        }
        return PrinterPresence::Present;
    }
    // Not even "no such printer" is taken at its word: the spooler says so
    // too for a printer connection whose print server cannot be reached.
    // The list of local printers and connections is read without asking
    // any server.
    return PrinterListed(printerName) == 0 ? PrinterPresence::Gone : PrinterPresence::Unknown;
}

PrinterPresence CheckPrinterPresence(const wchar_t* printerName)
{
    return OpenPrinterIfPresent(printerName, nullptr);
}

BOOL OpenPrinterForUse(const wchar_t* printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults)
{
    if (printer == nullptr) {
        return FALSE;
    }
    *printer = nullptr;
    if (printerName == nullptr || printerName[0] == L'\0') {
        return FALSE;
    }
    PRINTER_DEFAULTSW useDefaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    // The open writes to a local, so the caller's handle stays null when it fails.
    HANDLE handle = nullptr;
    PrinterOpenProc open = g_openPrinter;
    if (open == nullptr) {
        open = OpenPrinterW;
    }
    if (!open(const_cast<wchar_t*>(printerName), &handle, defaults != nullptr ? defaults : &useDefaults)) {
        return FALSE;
    }
    *printer = handle;
    return TRUE;
}

BOOL CopyTextBounded(wchar_t* out, int outSize, const wchar_t* text)
{
    if (out == nullptr || outSize <= 0) {
        return FALSE;
    }
    if (text == nullptr) {
        out[0] = L'\0';
        return FALSE;
    }
    size_t length = wcslen(text);
    // The terminator needs room too: "abc" fits an outSize of 4, while 3 gives an empty text and
    // FALSE rather than a shortened name.
    if (length + 1 > static_cast<size_t>(outSize)) {
        out[0] = L'\0';
        return FALSE;
    }
    wmemcpy(out, text, length + 1);
    return TRUE;
}

bool DriverNamesEqual(const wchar_t* a, const wchar_t* b)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

namespace {

// Printer information level 2 in a buffer of the needed size; empty on failure.
std::vector<BYTE> ReadPrinterInfo2(const wchar_t* printerName)
{
    std::vector<BYTE> buffer;
    HANDLE printer = nullptr;
    if (!OpenPrinterForUse(printerName, &printer)) {
        return buffer;
    }
    DWORD needed = 0;
    // This call is expected to fail; it serves to obtain the needed size.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    // A smaller size could not hold the structure itself. With this test, callers may cast any
    // non-empty result to PRINTER_INFO_2W.
    if (needed >= sizeof(PRINTER_INFO_2W)) {
        buffer.resize(needed);
        if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
            buffer.clear();
        }
    }
    ClosePrinter(printer);
    return buffer;
}

} // namespace

int GetPrinterDriverName(const wchar_t* printerName, wchar_t* driver, int driverSize)
{
    if (driver == nullptr || driverSize <= 0) {
        return 0;
    }
    // Emptied before the first step that can fail, so the failure paths below leave an empty text.
    driver[0] = L'\0';
    std::vector<BYTE> info = ReadPrinterInfo2(printerName);
    if (info.empty()) {
        return 0;
    }
    const PRINTER_INFO_2W* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (p->pDriverName == nullptr || p->pDriverName[0] == L'\0') {
        return 0;
    }
    return CopyTextBounded(driver, driverSize, p->pDriverName) ? 1 : 0;
}

BOOL GetPrinterDriverAndPort(const wchar_t* printerName, wchar_t* driver, int driverSize,
                             wchar_t* port, int portSize)
{
    if (driver != nullptr && driverSize > 0) {
        driver[0] = L'\0';
    }
    if (port != nullptr && portSize > 0) {
        port[0] = L'\0';
    }
    std::vector<BYTE> info = ReadPrinterInfo2(printerName);
    if (info.empty()) {
        return FALSE;
    }
    const PRINTER_INFO_2W* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    // The two names are independent: a driver name too long for its buffer is left empty, yet the
    // port can still make the result TRUE.
    BOOL any = FALSE;
    if (p->pDriverName != nullptr && p->pDriverName[0] != L'\0' && CopyTextBounded(driver, driverSize, p->pDriverName)) {
        any = TRUE;
    }
    if (p->pPortName != nullptr && p->pPortName[0] != L'\0' && CopyTextBounded(port, portSize, p->pPortName)) {
        any = TRUE;
    }
    return any;
}
