// jovhost: watches one printer through the engine's monitoring exports, as a
// driver's program would, and prints one line per poll:
//
//   jovhost [--printer NAME] [--polls N] [--period SECONDS] [--engine PATH]
//           [--model ID] [--report-errors]
//
// --polls 0 (the default) polls until Ctrl+C. --period replaces the period
// the engine gives. --report-errors asks the engine to report communication
// errors (iEnableGetStatusErr 1).
#include "ConsoleOutput.h"
#include "EngineHost.h"

#include "MonitoredPrinterEntry.h"
#include "DriverEnvironment.h"
#include "ModelModules.h"
#include "SimInstall.h"
#include "MonitorState.h"
#include "StatusInfo.h"
#include "WideString.h"

#include "PrinterStatus.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Set on the thread Windows creates for console events and read by the polling loop and its wait.
volatile LONG g_stop = 0;

// Returning TRUE marks the event as handled, so on Ctrl+C the default handler does not end the
// process and wmain can leave its loop and call MonitoringEnd.
BOOL WINAPI OnConsoleControl(DWORD)
{
    InterlockedExchange(&g_stop, 1);
    return TRUE;
}

// Gives the folder without a trailing separator: C:\sim\jovhost.exe yields C:\sim, so the caller
// adds the backslash.
std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

// Zero and empty values mean "not given": an empty engine selects the library beside the host, and
// period 0 leaves the choice to the engine. ParseOptions refuses --period 0, so that meaning stays
// unambiguous.
struct Options {
    std::wstring printer = JovSim::kPrinterName;
    std::wstring model = JovSim::kModelId;
    std::wstring engine;
    int polls = 0;
    int period = 0;
    int reportErrors = 0;
};

// Accepts a whole decimal number from minimum up to 31,536,000, a year in seconds. On failure *out
// keeps its old value.
bool ParseNumber(const wchar_t* text, int minimum, int* out)
{
    if (!text || !*text)
        return false;
    wchar_t* end = nullptr;
    long value = wcstol(text, &end, 10);
    // Trailing characters are refused, so "10s" fails at the s. A number too large for long comes
    // back from wcstol as LONG_MAX and fails the upper limit.
    if (*end || value < minimum || value > 86400L * 365)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// Reads options in pairs of name and value; a repeated option takes its last value. False makes
// wmain print the usage and return 2.
bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Handled before the value check because this switch takes no value and may stand last.
        if (arg == L"--report-errors") {
            options.reportErrors = 1;
            continue;
        }
        if (!value)
            return false;
        // Steps over the value, so the loop's own increment lands on the next option.
        ++i;
        if (arg == L"--printer")
            options.printer = value;
        else if (arg == L"--model")
            options.model = value;
        else if (arg == L"--engine")
            options.engine = value;
        else if (arg == L"--polls") {
            if (!ParseNumber(value, 0, &options.polls))
                return false;
        } else if (arg == L"--period") {
            if (!ParseNumber(value, 1, &options.period))
                return false;
        } else
            return false;
    }
    return !options.printer.empty();
}

// Where the simulated printer reads its description: what a person edits.
std::wstring PrinterDescriptionFile()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(JovSim::kPrinterFileEnv, path, MAX_PATH);
    // The call returns 0 for an unset variable and the required size for one that does not fit;
    // both cases fall through to the registry.
    if (length > 0 && length < MAX_PATH)
        return path;
    // The registry call counts in bytes, while the environment call above counts in characters.
    DWORD size = sizeof(path);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, JovSim::kSimRegKey, JovSim::kPrinterFileValue, RRF_RT_REG_SZ, nullptr, path,
                     &size) == ERROR_SUCCESS)
        return path;
    return L"(printers.txt beside zxapi.dll)";
}

// A null result tells InkLevels to build a label from the ink code instead.
const wchar_t* InkName(WORD colour)
{
    switch (colour) {
    case 0x00: return L"K";
    case 0x01: return L"C";
    case 0x02: return L"M";
    case 0x03: return L"Y";
    case 0x04: return L"LC";
    case 0x05: return L"LM";
    case 0x08: return L"LK";
    case 0x0C: return L"LLK";
    default: return nullptr;
    }
}

// Builds a list such as "K:80% C:45%" in the order of the record. An empty reply, or one that
// ConvertStatusInfo refuses, gives an empty string, and the poll line then has no ink part.
std::wstring InkLevels(const std::vector<BYTE>& reply)
{
    StatusBuff record;
    if (reply.empty() || !CStatusInfo::ConvertStatusInfo(&record, reply.data(), static_cast<int>(reply.size())))
        return std::wstring();
    std::wstring text;
    // At most ten inks are shown, whatever count the reply carries.
    int count = record.inkCount < 10 ? record.inkCount : 10;
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = InkName(record.inkColor[i]);
        std::wstring label = name ? name : Format(L"ink%02X", static_cast<unsigned>(record.inkCode[i]));
        BYTE level = record.inkRemain[i];
        // Values up to 100 are printed as percentages. Larger ones are not levels in percent and
        // appear raw in hex, so 255 shows as (FF).
        std::wstring shown = level <= 100 ? Format(L"%u%%", static_cast<unsigned>(level)) : Format(L"(%02X)", level);
        text += (text.empty() ? L"" : L" ") + label + L":" + shown;
    }
    return text;
}

std::wstring Now()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    return Format(L"%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond);
}

} // namespace

