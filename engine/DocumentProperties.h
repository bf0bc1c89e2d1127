// The printer driver's own document-settings dialog for one printer, with
// the user's choice kept as the printer's default device mode: the
// printer's device mode when the caller may administer the printer, else
// the global default (level 8), else the user's own default (level 9).
// The dialog is modal to no window and runs on the caller's thread.
#pragma once

#include <windows.h>
#include <winspool.h>

// The spooler calls of this unit. Tests replace them (the driver's dialog
// above all, which a test run cannot get from the system's spooler).
struct DocumentPropertiesServices {
    BOOL(WINAPI* GetVersionInfo)(OSVERSIONINFOW* info);
    BOOL(WINAPI* OpenPrinter)(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
    LONG(WINAPI* DocumentProperties)(HWND owner, HANDLE printer, LPWSTR name, PDEVMODEW output, PDEVMODEW input,
                                     DWORD mode);
    BOOL(WINAPI* SetPrinter)(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
    BOOL(WINAPI* GetPrinter)(HANDLE printer, DWORD level, LPBYTE info, DWORD size, LPDWORD needed);
};
// Replaces the services (null, or a null member: the system's own call).
void SetDocumentPropertiesServices(const DocumentPropertiesServices* services);

// 1 when the user confirmed and the setting was stored (Windows 9x:
// confirmed); 0 for an empty name, a printer whose driver's ordering
// program is not the calling program, Windows NT 4, or any failure.
int CallDocumentProperties(const wchar_t* printerName);
// The platform choice of CallDocumentProperties once the printer is known
// to be the caller's: the Windows 9x road, the NT road above major version
// 4, nothing on NT 4 and anything else.
int ShowDocumentPropertiesOnPlatform(const OSVERSIONINFOW& version, const wchar_t* printerName);
// 1 when the driver's dialog ended with IDOK (the driver updates its own
// setting).
int ShowDocumentProperties9x(HWND owner, const wchar_t* printerName);
// 1 when the dialog ended with IDOK and the device mode was stored. The
// printer's stored device mode is used only when it lies whole inside the
// printer information the spooler gave; otherwise the dialog starts from
// the driver's default, as for a printer without one.
int ShowDocumentPropertiesNT(HWND owner, const wchar_t* printerName);
// The dialog on the printer's device mode (info->pDevMode, changed in
// place), then the stores in their order. 1 when the dialog ended with IDOK
// and one store succeeded; 0 when the user cancelled (nothing stored).
int StoreDocumentProperties(HWND owner, HANDLE printer, const wchar_t* printerName, PRINTER_INFO_2W* info,
                            DWORD mode, int noAdministerAccess);
