// test_orderback_probe.exe
//   popup <printer> <driver> <port> <model> <mode> <levels> <notify> <codes>
//       runs CallInkOrder2; exit code 0
//   same <driver> <model> <mode>
//       exit code 10 + ExecuteInkOrderWithSameDrivers
//   /A ... or /ASMRT ...  (how the back end starts the ordering program)
//       appends the whole command line and a line feed (UTF-16) to the file
//       named by JOVTEST_ORDER_JOURNAL; exit code 0
#include "OrderBackEnds.h"

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && (wcscmp(argv[1], L"/A") == 0 || wcscmp(argv[1], L"/ASMRT") == 0)) {
        wchar_t journal[MAX_PATH] = {};
        DWORD n = GetEnvironmentVariableW(L"JOVTEST_ORDER_JOURNAL", journal, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return 1;
        // Several starts may write at once: each waits for the file.
        for (int tries = 0; tries < 200; ++tries) {
            HANDLE file = CreateFileW(journal, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                Sleep(10);
                continue;
            }
            const wchar_t* line = GetCommandLineW();
            DWORD written = 0;
            WriteFile(file, line, static_cast<DWORD>(wcslen(line) * sizeof(wchar_t)), &written, nullptr);
            WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
            CloseHandle(file);
            return 0;
        }
        return 1;
    }
    if (argc == 10 && wcscmp(argv[1], L"popup") == 0) {
        CallInkOrder2(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8], argv[9]);
        return 0;
    }
    if (argc == 5 && wcscmp(argv[1], L"same") == 0)
        return 10 + ExecuteInkOrderWithSameDrivers(argv[2], argv[3], argv[4]);
    return 2;
}
