// vormrun.exe: the status-window host program of the simulated driver, as a
// driver's own host would be. It is started with "/FU" and a command file
// (by the tray program's status and preferences commands, by the status
// window's print-queue button and by the engine's entry-dialog offer),
// reads the file (and deletes it), finds the printer's driver, port and
// model, loads the model's engine library by its full path (the install
// folder and the profile's PrnDll) and calls the export the file asks for:
//   /SPL  PrDisplaySpoolJob (printer, the window of /HWND)
//   /TD   PrEntryIconDlg (printer, driver, port, model)
//   /E    PrStartPreference (printer, driver, port, model, profile, resources)
//   /J    PrStartView (progress form, printer, driver, port, model, profile,
//         resources, the job block of the print job: the /J text as its job
//         id, the /QDM text, 1 when missing, as its job option), as a
//         driver's host is started for a job the user prints; when a status
//         window of the printer is open, the engine hands the job to it
//   else  PrStartView (detailed form, printer, driver, port, model, profile,
//         resources, no job data)
// and ends when the export returns, with the export's result as exit code.
// Its own failures end it with kExit... codes below and a message box.
//
// For tests: with the environment variable JOVSIM_RUN_RECORD naming a file,
// the program appends one record to it (UTF-8):
//   CMDLINE <the whole command line>
//   FILE <each line of the "/FU" command file, when one is named and read>
//   CALL <export> <printer>       (only when it goes on to act)
//   ERROR <what failed>           (instead of a message box)
//   RESULT <the export's result>
//   END
// and, unless JOVSIM_RUN_MODE is "host", deletes the command file and ends
// there without calling the engine (so that a test sees how it was started
// without windows left behind). With JOVSIM_HOST_STARTS naming a file, the
// program first of all appends "START <process id>" to it, so that a test
// tells a start that never ran from a host that ran and showed nothing.
#include <windows.h>

#include <string>

#include "CmdInfo.h"
#include "CopyDataPacket.h"
#include "DriverEnvironment.h"
#include "SimInstall.h"

#include <vector>

namespace {

const int kExitCommandFile = 10; // no command file, or one that cannot be read or names no printer
const int kExitEngine = 11;      // the model's engine library is not found or does not load
const int kExitExport = 12;      // the engine library lacks the export

const wchar_t kCaption[] = L"JOV Sim status window host";

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(value, n);
}

// The quoted path after "/FU" (or the word after it when unquoted).
std::wstring CommandFileName(const std::wstring& commandLine)
{
    size_t at = commandLine.find(L"/FU");
    if (at == std::wstring::npos) return std::wstring();
    size_t p = at + 3;
    while (p < commandLine.size() && commandLine[p] == L' ') ++p;
    if (p < commandLine.size() && commandLine[p] == L'"') {
        size_t end = commandLine.find(L'"', p + 1);
        if (end == std::wstring::npos) return std::wstring();
        return commandLine.substr(p + 1, end - p - 1);
    }
    size_t end = commandLine.find(L' ', p);
    return commandLine.substr(p, end == std::wstring::npos ? std::wstring::npos : end - p);
}

// The file's UTF-16LE text (a byte-order mark dropped); false when unreadable.
bool ReadCommandFile(const std::wstring& name, std::wstring& text)
{
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size < 0x100000;
    std::wstring data;
    if (ok) {
        data.assign(size / 2, L'\0');
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, &data[0], size & ~1u, &read, nullptr) && read == (size & ~1u));
    }
    CloseHandle(file);
    if (!ok) return false;
    if (!data.empty() && data[0] == 0xFEFF) data.erase(0, 1);
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    text = data;
    return true;
}

// Appends text to a file that several hosts may append to at once.
void AppendToFile(const std::wstring& path, const std::string& text)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE out = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(out);
            return;
        }
        Sleep(20);
    }
}

// The record of this start (kept only when a test asks for it).
class CRecord {
public:
    CRecord() : m_path(Environment(L"JOVSIM_RUN_RECORD")) {}
    bool Asked() const { return !m_path.empty(); }
    void Line(const char* tag, const std::wstring& text) { m_text += std::string(tag) + " " + ToUtf8(text) + "\n"; }
    // Appends the record with its END line; several hosts may append at once.
    void Write()
    {
        if (m_path.empty()) return;
        m_text += "END\n";
        AppendToFile(m_path, m_text);
    }

private:
    std::wstring m_path;
    std::string m_text;
};

// A failure of the host itself: into the record when one is kept, else in
// a message box for the user.
int Fail(CRecord& record, int code, const std::wstring& what)
{
    if (record.Asked()) {
        record.Line("ERROR", what);
        record.Write();
    } else {
        MessageBoxW(nullptr, what.c_str(), kCaption, MB_OK | MB_ICONERROR);
    }
    return code;
}

