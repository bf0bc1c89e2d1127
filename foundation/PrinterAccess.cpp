#include "PrinterAccess.h"

#include <cwchar>
#include <vector>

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
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName), &handle, defaults != nullptr ? defaults : &useDefaults)) {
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
    GetPrinterW(printer, 2, nullptr, 0, &needed);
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
    BOOL any = FALSE;
    if (p->pDriverName != nullptr && p->pDriverName[0] != L'\0' && CopyTextBounded(driver, driverSize, p->pDriverName)) {
        any = TRUE;
    }
    if (p->pPortName != nullptr && p->pPortName[0] != L'\0' && CopyTextBounded(port, portSize, p->pPortName)) {
        any = TRUE;
    }
    return any;
}
