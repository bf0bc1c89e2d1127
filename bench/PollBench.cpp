// Measures what one status poll costs in CPU time on the installed simulated
// driver, for a printer whose state never changes and for one whose state
// changes at every read:
//   bare     the communication library's status read alone (the size query
//            and the read, on a channel opened once);
//   export   one PrGetStatus of jovmon.dll, loaded by path as a host does,
//            between PrMonitoringStart/PrGetChannel and PrMonitoringEnd;
//   window   one poll cycle of the status window without its drawing: the
//            status thread's read and store (CDetailZxStatus) and the
//            window's decode of the stored reply (CStatusInfo).
// CPU time is this process's user and system time, plus the Wine server's
// when its Linux process id is given (--server PID): registry calls and file
// opens are served there.
//
//   jovbench.exe [--polls N] [--server PID]
#include "DetailZxStatus.h"
#include "GetPrinterStatus.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "PrinterStatus.h"
#include "RegistryKey.h"
#include "SimInstall.h"
#include "StatusInfo.h"
#include "ZxApiTypes.h"

#include <winspool.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const wchar_t kSteadyPrinter[] = L"JOV Bench Steady";
const wchar_t kChangingPrinter[] = L"JOV Bench Changing";
const DWORD kStatusChannel = 0x10000005;

int g_serverPid = 0;

// utime + stime of a Linux process in seconds (/proc through drive Z:).
double ProcCpuSeconds(const std::wstring& statFile)
{
    std::ifstream in(statFile.c_str());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the name: state(3) ... utime(14) stime(15).
    const char* p = text.c_str() + close + 2;
    unsigned long long values[13] = {};
    for (int field = 3; field <= 15; ++field) {
        char* end = nullptr;
        unsigned long long v = strtoull(p, &end, 10);
        if (field >= 14)
            values[field - 3] = v;
        if (end == p && field > 3)
            return -1;
        p = end;
        while (*p == ' ')
            ++p;
        if (field == 3) {
            // the state is a letter
            while (*p && *p != ' ')
                ++p;
            while (*p == ' ')
                ++p;
        }
    }
    return static_cast<double>(values[11] + values[12]) / 100.0;
}

// This process's user and system time. (Files are opened by the Wine
// server: /proc/self would be the server's own.)
double OwnCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double ServerCpuSeconds()
{
    if (g_serverPid <= 0)
        return 0;
    double value = ProcCpuSeconds(L"Z:\\proc\\" + std::to_wstring(g_serverPid) + L"\\stat");
    return value < 0 ? 0 : value;
}

struct Cost {
    double own = 0;    // microseconds per call, this process
    double server = 0; // microseconds per call, Wine server
    double Total() const { return own + server; }
};

Cost Measure(int polls, const std::function<void()>& poll)
{
    for (int i = 0; i < 20; ++i)
        poll();
    double own = OwnCpuSeconds();
    double server = ServerCpuSeconds();
    for (int i = 0; i < polls; ++i)
        poll();
    Cost cost;
    cost.own = (OwnCpuSeconds() - own) * 1e6 / polls;
    cost.server = (ServerCpuSeconds() - server) * 1e6 / polls;
    return cost;
}

std::wstring BinFile(const wchar_t* name)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    path.erase(path.find_last_of(L'\\') + 1);
    return path + name;
}

std::wstring InstallFile(const wchar_t* name) { return std::wstring(JovSim::kInstallFolder) + L"\\" + name; }

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The two printers in a description file of the bench's own.
bool WriteDescription(const std::wstring& path)
{
    std::ofstream out(path.c_str(), std::ios::binary);
    auto head = [&](const wchar_t* name) {
        out << "[printer]\nname = " << Narrow(name) << "\nport = FILE:\n"
            << "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
            << "channel = 0x10000005 0x0004\nchannel = 0x10010003 0x0003\n";
    };
    head(kSteadyPrinter);
    out << "[state]\nreads = forever\nink = black 80\nink = cyan 70\nink = magenta 60\nink = yellow 50\n";
    head(kChangingPrinter);
    out << "after-last = loop\n"
        << "[state]\nink = black 80\nink = cyan 70\nink = magenta 60\nink = yellow 50\n"
        << "[state]\nink = cyan 4\nwarnings = 11\n"
        << "[state]\nink = cyan 0\nerror = 0x06\nstatus = 3\nwarnings = none\n"
        << "[state]\nink = black 79\nink = cyan 70\nerror = none\nstatus = 4\n";
    return out.good();
}

