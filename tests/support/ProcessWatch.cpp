/*
 * Asks the system about threads, processes and windows through Win32 calls, and keeps no state
 * between calls. Handles opened here for a snapshot or a thread are closed before the function
 * returns, while the handles of a started process pass to the caller.
 */
#include "ProcessWatch.h"

#include <tlhelp32.h>

#include <cstdio>

int ThreadsOfThisProcess()
{
    // A thread snapshot covers the whole system whatever process id is given, hence the owner
    // check in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

BOOL StartTestProcess(const wchar_t* program, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                      STARTUPINFOW* startup, PROCESS_INFORMATION* process)
{
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program, commandLine, nullptr, nullptr, inheritHandles, flags, nullptr, nullptr, startup,
                           process))
            return TRUE;
        // Kept at once, because the output below can change the thread's last error; it is set
        // again before the final return.
        const DWORD error = GetLastError();
        std::fprintf(stderr, "start %d of \"%ls\" failed with error %lu\n", attempt,
                     program ? program : commandLine, static_cast<unsigned long>(error));
        std::fflush(stderr);
        const bool lasting = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                             error == ERROR_ACCESS_DENIED || error == ERROR_BAD_EXE_FORMAT ||
                             error == ERROR_INVALID_PARAMETER || error == ERROR_DIRECTORY;
        // Other errors get two more attempts, each after a pause of 250 ms; the third failure is
        // returned.
        if (lasting || attempt == 3) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(250);
    }
}

DWORD ExitCodeOfThread(HANDLE held, DWORD timeoutMs)
{
    HANDLE thread = nullptr;
    // The duplicate asks for just the rights used below: SYNCHRONIZE for the wait and
    // THREAD_QUERY_INFORMATION for the exit code.
    if (!DuplicateHandle(GetCurrentProcess(), held, GetCurrentProcess(), &thread,
                         SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0))
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0 || !GetExitCodeThread(thread, &code))
        code = STILL_ACTIVE;
    CloseHandle(thread);
    return code;
}

std::vector<HWND> VisibleTopWindows(DWORD processId)
{
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search = {processId, {}};
    // EnumWindows returns after its last callback, so the callback can fill the local search
    // through its address.
    EnumWindows(
        [](HWND window, LPARAM p) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (IsWindowVisible(window) && (s.processId == 0 || owner == s.processId)) s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
