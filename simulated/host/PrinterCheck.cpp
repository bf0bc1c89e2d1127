#include "PrinterCheck.h"

#include "ConsoleOutput.h"
#include "DriverEnvironment.h"
#include "EngineHost.h"
#include "ModelModules.h"
#include "MonitorState.h"
#include "SimInstall.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// How long a printer has to give its first real status: the demo's printer,
// waking up, holds each of the two calls of its first read for 3 s.
const DWORD kAnswerMs = 20000;
// Communication errors in a row after which a printer is taken not to answer.
const int kFailedReads = 3;

// Asks one printer; the text after its name.
bool AskPrinter(const JovSim::InstalledPrinter& printer, std::wstring& said)
{
    std::wstring driver, port;
    if (!FindPrinter(printer.printer, driver, port)) {
        said = L"is not installed";
        return false;
    }
    CEngineHost engine;
    std::wstring error;
    if (!engine.Load(std::wstring(printer.installFolder) + L"\\" + printer.prnDll, error)) {
        said = L"cannot be asked: " + error;
        return false;
    }
    // The printer's replies are decoded with its model's tables and texts.
    CMonitorState& state = GetMonitorState();
    state.GetBaseInfo().SetPrinterName(printer.printer);
    state.GetBaseInfo().SetDriverName(driver.c_str());
    state.GetBaseInfo().SetPortName(port.c_str());
    state.GetBaseInfo().SetModelID(printer.model);
    CModelModules resources;
    wchar_t resourcePath[MAX_PATH] = L"";
    if (GetResPath(resourcePath, MAX_PATH, driver.c_str(), printer.model, printer.printer))
        resources.LoadResource(resourcePath);

    if (engine.MonitoringStart(nullptr, printer.printer, driver.c_str(), port.c_str(), printer.model, L"", L"",
                               nullptr) != 0) {
        said = L"cannot be asked: PrMonitoringStart failed";
        return false;
    }
    DWORD channel = 0;
    engine.GetChannel(&channel);
    int result = 0, real = 0, simple = 0, failed = 0;
    const DWORD start = GetTickCount();
    for (;;) {
        int popup = 0, sound = 0, printing = 0;
        result = engine.GetStatus(0, &popup, &sound, &printing, &real, &simple);
        if (result == 1 && real != 0) break;
        if (result == 1 && ++failed >= kFailedReads) break;
        if (result < 0 || GetTickCount() - start >= kAnswerMs) break;
        Sleep(500);
    }
    engine.MonitoringEnd();

    if (result == 1 && real != 0) {
        std::vector<BYTE> reply;
        const bool stored = ReadStoredReply(printer.printer, reply);
        const std::wstring message = MessageText(channel, stored ? &reply : nullptr, stored ? 0 : simple);
        said = Format(L"answers: status %d/%d", real, simple);
        if (!message.empty()) said += L" \"" + message + L"\"";
        return true;
    }
    if (result == 1)
        said = Format(L"does not answer: a communication error (status 0/%d)", simple);
    else if (result == 0)
        said = Format(L"does not answer: no status within %u s", static_cast<unsigned>(kAnswerMs / 1000));
    else
        said = Format(L"does not answer: PrGetStatus failed (%d)", result);
    return false;
}

} // namespace

int CheckInstalledPrinters()
{
    int silent = 0;
    for (const JovSim::InstalledPrinter& printer : JovSim::kInstalledPrinters) {
        std::wstring said;
        if (!AskPrinter(printer, said)) ++silent;
        Print(L"printer \"" + std::wstring(printer.printer) + L"\" " + said);
    }
    return silent;
}