bool AddBenchPrinter(const wchar_t* name)
{
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<wchar_t*>(name);
    info.pPortName = const_cast<wchar_t*>(JovSim::kPortName);
    info.pDriverName = const_cast<wchar_t*>(JovSim::kDriverName);
    info.pPrintProcessor = const_cast<wchar_t*>(JovSim::kPrintProcessor);
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (handle) {
        ClosePrinter(handle);
        return true;
    }
    return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

template <class T>
bool Bind(HMODULE module, const char* name, T& out)
{
    out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!out)
        fwprintf(stderr, L"jovbench: jovmon.dll lacks %hs\n", name);
    return out != nullptr;
}

struct Engine {
    int (*MonitoringStart)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                           const wchar_t*, const void*);
    int (*GetChannel)(DWORD*);
    int (*GetStatus)(int, int*, int*, int*, int*, int*);
    int (*MonitoringEnd)(void);
};

// The bare read: the library bound by hand, one channel, the two calls.
Cost MeasureBare(const wchar_t* printer, int polls)
{
    CGetPrinterStatus finder;
    CWideString path = finder.GetZxapiPath(printer);
    HMODULE library = path.IsEmpty() ? nullptr : LoadLibraryW(path);
    if (!library) {
        fwprintf(stderr, L"jovbench: the communication library does not load\n");
        exit(2);
    }
    auto init = reinterpret_cast<ZXInitializeProc>(reinterpret_cast<void*>(GetProcAddress(library, "ZXInitialize")));
    auto release = reinterpret_cast<ZXReleaseProc>(reinterpret_cast<void*>(GetProcAddress(library, "ZXRelease")));
    auto open = reinterpret_cast<ZXOpenChannelProc>(reinterpret_cast<void*>(GetProcAddress(library, "ZXOpenChannel")));
    auto close =
        reinterpret_cast<ZXCloseChannelProc>(reinterpret_cast<void*>(GetProcAddress(library, "ZXCloseChannel")));
    auto status = reinterpret_cast<ZXGetStatusProc>(reinterpret_cast<void*>(GetProcAddress(library, "ZXGetStatus")));
    init();
    std::string name = Narrow(printer);
    int handle = open(1, name.c_str(), kStatusChannel);
    if (handle <= 0) {
        fwprintf(stderr, L"jovbench: no status channel on %ls (%d)\n", printer, handle);
        exit(2);
    }
    std::vector<unsigned char> buffer(4096);
    Cost cost = Measure(polls, [&]() {
        int size = 0;
        status(handle, nullptr, &size);
        int got = static_cast<int>(buffer.size());
        if (status(handle, buffer.data(), &got) <= 0) {
            fwprintf(stderr, L"jovbench: bare status read failed\n");
            exit(2);
        }
    });
    close(handle);
    release();
    FreeLibrary(library);
    return cost;
}

Cost MeasureExport(const Engine& engine, const wchar_t* printer, int polls)
{
    const std::wstring profile = InstallFile(JovSim::kProfileFile);
    const std::wstring resource = InstallFile(L"ui\\jovres.dll");
    if (engine.MonitoringStart(nullptr, printer, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               profile.c_str(), resource.c_str(), nullptr) != 0) {
        fwprintf(stderr, L"jovbench: PrMonitoringStart failed for %ls\n", printer);
        exit(2);
    }
    DWORD channel = 0;
    if (engine.GetChannel(&channel) != 0) {
        fwprintf(stderr, L"jovbench: PrGetChannel failed for %ls\n", printer);
        exit(2);
    }
    Cost cost = Measure(polls, [&]() {
        int popup = 0, sound = 0, printing = 0, real = 0, simple = 0;
        if (engine.GetStatus(0, &popup, &sound, &printing, &real, &simple) != 1) {
            fwprintf(stderr, L"jovbench: PrGetStatus gave no status\n");
            exit(2);
        }
    });
    engine.MonitoringEnd();
    return cost;
}

