/*
 * Sets up, observes and removes what a tray program leaves in the system: printers, autostart
 * values, command files, registry entries and its window in the shared printer map. Child programs
 * start through StartProcess, which hands over a process handle that FinishProcess or
 * StartCommandLine closes. The tray functions all build on MapSlot, which opens and closes the map
 * on each call, so the waits see the current state at each poll.
 */
#include "RegTestHelpers.h"

#include "MonitoredPrinterEntry.h"
#include "SharedPrinterMap.h"
#include "TestFile.h"
#include "ProcessWatch.h"

#include <winspool.h>

namespace RegTest {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::vector<std::wstring> TempCommandFiles()
{
    std::vector<std::wstring> files;
    const std::wstring folder = CTestFile::TempFolder();
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"Z_K*.tmp").c_str(), &found);
    // No match is reported as an invalid handle, which must not reach FindClose.
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back(folder + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

bool AddTestPrinter(const wchar_t* name, const wchar_t* driver)
{
    HANDLE h = nullptr;
    // An existing printer of this name is accepted as it is; its driver is not compared with the
    // one asked for.
    if (OpenPrinterW(const_cast<wchar_t*>(name), &h, nullptr)) {
        ClosePrinter(h);
        return true;
    }
    PRINTER_INFO_2W info;
    ZeroMemory(&info, sizeof info);
    info.pPrinterName = const_cast<wchar_t*>(name);
    info.pDriverName = const_cast<wchar_t*>(driver);
    info.pPortName = const_cast<wchar_t*>(L"FILE:");
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!h) return false;
    ClosePrinter(h);
    return true;
}

bool DeleteTestPrinter(const wchar_t* name)
{
    HANDLE h = nullptr;
    // Deleting needs more than the default access, so full access is requested. A name that cannot
    // be opened this way counts as gone.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &h, &defaults)) return true;
    BOOL ok = ::DeletePrinter(h);
    ClosePrinter(h);
    return ok != FALSE;
}

bool GetRunValue(const wchar_t* name, std::wstring* text)
{
    wchar_t data[1024] = L"";
    // One character is held back from the 1024, so the text and its terminator must fit in 1023; a
    // longer value makes the call fail and the function return false.
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return false;
    if (text) *text = data;
    return true;
}

void SetRunValue(const wchar_t* name, const std::wstring& text)
{
    // The registry stores the size in bytes, and a REG_SZ value includes its terminator, hence the
    // + 1.
    RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void DeleteRunValue(const wchar_t* name)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name);
}

std::wstring CommandFileOf(const std::wstring& commandLine)
{
    // The pattern is 5 characters long. In x.exe /FU "C:\a.tmp" it is found at 6, the path starts
    // at 11 and the closing quote is at 19, so 19 - 6 - 5 = 8 characters are taken.
    size_t at = commandLine.find(L"/FU \"");
    if (at == std::wstring::npos) return std::wstring();
    size_t close = commandLine.find(L'"', at + 5);
    return close == std::wstring::npos ? std::wstring() : commandLine.substr(at + 5, close - at - 5);
}

void DeleteAutostart(const wchar_t* name)
{
    std::wstring value;
    // The value is read first because it holds the only path to the command file used here; once
    // deleted, the file could not be found through it.
    if (!GetRunValue(name, &value)) return;
    DeleteFileW(CommandFileOf(value).c_str());
    DeleteRunValue(name);
}

StartedProcess StartProcess(const std::wstring& commandLine, const wchar_t* program)
{
    // CreateProcessW may write into its command line, so it gets a copy and the caller's string
    // stays intact.
    std::wstring line = commandLine;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    StartedProcess started;
    if (!StartTestProcess(program, &line[0], FALSE, 0, &si, &pi)) return started;
    // The thread handle is not needed; the process handle now belongs to the caller, who must
    // close it or call FinishProcess.
    CloseHandle(pi.hThread);
    started.process = pi.hProcess;
    started.id = pi.dwProcessId;
    return started;
}

StartedProcess StartProgram(const std::wstring& program, const std::wstring& arguments)
{
    // The path is given twice: as the file to run, and quoted as the first argument, so that
    // spaces in it do not split it.
    return StartProcess(L"\"" + program + L"\" " + arguments, program.c_str());
}

