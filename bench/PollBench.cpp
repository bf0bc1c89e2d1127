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
// Then what an open window costs while nothing changes (--open-window): a
// real status window (PrStartView in a process of its own, drawn on the
// display) on a steady ready printer of eight inks, and a tray program
// (jovtray.exe) for the same printer, each in CPU time of its process and of
// the Wine server per minute. The window runs its polls at a shorter period
// than the driver's (the driver's set-up data file is changed for the run),
// and once more with no poll at all for a while: the second run gives what
// the window pays by the clock (timers), the first what a poll pays; the
// figure per minute is made of both at the driver's own period. A message
// box in a process of its own gives what Wine charges any open dialog.
// CPU time is this process's user and system time, plus the Wine server's
// when its Linux process id is given (--server PID): registry calls and file
// opens are served there. Other processes are measured from Linux, by the
// run times of their threads (nanoseconds; the tick count of 10 ms steps
// when a thread ended during the measurement).
//
//   jovbench.exe [--polls N] [--server PID] [--open-window POLLS]
//                [--window-period SECONDS]
//   jovbench.exe --window-host PRINTER [--tag WORD]   (the window's process: PrStartView)
//   jovbench.exe --bare-dialog WORD   (a message box: what Wine charges any open dialog)
#include "DatReader.h"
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
#include <cwctype>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace {

const wchar_t kSteadyPrinter[] = L"JOV Bench Steady";
const wchar_t kChangingPrinter[] = L"JOV Bench Changing";
const wchar_t kWindowPrinter[] = L"JOV Bench Window";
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

// What a Linux process has had of the processor: utime + stime, which
// counts ended threads too but only in steps of 10 ms, and the run time of
// each thread in nanoseconds (/proc/<pid>/task/<tid>/schedstat).
struct CpuReading {
    double ticks = 0;
    std::map<std::wstring, double> tasks;
};

