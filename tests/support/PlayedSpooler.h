// Test helper: the spooler as this process's printer checks see it (the
// open of OpenPrinterForUse and the printer list of the presence check),
// played while the object lives. Every other printer opens, and the list
// holds every printer, as the system's spooler has them. One at a time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CPlayedSpooler {
public:
    // The open of `printer` fails with `error` once `opensFirst` opens (of
    // any printer) have gone through; null plays no failing open.
    CPlayedSpooler(const wchar_t* printer, DWORD error, int opensFirst = 0);
    ~CPlayedSpooler();
    CPlayedSpooler(const CPlayedSpooler&) = delete;
    CPlayedSpooler& operator=(const CPlayedSpooler&) = delete;

    // The list of local printers and connections leaves the name out.
    void Unlist(const wchar_t* name);
    // The list holds the name too, as a printer connection.
    void ListConnection(const wchar_t* name);
    // Opens of any printer so far.
    int Opens() const;

private:
    static BOOL WINAPI Open(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
    static BOOL WINAPI Enumerate(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                 LPDWORD returned);

    std::wstring m_printer;
    DWORD m_error;
    int m_opensFirst;
    int m_opens = 0;
    std::vector<std::wstring> m_unlisted;
    std::vector<std::wstring> m_connections;
};
