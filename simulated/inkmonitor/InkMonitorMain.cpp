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
// file, it only records how it was started (RecordStart, StartRecord.h)
// and ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "CmdInfo.h"
#include "StartRecord.h"
#include "DriverEnvironment.h"

namespace {

const int kExitParameters = 10;
const int kExitEngine = 11;
const int kExitExport = 12;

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
    if (n > 0 && n < MAX_PATH) return RecordStart(record, line);
    return PopUp(line);
}
