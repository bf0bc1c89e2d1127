// vorminkm.exe: the simulated driver's ink-monitor program. The status
// window starts it with "/FU" and a "/PPOP" parameter file (printer /p,
// driver /d, port /o, model /m, pop-up kind /PS, ink index /X) when an ink
// runs low or out. It reads the file (and deletes it), loads the model's
// engine library by its full path and calls PrPackagePopUp with the
// printer, driver, port, model, ink index text and pop-up kind text, which
// shows the ink pop-up; it ends when the export returns, with the export's
// result as exit code. Its own failures (said on standard error) end it
// with 10 (no readable parameter file, or no printer in it), 11 (the engine
// library is missing or does not load) or 12 (the library has no
// PrPackagePopUp).
//
// For tests: with the environment variable JOVSIM_INKMON_RECORD naming a
// file, it only records how it was started and ends:
//   - its whole command line (UTF-16, no terminator) into that file;
//   - the parameter file's bytes unchanged into "<record file>.param";
//   - deletes the parameter file, as it does after reading it;
//   - finally creates "<record file>.done", so that a watcher knows both
//     files are complete.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CmdInfo.h"
#include "DriverEnvironment.h"

namespace {

const int kExitParameters = 10;
const int kExitEngine = 11;
const int kExitExport = 12;

bool WriteAll(const std::wstring& path, const void* data, DWORD size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = size == 0 || WriteFile(file, data, size, &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

bool ReadAll(const std::wstring& path, std::vector<char>& data)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (16 << 20);
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = data.empty() ||
             (ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &read, nullptr) && read == data.size());
    }
    CloseHandle(file);
    return ok;
}

// The quoted (or bare) word after "/FU".
std::wstring ParameterFile(const std::wstring& line)
{
    size_t at = line.find(L" /FU ");
    if (at == std::wstring::npos) return std::wstring();
    size_t start = line.find_first_not_of(L' ', at + 5);
    if (start == std::wstring::npos) return std::wstring();
    if (line[start] == L'"') {
        size_t close = line.find(L'"', start + 1);
        return close == std::wstring::npos ? std::wstring() : line.substr(start + 1, close - start - 1);
    }
    size_t end = line.find(L' ', start);
    return line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

int Record(const std::wstring& record, const std::wstring& line)
{
    if (!WriteAll(record, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)))) return 1;
    const std::wstring parameters = ParameterFile(line);
    std::vector<char> data;
    int result = 0;
    if (!parameters.empty() && ReadAll(parameters, data)) {
        if (!WriteAll(record + L".param", data.data(), static_cast<DWORD>(data.size()))) result = 1;
        DeleteFileW(parameters.c_str());
    }
    WriteAll(record + L".done", "", 0);
    return result;
}

int Fail(int code, const std::wstring& what)
{
    fwprintf(stderr, L"vorminkm: %ls\n", what.c_str());
    return code;
}

typedef int (*PackagePopUpProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                const wchar_t*);

int PopUp(const std::wstring& line)
{
    CCmdInfo parameters;
    parameters.m_szCmdLine = line.c_str();
    if (!parameters.ParseCommandLine() || parameters.m_szParamFile.IsEmpty())
        return Fail(kExitParameters, L"no readable parameter file after /FU: " + line);
    const std::wstring printer = parameters.m_szPrinterName.GetText();
    const std::wstring driver = parameters.m_szDriverName.GetText();
    const std::wstring port = parameters.m_szPortName.GetText();
    const std::wstring model = parameters.m_szModelID.GetText();
    if (printer.empty() || driver.empty() || model.empty())
        return Fail(kExitParameters, L"the parameter file names no printer of an installed model");

    wchar_t engine[MAX_PATH] = L"";
    if (!GetPrnDllPath(engine, MAX_PATH, driver.c_str(), model.c_str(), printer.c_str()) || !IsFileExist(engine))
        return Fail(kExitEngine, L"the engine library of the model " + model + L" is not installed");
    HMODULE module = LoadLibraryExW(engine, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return Fail(kExitEngine, std::wstring(L"the engine library cannot be loaded: ") + engine);
    auto popUp = reinterpret_cast<PackagePopUpProc>(reinterpret_cast<void*>(GetProcAddress(module, "PrPackagePopUp")));
    if (!popUp) {
        FreeLibrary(module);
        return Fail(kExitExport, std::wstring(L"the engine library ") + engine + L" has no export PrPackagePopUp");
    }
    int result = popUp(printer.c_str(), driver.c_str(), port.c_str(), model.c_str(), parameters.m_szOptX.GetText(),
                       parameters.m_szOptPS.GetText());
    FreeLibrary(module);
    return result;
}

} // namespace

int wmain()
{
    const std::wstring line = GetCommandLineW();
    wchar_t record[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"JOVSIM_INKMON_RECORD", record, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return Record(record, line);
    return PopUp(line);
}