CpuReading ReadLinuxCpu(int pid)
{
    CpuReading reading;
    const std::wstring proc = L"Z:\\proc\\" + std::to_wstring(pid);
    const double ticks = ProcCpuSeconds(proc + L"\\stat");
    reading.ticks = ticks < 0 ? 0 : ticks;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((proc + L"\\task\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return reading;
    do {
        if (!iswdigit(found.cFileName[0]))
            continue;
        std::ifstream in((proc + L"\\task\\" + found.cFileName + L"\\schedstat").c_str());
        unsigned long long runNs = 0;
        if (in >> runNs)
            reading.tasks[found.cFileName] = static_cast<double>(runNs) / 1e9;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return reading;
}

// CPU seconds between two readings of one process: the threads' run times
// (a thread that started in between counts whole), or the tick count when
// a thread ended in between (its time is no longer listed).
double CpuSecondsBetween(const CpuReading& start, const CpuReading& end)
{
    bool ended = end.tasks.empty();
    for (const auto& task : start.tasks)
        ended = ended || end.tasks.find(task.first) == end.tasks.end();
    if (ended)
        return end.ticks - start.ticks;
    double precise = 0;
    for (const auto& task : end.tasks) {
        auto before = start.tasks.find(task.first);
        precise += task.second - (before != start.tasks.end() ? before->second : 0);
    }
    return precise;
}

CpuReading ServerCpu() { return g_serverPid > 0 ? ReadLinuxCpu(g_serverPid) : CpuReading(); }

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
    const CpuReading server = ServerCpu();
    for (int i = 0; i < polls; ++i)
        poll();
    Cost cost;
    cost.own = (OwnCpuSeconds() - own) * 1e6 / polls;
    cost.server = CpuSecondsBetween(server, ServerCpu()) * 1e6 / polls;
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
    // Ready, with the model's eight cartridges, as a user's printer is most of the time.
    head(kWindowPrinter);
    out << "[state]\nreads = forever\nstatus = 4\n"
        << "ink = 0x0F 0x0C 60\nink = lightmagenta 70\nink = lightcyan 75\nink = 0x0A 0x08 80\n"
        << "ink = black 85\nink = cyan 90\nink = magenta 95\nink = yellow 100\ntanks = 10 5\npaper = 1 500\n";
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

// ---------------------------------------------------------------------------
// An open window and a tray program while nothing changes.

double ProcessCpuSeconds(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> TopWindows(DWORD processId, bool visibleOnly)
{
    WindowSearch search = {processId, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    std::vector<HWND> result;
    for (HWND window : search.found)
        if (!visibleOnly || IsWindowVisible(window))
            result.push_back(window);
    return result;
}

// The Linux process of a Wine process, found by a text of its command line
// (0 when none): GetProcessTimes gives nothing useful for another process
// under Wine, its Linux process's figures are the real ones.
int LinuxProcessOf(const std::string& marker)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int pid = 0;
    do {
        if (!iswdigit(found.cFileName[0]))
            continue;
        std::ifstream in((std::wstring(L"Z:\\proc\\") + found.cFileName + L"\\cmdline").c_str(), std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(marker) != std::string::npos)
            pid = _wtoi(found.cFileName);
    } while (!pid && FindNextFileW(search, &found));
    FindClose(search);
    return pid;
}

// A process of the bench: started, measured, closed.
class CMeasuredProcess {
public:
    CMeasuredProcess(std::wstring commandLine, std::string marker)
        : m_commandLine(std::move(commandLine)), m_marker(std::move(marker))
    {
    }
    ~CMeasuredProcess() { End(); }

    // Starts it and waits until it shows a window (or, without one, 10 s);
    // then lets its start settle (the window's start-up work and threads
    // end within about ten seconds). False when it does not start or ends.
    bool Start(bool waitForWindow)
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::vector<wchar_t> line(m_commandLine.begin(), m_commandLine.end());
        line.push_back(L'\0');
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info))
            return false;
        for (int i = 0; i < 600; ++i) {
            if (WaitForSingleObject(m_info.hProcess, 100) == WAIT_OBJECT_0)
                return false;
            if (waitForWindow ? !TopWindows(m_info.dwProcessId, true).empty() : i >= 100)
                break;
        }
        return WaitForSingleObject(m_info.hProcess, 15000) == WAIT_TIMEOUT;
    }

    // CPU seconds of the process and of the server over the next `seconds`.
    bool Measure(int seconds, double& own, double& server)
    {
        const int pid = LinuxProcessOf(m_marker);
        if (!pid)
            fwprintf(stderr, L"jovbench: the Linux process of %ls was not found\n", m_commandLine.c_str());
        const double ownStart = pid ? 0 : ProcessCpuSeconds(m_info.hProcess);
        const CpuReading processStart = pid ? ReadLinuxCpu(pid) : CpuReading();
        const CpuReading serverStart = ServerCpu();
        if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_TIMEOUT)
            return false;
        own = pid ? CpuSecondsBetween(processStart, ReadLinuxCpu(pid)) : ProcessCpuSeconds(m_info.hProcess) - ownStart;
        server = CpuSecondsBetween(serverStart, ServerCpu());
        return true;
    }

    // Closes its windows, and ends it when they do not end it.
    void End()
    {
        if (!m_info.hProcess)
            return;
        for (HWND window : TopWindows(m_info.dwProcessId, false))
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_info.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(m_info.hProcess, 1);
            WaitForSingleObject(m_info.hProcess, 10000);
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
        m_info = PROCESS_INFORMATION();
    }

private:
    std::wstring m_commandLine;
    std::string m_marker;
    PROCESS_INFORMATION m_info = {};
};

// The driver's set-up data file with another local poll period for as long
// as the object lives: the window reads its period from it when it opens.
class CPollPeriodOverride {
public:
    CPollPeriodOverride(const wchar_t* printer)
    {
        CDatReader reader;
        CWideString path;
        if (reader.GetDatFilePath(printer, path) && path.GetText())
            m_path = path.GetText();
        std::ifstream in(m_path.c_str(), std::ios::binary);
        m_original.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_at = m_original.find(kValue);
        if (m_at != std::string::npos) {
            m_at += sizeof kValue - 1;
            m_end = m_original.find('"', m_at);
        }
    }
    ~CPollPeriodOverride() { Write(m_original); }

    bool IsUsable() const { return m_at != std::string::npos && m_end != std::string::npos; }
    // The driver's own period in seconds.
    int OwnSeconds() const { return IsUsable() ? atoi(m_original.substr(m_at, m_end - m_at).c_str()) : 0; }
    bool Set(int seconds)
    {
        std::string text = m_original;
        text.replace(m_at, m_end - m_at, std::to_string(seconds));
        return Write(text);
    }

private:
    static constexpr char kValue[] = "\"LocalMonitoringTimer\", \"";
    bool Write(const std::string& text)
    {
        if (m_path.empty() || !IsUsable())
            return false;
        std::ofstream out(m_path.c_str(), std::ios::binary | std::ios::trunc);
        out << text;
        return out.good();
    }