typedef int (*StartViewProc)(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                             const wchar_t*, const void*, int);
typedef int (*StartPreferenceProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                   const wchar_t*);
typedef int (*EntryIconDlgProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
typedef int (*DisplaySpoolJobProc)(const wchar_t*, HWND);

const int kDetailedForm = 2;
const int kProgressForm = 3;

// Item types of a job block: the job id and the job option, each as wide
// decimal text.
const uint32_t kJobIdItem = 10;
const uint32_t kJobOptionItem = 11;

// The job block of a progress start: the job id and the job option, no
// trailer.
std::vector<BYTE> JobBlock(const std::wstring& jobId, const std::wstring& option)
{
    return BuildCopyDataPacket({CopyDataItem(kJobIdItem, jobId), CopyDataItem(kJobOptionItem, option)});
}

int Host(const std::wstring& commandLine, CRecord& record)
{
    CCmdInfo command;
    command.m_szCmdLine = commandLine.c_str();
    if (!command.ParseCommandLine() || command.m_szParamFile.IsEmpty())
        return Fail(record, kExitCommandFile, L"No readable command file was given after /FU:\r\n" + commandLine);
    const std::wstring printer = command.m_szPrinterName.GetText();
    const std::wstring port = command.m_szPortName.GetText();
    const std::wstring driver = command.m_szDriverName.GetText();
    const std::wstring model = command.m_szModelID.GetText();
    if (printer.empty() && port.empty())
        return Fail(record, kExitCommandFile, L"The command file names no printer.");
    if (driver.empty() || model.empty())
        return Fail(record, kExitCommandFile,
                    L"The printer \"" + printer + L"\" is not a printer of an installed driver with a model.");

    wchar_t engine[MAX_PATH] = L"";
    wchar_t profile[MAX_PATH] = L"";
    wchar_t resources[MAX_PATH] = L"";
    const wchar_t* name = printer.empty() ? nullptr : printer.c_str();
    if (!GetPrnDllPath(engine, MAX_PATH, driver.c_str(), model.c_str(), name) || !IsFileExist(engine))
        return Fail(record, kExitEngine,
                    L"The engine library of the model " + model + L" is not installed: " + std::wstring(engine));
    GetProfilePath(profile, MAX_PATH, driver.c_str(), model.c_str(), name);
    GetResPath(resources, MAX_PATH, driver.c_str(), model.c_str(), name);

    HMODULE module = LoadLibraryExW(engine, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return Fail(record, kExitEngine,
                    L"The engine library cannot be loaded (error " + std::to_wstring(GetLastError()) + L"): " + engine);

    const char* exportName = command.m_fOptSPL ? "PrDisplaySpoolJob"
                             : command.m_fEntryIconDlg == 1 ? "PrEntryIconDlg"
                             : command.m_fPreference ? "PrStartPreference"
                                                     : "PrStartView";
    FARPROC entry = GetProcAddress(module, exportName);
    const std::wstring wideExport(exportName, exportName + lstrlenA(exportName));
    if (!entry) {
        FreeLibrary(module);
        return Fail(record, kExitExport, L"The engine library " + std::wstring(engine) + L" has no export " +
                                             wideExport + L".");
    }
    record.Line("CALL", wideExport + L" " + (printer.empty() ? port : printer));

    int result;
    if (command.m_fOptSPL) {
        HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(command.m_nHwnd));
        result = reinterpret_cast<DisplaySpoolJobProc>(reinterpret_cast<void*>(entry))(printer.c_str(),
                                                                                         IsWindow(owner) ? owner : nullptr);
    } else if (command.m_fEntryIconDlg == 1) {
        result = reinterpret_cast<EntryIconDlgProc>(reinterpret_cast<void*>(entry))(printer.c_str(), driver.c_str(),
                                                                                      port.c_str(), model.c_str());
    } else if (command.m_fPreference) {
        result = reinterpret_cast<StartPreferenceProc>(reinterpret_cast<void*>(entry))(
            printer.c_str(), driver.c_str(), port.c_str(), model.c_str(), profile, resources);
    } else if (!command.m_szOptJ.IsEmpty()) {
        const std::wstring option = command.m_szOptQDM.IsEmpty() ? L"1" : command.m_szOptQDM.GetText();
        std::vector<BYTE> block = JobBlock(command.m_szOptJ.GetText(), option);
        result = reinterpret_cast<StartViewProc>(reinterpret_cast<void*>(entry))(
            kProgressForm, printer.c_str(), driver.c_str(), port.c_str(), model.c_str(), profile, resources,
            block.data(), static_cast<int>(block.size()));
    } else {
        result = reinterpret_cast<StartViewProc>(reinterpret_cast<void*>(entry))(
            kDetailedForm, printer.c_str(), driver.c_str(), port.c_str(), model.c_str(), profile, resources, nullptr,
            0);
    }
    FreeLibrary(module);
    record.Line("RESULT", std::to_wstring(result));
    record.Write();
    return result;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::wstring starts = Environment(JovSim::kHostStartsEnv);
    if (!starts.empty()) AppendToFile(starts, "START " + std::to_string(GetCurrentProcessId()) + "\n");
    const std::wstring commandLine = GetCommandLineW();
    CRecord record;
    if (record.Asked()) {
        record.Line("CMDLINE", commandLine);
        const std::wstring fileName = CommandFileName(commandLine);
        std::wstring text;
        if (!fileName.empty() && ReadCommandFile(fileName, text)) {
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find(L'\n', start);
                std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
                if (!line.empty() && line.back() == L'\r') line.pop_back();
                if (!line.empty() || end != std::wstring::npos) record.Line("FILE", line);
                if (end == std::wstring::npos) break;
                start = end + 1;
            }
        }
        if (Environment(L"JOVSIM_RUN_MODE") != L"host") {
            if (!fileName.empty()) DeleteFileW(fileName.c_str());
            record.Write();
            return 0;
        }
    }
    return Host(commandLine, record);
}
