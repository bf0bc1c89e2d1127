/*
 * Runs the tray program from its command line to the end of its message loop. TrayRun opens the
 * log, lets InitInstance build the main window, pumps messages only if that returned 1, and calls
 * ExitInstance in either case. The frame is shared through g_pMainFrame, which is set right after
 * allocation so that ExitInstance can free it after an early return as well. The remaining
 * functions wait for an earlier instance and remove autostart entries and their command files.
 */
#include "TrayIconApp.h"
#include <new>

#include "AutostartCommandFile.h"
#include "CmdInfo.h"
#include "MainFrame.h"
#include "QDRGIORegistry.h"
#include "TraceLog.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cwchar>

const wchar_t kRunKeyPath[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Run";

CTrayIconApp theApp;

// Has to run before the new frame is created, because the search uses the same class and window
// name and would find the program's own window. The window is looked for once, not polled, so this
// way waits 100 or 1600 ms.
void WaitForPreviousTray(const CCmdInfo& info)
{
    if (info.m_IconFrom == 2) {
        Sleep(2000);
        return;
    }
    Sleep(100);
    if (!info.m_fRemove && FindWindowW(kTrayClassName, kTrayWindowName) != nullptr) Sleep(1500);
}

void ExitInstance()
{
    if (g_pMainFrame != nullptr) {
        delete g_pMainFrame;
        g_pMainFrame = nullptr;
    }
    QDRGIORegistry::Terminate();
}

// A printer name is itself the name of the Run value, and the command file is then ignored.
// Without one, the values are searched for the first whose text contains the command file.
void CTrayIconApp::DeleteStartupReg(const wchar_t* printerName, const wchar_t* commandFile)
{
    TrayLogWrite(L"CTrayIconApp::DeleteStartupReg");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    if (printerName != nullptr && printerName[0] != L'\0') {
        RegDeleteValueW(key, printerName);
    } else if (commandFile != nullptr && commandFile[0] != L'\0') {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            wchar_t data[256];
            DWORD nameChars = 256;
            // Leaves the last character of the zeroed buffer unfilled, so wcsstr finds an end even
            // when the stored text has no terminator.
            DWORD dataBytes = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            ZeroMemory(data, sizeof data);
            if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data),
                              &dataBytes) != ERROR_SUCCESS)
                break;
            if (type != REG_SZ && type != REG_EXPAND_SZ) break;
            if (data[0] == L'\0') break;
            if (wcsstr(data, commandFile) != nullptr) {
                RegDeleteValueW(key, name);
                // Deleting shifts the indexes of the values behind it, so the enumeration must not
                // go on from here.
                break;
            }
        }
    }
    RegCloseKey(key);
}

// Deletes the command file that an autostart value points to; the value itself stays in the
// registry.
void CTrayIconApp::DelOldIconRegFile(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    TrayLogWrite(L"CTrayIconApp::DelOldIconRegFile");
    TrayLogWriteText(L"SubKey", keyPath);
    TrayLogWriteText(L"Entry", valueName);
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
    wchar_t data[261];
    ZeroMemory(data, sizeof data);
    DWORD bytes = 260 * sizeof(wchar_t);
    DWORD type = 0;
    LONG r = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return;
    TrayLogWriteText(L"csParam", data);
    const CWideString path = CommandFileOfAutostartText(data);
    TrayLogWriteText(L"Path", path);
    if (path.IsEmpty()) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    DeleteFileW(path);
}