    std::wstring m_path;
    std::string m_original;
    size_t m_at = std::string::npos;
    size_t m_end = std::string::npos;
};

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// A word of this run that names its measured processes on their command
// lines: their Linux processes are found by it, and not another bench's of
// another prefix on the same machine.
std::wstring RunTag()
{
    static std::wstring tag;
    if (tag.empty()) {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        wchar_t text[64];
        _snwprintf(text, 63, L"jovbench%lx%llx", GetCurrentProcessId(),
                   static_cast<unsigned long long>(counter.QuadPart));
        text[63] = L'\0';
        tag = text;
    }
    return tag;
}

std::string NarrowTag()
{
    const std::wstring tag = RunTag();
    return std::string(tag.begin(), tag.end());
}

// The status window's process: what a driver's host does (vormrun.exe).
int RunWindowHost(const wchar_t* printer)
{
    HMODULE module = LoadLibraryW(BinFile(L"jovmon.dll").c_str());
    typedef int(__cdecl * StartView)(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                     const wchar_t*, const wchar_t*, const void*, int);
    StartView start = nullptr;
    if (!module || !Bind(module, "PrStartView", start))
        return 2;
    const std::wstring profile = InstallFile(JovSim::kProfileFile);
    const std::wstring resource = InstallFile(L"ui\\jovres.dll");
    const int detailed = 2;
    return start(detailed, printer, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, profile.c_str(),
                 resource.c_str(), nullptr, 0);
}

// The tray program's command file (as the engine writes it: UTF-16, a
// closing null).
std::wstring WriteTrayCommandFile(const wchar_t* printer)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + RunTag() + L"_tray.cmd";
    std::wstring text = L"/P" + std::to_wstring(wcslen(printer)) + L" " + Quoted(printer) + L"\n/M" +
                        std::to_wstring(wcslen(JovSim::kModelId)) + L" " + Quoted(JovSim::kModelId) + L"\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::wstring();
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const BOOL ok = WriteFile(file, text.c_str(), bytes, &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes ? path : std::wstring();
}

void MinuteRow(const wchar_t* what, double own, double server, double minutes)
{
    wprintf(L"  %-44ls %7.1f ms/min  (process %7.1f + server %7.1f)\n", what, (own + server) * 1000 / minutes,
            own * 1000 / minutes, server * 1000 / minutes);
}

[[noreturn]] void Fail(const wchar_t* what)
{
    fwprintf(stderr, L"jovbench: %ls\n", what);
    exit(2);
}