// Prepares everything in order, then polls until the count is reached or a console event arrives.
// Each early failure has its own exit code: 2 for usage, 3 for the printer, 4 for loading the
// engine and 5 for starting it. Code 6 is returned after a normal end if some poll failed.
int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Print(L"usage: jovhost [--printer NAME] [--polls N] [--period SECONDS] [--engine PATH] [--model ID] "
              L"[--report-errors]");
        return 2;
    }
    if (options.engine.empty())
        options.engine = OwnFolder() + L"\\" + JovSim::kPrnDll;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    std::wstring driver, port;
    if (!FindPrinter(options.printer, driver, port)) {
        Print(L"error: the printer \"" + options.printer + L"\" is not installed (run jovsim_install.exe first)");
        return 3;
    }
    CEngineHost engine;
    std::wstring error;
    if (!engine.Load(options.engine, error)) {
        Print(L"error: " + error);
        return 4;
    }
    // The host decodes the replies it shows with its own copy of the status
    // model, which reads the watched printer from its own monitor state.
    CMonitorState& state = GetMonitorState();
    state.GetBaseInfo().SetPrinterName(options.printer.c_str());
    state.GetBaseInfo().SetDriverName(driver.c_str());
    state.GetBaseInfo().SetPortName(port.c_str());
    state.GetBaseInfo().SetModelID(options.model.c_str());
    CModelModules resources;
    wchar_t resourcePath[MAX_PATH] = L"";
    // A failure here is only noted, since polling and the status numbers do not depend on the
    // texts.
    if (!GetResPath(resourcePath, MAX_PATH, driver.c_str(), options.model.c_str(), options.printer.c_str()) ||
        !resources.LoadResource(resourcePath))
        Print(L"note: the model's resource module cannot be loaded: no message texts");

    Print(L"engine: " + options.engine);
    Print(L"printer: " + options.printer + L" (driver " + driver + L", port " + port + L", model " + options.model +
          L")");
    Print(L"printer description: " + PrinterDescriptionFile() + L" (edit it; the change shows at the next poll)");

    // Zero means success here, unlike GetStatus below, where 1 is the good result. Returning at
    // this point skips MonitoringEnd, which is called only after a successful start.
    if (engine.MonitoringStart(nullptr, options.printer.c_str(), driver.c_str(), port.c_str(),
                               options.model.c_str(), L"", L"", nullptr) != 0) {
        Print(L"error: PrMonitoringStart failed");
        return 5;
    }
    DWORD channel = 0;
    // Neither a missing channel nor a model mismatch stops the host; both are just printed, and
    // channel keeps whatever value it has for the calls below.
    int channelResult = engine.GetChannel(&channel);
    Print(Format(L"channel: %s 0x%08X", channelResult == 0 ? L"open" : L"none", static_cast<unsigned>(channel)));
    int model = engine.CheckModelID();
    Print(Format(L"model check: %d (%s)", model,
                 model == 1 ? L"the printer reports the model" : model == 2 ? L"another model" : L"unknown"));
    int network = 0;
    int timer = engine.GetTimerValue(channel, &network);
    // The option wins, then a positive period from the engine, then 10 seconds. With no option and
    // an engine value of 0, the host polls every 10 seconds.
    int period = options.period > 0 ? options.period : (timer > 0 ? timer : 10);
    Print(Format(L"period: %d s (engine: %d, %s)", period, timer, network ? L"network" : L"local"));

    int exitCode = 0;
    for (int poll = 1; (options.polls == 0 || poll <= options.polls) && !g_stop; ++poll) {
        int popup = 0, sound = 0, printing = 0, real = 0, simple = 0;
        int result = engine.GetStatus(options.reportErrors, &popup, &sound, &printing, &real, &simple);
        std::wstring line = Format(L"%s poll %d: result %d", Now().c_str(), poll, result);
        if (result == 1) {
            line += Format(L" status %d/%d printing %d popup %d sound %d", real, simple, printing, popup, sound);
            std::vector<BYTE> reply;
            // A real status of 0 means the stored reply is not consulted. Without a reply, the
            // message is made from the simple status number, which is passed as the forced one;
            // with a reply, forced is 0.
            bool stored = real != 0 && ReadStoredReply(options.printer, reply);
            std::wstring message = MessageText(channel, stored ? &reply : nullptr, stored ? 0 : simple);
            if (!message.empty())
                line += L" \"" + message + L"\"";
            std::wstring inks = stored ? InkLevels(reply) : std::wstring();
            if (!inks.empty())
                line += L" ink " + inks;
        } else if (result == 0) {
            line += L" (no status yet)";
        } else {
            line += L" (failure)";
            // Later good polls do not reset this, so a single failure decides the exit code while
            // polling goes on.
            exitCode = 6;
        }
        Print(line);
        // Leaves before the wait, so the last poll is not followed by an idle period.
        if (options.polls != 0 && poll == options.polls)
            break;
        // Sleeps in tenths of a second so that a stop request is noticed quickly: a period of 5
        // gives 50 slices. The limit in ParseNumber keeps a period given by option, times 10, at
        // 315,360,000 or less, within int.
        for (int waited = 0; waited < period * 10 && !g_stop; ++waited)
            Sleep(100);
    }
    // Reached after the last poll and after Ctrl+C alike, and while the library is still loaded,
    // because engine is destroyed only when wmain returns.
    int end = engine.MonitoringEnd();
    Print(Format(L"end: %d", end));
    return exitCode;
}
