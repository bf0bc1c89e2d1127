// CTrayIconApp: start-up and end of the tray program (one process per
// watched printer or port), and the removal of its autostart traces.
#pragma once

#include <windows.h>

class CCmdInfo;

extern const wchar_t kRunKeyPath[]; // "software\Microsoft\Windows\CurrentVersion\Run"

class CTrayIconApp {
public:
    virtual ~CTrayIconApp() {}

    // 1: run the message loop; 0: end.
    int InitInstance(const wchar_t* commandLine, HINSTANCE instance);
    // Removes the autostart value named by the printer, or, for an empty
    // printer name, the first value whose data holds the command-file name.
    static void DeleteStartupReg(const wchar_t* printerName, const wchar_t* commandFile);
    // Deletes the command file that the value's "/F..." switch names in
    // quotes.
    static void DelOldIconRegFile(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);
};

extern CTrayIconApp theApp;

// Waits a moment for a tray program that is just ending.
void WaitForPreviousTray(const CCmdInfo& info);
// Deletes the main-window object and ends the registry redirection.
void ExitInstance();
// The whole program: start, message loop, end; the exit code.
int TrayRun(HINSTANCE instance, const wchar_t* commandLine);
