// vormjob.exe: a print job of the simulated driver, doing what the
// driver's own program does while a job prints:
//
//   vormjob.exe "PRINTER" [/SECONDS N] [/END EVENT]
//
// For the job's life it holds the print-job mapping of the printer
// (PrintJobMapping.h), by which the printer's status window knows that a
// job prints, and asks the printer's status through the monitoring exports
// of the engine library of the printer's driver, loaded by its full path
// as the driver's programs load it, once per period that the engine gives
// (PrGetTimerValue; 5 seconds when it gives none). Each reply that
// PrGetStatus stores, with its ComStatus, is what an open status window,
// polling every second while the job prints, then shows (and sounds)
// instead of asking the printer itself.
//
// The job lasts N seconds (60 when not given) or until the named event,
// made by the caller, is set, whichever comes first; then monitoring ends
// and the mapping is closed, and the window asks the printer itself again.
//
// Exit codes: 0 the job ran to its end; 2 a bad command line (or an end
// event that does not exist); 3 the printer is not installed or its driver
// names no model; 4 the engine library is missing, does not load or lacks
// a monitoring export; 5 the mapping cannot be made; 6 PrMonitoringStart
// failed. Failures are said on standard error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "DriverEnvironment.h"
#include "PrintJobMapping.h"
#include "PrinterAccess.h"
#include "WideString.h"

namespace {

const int kExitCommandLine = 2;
const int kExitPrinter = 3;
const int kExitEngine = 4;
const int kExitMapping = 5;
const int kExitMonitoring = 6;

const DWORD kDefaultSeconds = 60;
// The poll period when the engine gives none.
const int kDefaultPeriodSeconds = 5;
// The mapping holds nothing that the window reads; one page.
const DWORD kMappingBytes = 4096;

typedef int (*MonitoringStartProc)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                   const wchar_t*, const wchar_t*, const void*);
typedef int (*GetChannelProc)(DWORD*);
typedef int (*GetTimerValueProc)(DWORD, int*);
typedef int (*GetStatusProc)(int, int*, int*, int*, int*, int*);
typedef int (*MonitoringEndProc)(void);

int Fail(int code, const std::wstring& what)
{
    fwprintf(stderr, L"vormjob: %ls\n", what.c_str());
    return code;
}