Cost MeasureWindow(const wchar_t* printer, int polls)
{
    const std::wstring profile = InstallFile(JovSim::kProfileFile);
    const std::wstring resource = InstallFile(L"ui\\jovres.dll");
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    base.SetPrinterInformation(printer, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, profile.c_str(),
                               resource.c_str(), nullptr);
    wchar_t keyPath[520] = L"";
    if (GetTargetPrnKey(printer, FALSE, keyPath, 520) != 0) {
        fwprintf(stderr, L"jovbench: no monitored-printer entry for %ls\n", printer);
        exit(2);
    }
    CDetailZxStatus thread(1, printer);
    thread.Initialize(printer, JovSim::kPortName, JovSim::kModelId, printer);
    if (thread.CheckModelIDFromZXAPI() != 1 || thread.OpenStatusChannel() != 1) {
        fwprintf(stderr, L"jovbench: the status window's channel does not open on %ls\n", printer);
        exit(2);
    }
    CStatusInfo statusInfo;
    statusInfo.SetIniFileName(profile.c_str());
    Cost cost = Measure(polls, [&]() {
        // The status thread's side.
        thread.IsPrinting();
        if (thread.GetPrinterStatus() != 1) {
            fwprintf(stderr, L"jovbench: the status thread stored no reply\n");
            exit(2);
        }
        // The window's side: the stored reply decoded into a status object.
        CRegistryKey key(HKEY_CURRENT_USER, keyPath, 0, KEY_READ);
        DWORD size = 0;
        BYTE* reply = key.IsOpen() ? key.ReadValueAlloc(L"Status", &size) : nullptr;
        DWORD channel = key.IsOpen() ? key.GetDword(L"Channel", 0) : 0;
        CPrinterStatus* status = statusInfo.CreateStatusObject(channel, reply, static_cast<int>(size), 0, 0, 0);
        CRegistryKey::FreeValue(reply);
        if (!status) {
            fwprintf(stderr, L"jovbench: the stored reply does not decode\n");
            exit(2);
        }
        CPrinterStatus copy(*status);
        CStatusInfo::DeleteStatusObject(status);
    });
    return cost;
}

void Row(const wchar_t* what, const Cost& cost, const Cost& bare)
{
    wprintf(L"  %-28ls %9.1f us  (engine %8.1f + server %8.1f)  %8.1f x bare\n", what, cost.Total(), cost.own,
            cost.server, bare.Total() > 0 ? cost.Total() / bare.Total() : 0.0);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int polls = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (wcscmp(argv[i], L"--polls") == 0)
            polls = _wtoi(argv[i + 1]);
        else if (wcscmp(argv[i], L"--server") == 0)
            g_serverPid = _wtoi(argv[i + 1]);
    }
    if (polls < 1)
        polls = 1;

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring description = std::wstring(temp) + L"jovbench_printers.txt";
    if (!WriteDescription(description)) {
        fwprintf(stderr, L"jovbench: cannot write %ls\n", description.c_str());
        return 2;
    }
    SetEnvironmentVariableW(JovSim::kPrinterFileEnv, description.c_str());
    SetEnvironmentVariableW(JovSim::kJournalFileEnv, nullptr);
    for (const wchar_t* printer : {kSteadyPrinter, kChangingPrinter}) {
        wchar_t keyPath[520] = L"";
        BOOL network = FALSE;
        if (!AddBenchPrinter(printer) ||
            GetOrCreateTargetPrnKey(printer, JovSim::kPortName, JovSim::kModelId, &network, keyPath, 520,
                                    nullptr) != 0) {
            fwprintf(stderr, L"jovbench: cannot set up %ls (is the simulated driver installed?)\n", printer);
            return 2;
        }
    }

    Engine engine = {};
    HMODULE module = LoadLibraryW(BinFile(L"jovmon.dll").c_str());
    if (!module || !Bind(module, "PrMonitoringStart", engine.MonitoringStart) ||
        !Bind(module, "PrGetChannel", engine.GetChannel) || !Bind(module, "PrGetStatus", engine.GetStatus) ||
        !Bind(module, "PrMonitoringEnd", engine.MonitoringEnd)) {
        fwprintf(stderr, L"jovbench: jovmon.dll does not load\n");
        return 2;
    }

    wprintf(L"CPU time per poll, %d polls each%ls\n", polls,
            g_serverPid > 0 ? L" (Wine server included)" : L" (Wine server not included)");
    for (const wchar_t* printer : {kSteadyPrinter, kChangingPrinter}) {
        wprintf(L"%ls printer:\n", printer == kSteadyPrinter ? L"steady" : L"changing");
        Cost bare = MeasureBare(printer, polls);
        Cost exported = MeasureExport(engine, printer, polls);
        Cost window = MeasureWindow(printer, polls);
        Row(L"bare status read", bare, bare);
        Row(L"PrGetStatus", exported, bare);
        Row(L"status window poll cycle", window, bare);
        wprintf(L"  status window / PrGetStatus: %.2f\n",
                exported.Total() > 0 ? window.Total() / exported.Total() : 0.0);
    }
    fflush(stdout);
    return 0;
}
