// jovsim_order.exe: the simulated driver's ink-ordering program (set-up
// value DepExe).
//
// Started by the status window as
//   "<program>" /FU "<parameter file>"
// it records the start (below), reads the parameter file (UTF-16 lines
// " /A", " /T "<mode>"", " /P "<printer>"", " /D "<driver>"", " /M
// "<model>"", " /O "<port>"", "/L "<levels>"", "/N "<colour numbers>"",
// "/IC "<ink codes>""), deletes it, loads the model's engine library by its
// full path (the model profile's PrnDll) and calls PrNuviraPopUp with the
// printer, driver, port, model, mode and the three lists: the engine shows
// the ink-order dialog in this process and returns when the user has
// answered it. Started as the engine's PrNuviSameDrvs starts it, once per
// printer of the driver,
//   "<program>" /A /T "<mode>" /P "<printer>" /O"<port>" /D "<driver>" /M "<model>"
// (or /ASMRT, the ordering-service form), it does the same with the
// command line's values and no lists.
// It ends with the export's result, or with 10 (no readable parameters or
// no printer, driver and model in them), 11 (the engine library is missing
// or does not load) or 12 (the library has no PrNuviraPopUp).
//
// The record of each start (StartRecord.h) goes to the file named by the
// environment variable JOVSIM_ORDER_RECORD (full path), else to "<own
// path>.record"; "<record>.starts" counts the starts. With
// JOVSIM_ORDER_RECORD set the program only records the start and ends, so
// that tests of the launcher see the start without a dialog.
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

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DriverEnvironment.h"
#include "SimInstall.h"
#include "StartRecord.h"

namespace {

const int kExitParameters = 10;
const int kExitEngine = 11;
const int kExitExport = 12;

int Fail(int code, const std::wstring& what)
{
    fwprintf(stderr, L"jovsim_order: %ls\n", what.c_str());
    return code;
}

std::wstring OwnPath()
{
    wchar_t self[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(self, n);
}

// The record file named for tests, "" when none is.
std::wstring RecordVariable()
{
    wchar_t env[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(JovSim::kOrderRecordEnv, env, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(env, n) : std::wstring();
}

// The switches of a parameter text or command line: "/NAME" followed by an
// optional quoted value (with or without a space before the quote). Names
// are kept in upper case; a switch without a value maps to "".
std::map<std::wstring, std::wstring> Switches(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> found;
    size_t i = 0;
    while ((i = text.find(L'/', i)) != std::wstring::npos) {
        size_t end = i + 1;
        while (end < text.size() && iswalnum(text[end])) ++end;
        std::wstring name = text.substr(i + 1, end - i - 1);
        for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
        size_t at = end;
        while (at < text.size() && text[at] == L' ') ++at;
        std::wstring value;
        if (at < text.size() && text[at] == L'"') {
            const size_t close = text.find(L'"', at + 1);
            if (close == std::wstring::npos) break;
            value = text.substr(at + 1, close - at - 1);
            end = close + 1;
        }
        if (!name.empty() && !found.count(name)) found[name] = value;
        i = end;
    }
    return found;
}

// The parameter file's text (UTF-16, up to its terminating NUL).
bool ReadParameterText(const std::wstring& path, std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x10000;
    std::vector<wchar_t> data;
    if (ok) {
        data.assign(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t) + 1, L'\0');
        DWORD read = 0;
        ok = ReadFile(file, data.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) && read == size.QuadPart;
    }
    CloseHandle(file);
    if (!ok) return false;
    text = data.data();
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return true;
}

typedef int (*NuviraPopUpProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                               const wchar_t*, const wchar_t*, const wchar_t*);

// PrNuviraPopUp of the model's engine with the values of the switches.
int PopUp(std::map<std::wstring, std::wstring>& values)
{
    const std::wstring& printer = values[L"P"];
    const std::wstring& driver = values[L"D"];
    const std::wstring& model = values[L"M"];
    if (printer.empty() || driver.empty() || model.empty())
        return Fail(kExitParameters, L"the parameters name no printer of an installed model");
    wchar_t engine[MAX_PATH] = L"";
    if (!GetPrnDllPath(engine, MAX_PATH, driver.c_str(), model.c_str(), printer.c_str()) || !IsFileExist(engine))
        return Fail(kExitEngine, L"the engine library of the model " + model + L" is not installed");
    HMODULE module = LoadLibraryExW(engine, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return Fail(kExitEngine, std::wstring(L"the engine library cannot be loaded: ") + engine);
    auto popUp = reinterpret_cast<NuviraPopUpProc>(reinterpret_cast<void*>(GetProcAddress(module, "PrNuviraPopUp")));
    if (!popUp) {
        FreeLibrary(module);
        return Fail(kExitExport, std::wstring(L"the engine library ") + engine + L" has no export PrNuviraPopUp");
    }
    const int result = popUp(printer.c_str(), driver.c_str(), values[L"O"].c_str(), model.c_str(), values[L"T"].c_str(),
                             values[L"L"].c_str(), values[L"N"].c_str(), values[L"IC"].c_str());
    FreeLibrary(module);
    return result;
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

    const std::wstring line = GetCommandLineW();
    std::map<std::wstring, std::wstring> values = Switches(line);
    // The parameter file is read before the record's copy deletes it.
    std::wstring parameters;
    const bool fromFile = values.count(L"FU") && ReadParameterText(values[L"FU"], parameters);

    const std::wstring testRecord = RecordVariable();
    const std::wstring record = testRecord.empty() ? OwnPath() + L".record" : testRecord;
    if (!testRecord.empty())
        return RecordStart(record, line);
    RecordStart(record, line);

    if (values.count(L"FU")) {
        if (!fromFile) return Fail(kExitParameters, L"no readable parameter file after /FU: " + line);
        values = Switches(parameters);
    } else if (!values.count(L"A") && !values.count(L"ASMRT")) {
        return Fail(kExitParameters, L"started without /FU, /A or /ASMRT: " + line);
    }
    return PopUp(values);
}