// The one owner of a kernel object handle.
class CKernelHandle {
public:
    explicit CKernelHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~CKernelHandle()
    {
        if (m_handle) CloseHandle(m_handle);
    }
    CKernelHandle(const CKernelHandle&) = delete;
    CKernelHandle& operator=(const CKernelHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The engine library, loaded by its full path for the job's life.
class CEngineModule {
public:
    explicit CEngineModule(const wchar_t* path) : m_module(LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
    {
    }
    ~CEngineModule()
    {
        if (m_module) FreeLibrary(m_module);
    }
    CEngineModule(const CEngineModule&) = delete;
    CEngineModule& operator=(const CEngineModule&) = delete;
    bool IsLoaded() const { return m_module != nullptr; }
    template <class Proc>
    bool Bind(const char* name, Proc& proc) const
    {
        proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
        return proc != nullptr;
    }

private:
    HMODULE m_module;
};

struct Options {
    std::wstring printer;
    DWORD seconds = kDefaultSeconds;
    std::wstring endEvent;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (_wcsicmp(arg.c_str(), L"/SECONDS") == 0 && i + 1 < argc) {
            wchar_t* end = nullptr;
            const unsigned long seconds = wcstoul(argv[++i], &end, 10);
            if (*end || seconds == 0 || seconds > 24 * 3600) return false;
            options.seconds = static_cast<DWORD>(seconds);
        } else if (_wcsicmp(arg.c_str(), L"/END") == 0 && i + 1 < argc) {
            options.endEvent = argv[++i];
        } else if (options.printer.empty() && !arg.empty() && arg[0] != L'/') {
            options.printer = arg;
        } else {
            return false;
        }
    }
    return !options.printer.empty();
}

std::wstring MappingName(const std::wstring& printer)
{
    std::wstring name = std::wstring(kPrintJobMappingPrefix) + printer;
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    return name;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Fail(kExitCommandLine, L"usage: vormjob.exe \"PRINTER\" [/SECONDS N] [/END EVENT]");
    const wchar_t* printer = options.printer.c_str();

    wchar_t driver[MAX_PATH] = L"";
    wchar_t port[MAX_PATH] = L"";
    if (!GetPrinterDriverAndPort(printer, driver, MAX_PATH, port, MAX_PATH) || !driver[0])
        return Fail(kExitPrinter, L"the printer \"" + options.printer + L"\" is not installed");
    CWideString model;
    GetDriverModelID(printer, driver, model);
    if (model.IsEmpty())
        return Fail(kExitPrinter, L"the driver \"" + std::wstring(driver) + L"\" names no model");

    wchar_t engine[MAX_PATH] = L"";
    wchar_t profile[MAX_PATH] = L"";
    wchar_t resources[MAX_PATH] = L"";
    if (!GetPrnDllPath(engine, MAX_PATH, driver, model, printer) || !IsFileExist(engine))
        return Fail(kExitEngine, L"the engine library of the model is not installed: " + std::wstring(engine));
    GetProfilePath(profile, MAX_PATH, driver, model, printer);
    GetResPath(resources, MAX_PATH, driver, model, printer);
    CEngineModule module(engine);
    if (!module.IsLoaded())
        return Fail(kExitEngine, L"the engine library does not load (error " + std::to_wstring(GetLastError()) +
                                     L"): " + engine);
    MonitoringStartProc monitoringStart = nullptr;
    GetChannelProc getChannel = nullptr;
    GetTimerValueProc getTimerValue = nullptr;
    GetStatusProc getStatus = nullptr;
    MonitoringEndProc monitoringEnd = nullptr;
    if (!module.Bind("PrMonitoringStart", monitoringStart) || !module.Bind("PrGetChannel", getChannel) ||
        !module.Bind("PrGetTimerValue", getTimerValue) ||
        !module.Bind("PrGetStatus", getStatus) || !module.Bind("PrMonitoringEnd", monitoringEnd))
        return Fail(kExitEngine, L"the engine library lacks a monitoring export: " + std::wstring(engine));

    CKernelHandle endEvent(options.endEvent.empty() ? nullptr
                                                     : OpenEventW(SYNCHRONIZE, FALSE, options.endEvent.c_str()));
    if (!options.endEvent.empty() && !endEvent.Get())
        return Fail(kExitCommandLine, L"there is no end event \"" + options.endEvent + L"\"");

    // The job prints from here on.
    const std::wstring mappingName = MappingName(options.printer);
    CKernelHandle mapping(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes, mappingName.c_str()));
    if (!mapping.Get())
        return Fail(kExitMapping, L"the mapping \"" + mappingName + L"\" cannot be made (error " +
                                      std::to_wstring(GetLastError()) + L")");

    if (monitoringStart(nullptr, printer, driver, port, model, profile, resources, nullptr) != 0)
        return Fail(kExitMonitoring, L"PrMonitoringStart failed for \"" + options.printer + L"\"");
    // Without a channel each poll stores nothing, and the window shows the
    // communication error that PrGetStatus reports meanwhile.
    DWORD channel = 0;
    getChannel(&channel);
    int network = 0;
    const int period = getTimerValue(channel, &network);
    const DWORD periodMs = static_cast<DWORD>(period > 0 ? period : kDefaultPeriodSeconds) * 1000;

    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(options.seconds) * 1000;
    for (;;) {
        int popup = 0, sound = 0, printing = 0, real = 0, simple = 0;
        getStatus(0, &popup, &sound, &printing, &real, &simple);
        const ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        const DWORD wait = end - now < periodMs ? static_cast<DWORD>(end - now) : periodMs;
        if (endEvent.Get()) {
            if (WaitForSingleObject(endEvent.Get(), wait) != WAIT_TIMEOUT) break;
        } else {
            Sleep(wait);
        }
    }
    monitoringEnd();
    return 0;
}