DWORD FinishProcess(StartedProcess& started, DWORD milliseconds)
{
    if (!started.process) return ~0u;
    DWORD code = ~0u;
    if (WaitForSingleObject(started.process, milliseconds) == WAIT_OBJECT_0)
        GetExitCodeProcess(started.process, &code);
    else
        TerminateProcess(started.process, 99);
    CloseHandle(started.process);
    // With the handle cleared, a second call returns ~0u instead of using a closed handle.
    started.process = nullptr;
    return code;
}

bool StartCommandLine(const std::wstring& commandLine)
{
    StartedProcess started = StartProcess(commandLine);
    if (!started.process) return false;
    // Closing the handle does not end the process; it runs on unobserved.
    CloseHandle(started.process);
    return true;
}

DWORD RunAndWait(const std::wstring& program, const std::wstring& arguments, DWORD milliseconds)
{
    StartedProcess started = StartProcess(L"\"" + program + L"\" " + arguments);
    return FinishProcess(started, milliseconds);
}

DWORD MapSlot(const wchar_t* printer, const wchar_t* mapName, uint32_t PrinterMapEntry::*slot)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, mapName);
    if (!mapping) return 0;
    DWORD value = 0;
    auto* entries = static_cast<const PrinterMapEntry*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPrinterMapSize));
    if (entries) {
        // The walk ends at the end marker or after kPrinterMapEntries records, whichever comes
        // first, so a full map without a marker is not overrun.
        for (int i = 0; i < kPrinterMapEntries && entries[i].name[0] != kPrinterMapEndMarker; ++i) {
            if (lstrcmpiW(entries[i].name, printer) == 0) {
                value = entries[i].*slot;
                break;
            }
        }
        UnmapViewOfFile(entries);
    }
    CloseHandle(mapping);
    return value;
}

HWND TrayWindow(const wchar_t* printer, const wchar_t* mapName)
{
    const DWORD value = MapSlot(printer, mapName);
    // The slot holds 32 bits, which is enough: Windows keeps window handles to 32 significant bits
    // in 64-bit processes too.
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
    // A slot can still hold the handle of a window that is gone, so IsWindow decides whether it
    // counts.
    if (value == 0 || value == 0xFFFFFFFFu || !IsWindow(window)) return nullptr;
    return window;
}

HWND WaitForTrayWindow(const wchar_t* printer, const wchar_t* mapName, DWORD milliseconds)
{
    // Time is counted in sleeps of 50 ms, and the look comes before the limit check. A limit of
    // 120 gives looks at 0, 50, 100 and 150; a limit of 0 gives one look.
    for (DWORD waited = 0;; waited += 50) {
        HWND window = TrayWindow(printer, mapName);
        if (window || waited >= milliseconds) return window;
        Sleep(50);
    }
}

bool WaitForNoTray(const wchar_t* printer, const wchar_t* mapName, DWORD milliseconds)
{
    for (DWORD waited = 0;; waited += 50) {
        if (!TrayWindow(printer, mapName)) return true;
        if (waited >= milliseconds) return false;
        Sleep(50);
    }
}

void CloseTray(const wchar_t* printer, const wchar_t* mapName)
{
    HWND window = TrayWindow(printer, mapName);
    if (!window) return;
    // Posting returns before the window has handled the message, hence the wait that follows.
    PostMessageW(window, WM_CLOSE, 0, 0);
    WaitForNoTray(printer, mapName);
}

DWORD EntryDword(const std::wstring& path, const wchar_t* value, DWORD missing)
{
    DWORD data = missing, size = sizeof data;
    // A value of another type than REG_DWORD is also answered with missing.
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return missing;
    return data;
}

void ClearEntries()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kLocalTargetKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kNetworkTargetKey);
}

std::wstring EntryOf(const wchar_t* printer)
{
    wchar_t path[MAX_PATH] = L"";
    return GetTargetPrnKey(printer, FALSE, path, MAX_PATH) == 0 ? std::wstring(path) : std::wstring();
}

bool WaitForFile(const std::wstring& path, DWORD milliseconds)
{
    for (DWORD waited = 0;; waited += 50) {
        if (CTestFile::Exists(path)) return true;
        if (waited >= milliseconds) return false;
        Sleep(50);
    }
}

} // namespace RegTest
