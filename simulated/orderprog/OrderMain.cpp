// jovsim_order.exe: the simulated ink-ordering program. Started as
// "<program>" /FU "<parameter file>", it
//   - writes its whole command line (UTF-16, no terminator) to the record
//     file: the environment variable JOVSIM_ORDER_RECORD (full path), else
//     "<own path>.record";
//   - copies the parameter file's bytes unchanged to "<record file>.param"
//     (no copy when there is no /FU or the file cannot be read);
//   - deletes the parameter file, as the real program does after reading it;
//   - finally creates "<record file>.done", so that a watcher knows both
//     files are complete.
//   - and appends one line (its command line, UTF-16) to "<record
//     file>.starts", so that a watcher can count the starts.
// It shows no window and ends at once.
//
// Started by the driver's installer as
//   "<program>" /I "<engine library>" "<driver>" "<model ID>"
// it is the driver's program that registers the driver's printers for the
// tray program: it loads the engine library by that full path and calls
// PrIconInstall (no printer name, the driver, the model ID), records
// nothing and ends with 10 + the export's result (3: the library cannot be
// loaded or lacks the export).
#include <windows.h>
#include <shellapi.h>

#define JOVSIM_RECORD_VARIABLE L"JOVSIM_ORDER_RECORD"

#include <string>

#include "StartRecord.h"

namespace {

std::wstring RecordPath()
{
    wchar_t env[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(JOVSIM_RECORD_VARIABLE, env, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        return env;
    wchar_t self[MAX_PATH] = {};
    n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    return std::wstring(self) + L".record";
}

} // namespace

// The installer's request: PrIconInstall of the engine for the driver.
int IconInstall(const wchar_t* engine, const wchar_t* driver, const wchar_t* model)
{
    typedef int (*IconInstallProc)(const wchar_t*, const wchar_t*, const wchar_t*);
    HMODULE module = LoadLibraryExW(engine, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return 3;
    auto install = reinterpret_cast<IconInstallProc>(reinterpret_cast<void*>(GetProcAddress(module, "PrIconInstall")));
    int result = install ? 10 + install(L"", driver, model) : 3;
    FreeLibrary(module);
    return result;
}

int wmain()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 5 && lstrcmpiW(argv[1], L"/I") == 0) {
        int result = IconInstall(argv[2], argv[3], argv[4]);
        LocalFree(argv);
        return result;
    }
    if (argv)
        LocalFree(argv);
    const std::wstring record = RecordPath();
    if (record.empty())
        return 1;
    return RecordStart(record, GetCommandLineW());
}