// Returns 1 only when the message loop should run; each 0 sends TrayRun straight to ExitInstance.
int CTrayIconApp::InitInstance(const wchar_t* commandLine, HINSTANCE instance)
{
    TrayLogWrite(L"CTrayIconApp::InitInstance");
    TrayLogWriteText(L"CmdLine", commandLine);
    InitCommonControls();

    CCmdInfo cmdInfo(commandLine != nullptr ? commandLine : L"");
    if (QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, cmdInfo.m_szDriverName) == -1) return 0;
    if (!cmdInfo.FillModelID()) return 0;

    TrayLogWriteText(L"cmdInfo.m_szPrinterName", cmdInfo.m_szPrinterName);
    TrayLogWriteText(L"cmdInfo.m_szDriverName", cmdInfo.m_szDriverName);
    TrayLogWriteText(L"cmdInfo.m_szPortName", cmdInfo.m_szPortName);
    TrayLogWriteText(L"cmdInfo.m_szModelID", cmdInfo.m_szModelID);
    TrayLogWriteNumber(L"cmdInfo.m_IconFrom", cmdInfo.m_IconFrom);
    TrayLogWriteNumber(L"cmdInfo.m_fRemove", cmdInfo.m_fRemove);
    TrayLogWriteNumber(L"cmdInfo.m_fIconInstall", cmdInfo.m_fIconInstall);

    WaitForPreviousTray(cmdInfo);

    // A printer name needs both a driver and a port with it; without a printer, a port alone is
    // enough.
    if (!cmdInfo.m_szPrinterName.IsEmpty()) {
        if (cmdInfo.m_szDriverName.IsEmpty() || cmdInfo.m_szPortName.IsEmpty()) return 0;
    } else if (cmdInfo.m_szPortName.IsEmpty()) {
        return 0;
    }

    CMainFrame* frame = new (std::nothrow) CMainFrame();
    if (frame == nullptr) return 0;
    g_pMainFrame = frame;
    frame->Create(kTrayClassName, kTrayWindowName, WS_OVERLAPPEDWINDOW | WS_MINIMIZE, instance);
    if (!frame->SetNames(cmdInfo.m_szModelID, cmdInfo.m_szPrinterName, cmdInfo.m_szPortName,
                         cmdInfo.m_szDriverName))
        return 0;
    frame->SetFlags(cmdInfo.m_fRemove, cmdInfo.m_fIconInstall);

    int r = frame->StartUp();
    TrayLogWriteNumber(L"MainFrame.StartUp() : Result", r);
    // Here the program also removes its autostart value and parameter file, so it does not start
    // again at the next logon. The quiet ending below leaves both in place.
    if (r == kStartUpDisable) {
        DeleteStartupReg(cmdInfo.m_szPrinterName, cmdInfo.m_szParamFile);
        cmdInfo.DeleteParamFile(cmdInfo.m_szParamFile);
        frame->DisableIconReg();
        frame->DestroyWindow();
        return 0;
    }
    if (r == kStartUpEndQuietly) {
        frame->DestroyWindow();
        return 0;
    }
    ShowWindow(frame->GetWindow(), SW_HIDE);
    UpdateWindow(frame->GetWindow());
    return 1;
}

int TrayRun(HINSTANCE instance, const wchar_t* commandLine)
{
    wchar_t folder[MAX_PATH];
    wchar_t logPath[MAX_PATH + 32];
    if (SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE))
        _snwprintf(logPath, MAX_PATH + 31, L"%s\\KAVRI\\JOV3\\Z_K40IC.LOG", folder);
    else
        wcscpy(logPath, L"C:\\Z_K40IC.LOG");
    // _snwprintf writes no terminator when the text fills its limit, so the last element is set
    // here.
    logPath[MAX_PATH + 31] = L'\0';
    InitTraceLog(logPath, L"Z_KIC");
    TrayLogWrite(L"***** LOG START ******");

    MSG msg;
    // Zeroed so that the exit code is 0 when the loop is not entered; after WM_QUIT, wParam holds
    // the code given to PostQuitMessage.
    ZeroMemory(&msg, sizeof msg);
    if (theApp.InitInstance(commandLine, instance) == 1) {
        for (;;) {
            BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            // GetMessageW returns 0 for WM_QUIT and -1 for an error; treating -1 as a message
            // would dispatch invalid data.
            if (got == 0 || got == -1) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    ExitInstance();
    TrayLogWrite(L"***** LOG END ******");
    return static_cast<int>(msg.wParam);
}