// polls: how many polls the window is measured for, at `period` seconds.
void MeasureOpenWindow(int polls, int period)
{
    CPollPeriodOverride override(kWindowPrinter);
    if (!override.IsUsable())
        Fail(L"the driver's set-up data file has no LocalMonitoringTimer");
    const int ownPeriod = override.OwnSeconds();
    // A user's printer has its tray program registered: without it the
    // window's start opens the offer to register one beside the window.
    {
        HKEY run = nullptr;
        const std::wstring tray = Quoted(BinFile(L"jovtray.exe"));
        const bool set =
            RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &run, nullptr) == ERROR_SUCCESS &&
            RegSetValueExW(run, kWindowPrinter, 0, REG_SZ, reinterpret_cast<const BYTE*>(tray.c_str()),
                           static_cast<DWORD>((tray.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (run)
            RegCloseKey(run);
        if (!set)
            Fail(L"cannot register the tray program of the window's printer");
    }
    const std::wstring host =
        Quoted(BinFile(L"jovbench.exe")) + L" --window-host " + Quoted(kWindowPrinter) + L" --tag " + RunTag();

    // Nothing open: what the rest (the desktop, the services) costs the server.
    double restOwn = 0, restServer = 0;
    {
        const CpuReading serverStart = ServerCpu();
        Sleep(20000);
        restServer = CpuSecondsBetween(serverStart, ServerCpu());
    }

    // What Wine itself charges a process for an open dialog with no timers
    // and no threads of its own: the floor of the window's figures.
    const int bareSeconds = 30;
    double bareOwn = 0, bareServer = 0;
    {
        CMeasuredProcess bare(Quoted(BinFile(L"jovbench.exe")) + L" --bare-dialog " + RunTag(), NarrowTag());
        if (!bare.Start(true) || !bare.Measure(bareSeconds, bareOwn, bareServer))
            Fail(L"the bare dialog does not stay open");
    }

    // By the clock: a window that polls once at its start and then not for an hour.
    const int clockSeconds = 60;
    double clockOwn = 0, clockServer = 0;
    {
        if (!override.Set(3600))
            Fail(L"cannot change the driver's set-up data file");
        CMeasuredProcess window(host, NarrowTag());
        if (!window.Start(true) || !window.Measure(clockSeconds, clockOwn, clockServer))
            Fail(L"the status window does not stay open");
    }

    // Polling at the shorter period.
    const int pollSeconds = polls * period;
    double pollOwn = 0, pollServer = 0;
    {
        if (!override.Set(period))
            Fail(L"cannot change the driver's set-up data file");
        CMeasuredProcess window(host, NarrowTag());
        if (!window.Start(true) || !window.Measure(pollSeconds, pollOwn, pollServer))
            Fail(L"the status window does not stay open");
    }
    override.Set(ownPeriod);

    // The tray program for the same time (it does not poll the printer by the period).
    double trayOwn = 0, trayServer = 0;
    {
        const std::wstring commandFile = WriteTrayCommandFile(kWindowPrinter);
        if (commandFile.empty())
            Fail(L"cannot write the tray program's command file");
        CMeasuredProcess tray(Quoted(BinFile(L"jovtray.exe")) + L" /FU " + Quoted(commandFile), NarrowTag());
        if (!tray.Start(false) || !tray.Measure(pollSeconds, trayOwn, trayServer))
            Fail(L"the tray program does not stay running");
    }

    // Per second by the clock, per poll, and per minute at the driver's period.
    const double clockOwnRate = clockOwn / clockSeconds, clockServerRate = clockServer / clockSeconds;
    const double pollOwnEach = (pollOwn - clockOwnRate * pollSeconds) / polls;
    const double pollServerEach = (pollServer - clockServerRate * pollSeconds) / polls;
    const double pollsPerMinute = ownPeriod > 0 ? 60.0 / ownPeriod : 0;

    wprintf(L"open status window, steady ready printer (CPU time per minute):\n");
    MinuteRow(L"nothing open (server only)", restOwn, restServer, 20 / 60.0);
    MinuteRow(L"a bare Wine dialog (no timers, no threads)", bareOwn, bareServer, bareSeconds / 60.0);
    MinuteRow(L"window, by the clock (no polls)", clockOwn, clockServer, clockSeconds / 60.0);
    wprintf(L"  window, %d polls at %d s: %.1f ms per poll (process %.1f + server %.1f) above the clock's share\n",
            polls, period, (pollOwnEach + pollServerEach) * 1000, pollOwnEach * 1000, pollServerEach * 1000);
    MinuteRow((L"window at the driver's period (" + std::to_wstring(ownPeriod) + L" s)").c_str(),
              clockOwnRate * 60 + pollOwnEach * pollsPerMinute, clockServerRate * 60 + pollServerEach * pollsPerMinute,
              1);
    MinuteRow(L"tray program", trayOwn, trayServer, pollSeconds / 60.0);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int polls = 2000;
    int windowPolls = 0;
    int windowPeriod = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (wcscmp(argv[i], L"--window-host") == 0)
            return RunWindowHost(argv[i + 1]);
        if (wcscmp(argv[i], L"--bare-dialog") == 0)
            return MessageBoxW(nullptr, L"A dialog with no timers.", L"jovbench", MB_OK) ? 0 : 2;
        if (wcscmp(argv[i], L"--polls") == 0)
            polls = _wtoi(argv[i + 1]);
        else if (wcscmp(argv[i], L"--server") == 0)
            g_serverPid = _wtoi(argv[i + 1]);
        else if (wcscmp(argv[i], L"--open-window") == 0)
            windowPolls = _wtoi(argv[i + 1]);
        else if (wcscmp(argv[i], L"--window-period") == 0)
            windowPeriod = _wtoi(argv[i + 1]);
    }
    if (windowPeriod < 1)
        windowPeriod = 1;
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
    for (const wchar_t* printer : {kSteadyPrinter, kChangingPrinter, kWindowPrinter}) {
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
    if (windowPolls > 0) {
        MeasureOpenWindow(windowPolls, windowPeriod);
        fflush(stdout);
    }
    return 0;
}
