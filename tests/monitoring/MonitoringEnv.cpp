/*
 * Sets up printers in the spooler, scripts what the simulated device answers and calls the
 * engine's exports on behalf of the tests. A case usually adds the printers, writes a description,
 * then starts and polls through the function pointers that GetEngine holds, and finally checks the
 * journal or the printer's registry entry. The printers, the simulator's files and the loaded
 * engine are shared by the whole process and set up on first use, so a description or entry value
 * stays in force for later cases until it is rewritten.
 */
#include "MonitoringEnv.h"

#include "ProcessWatch.h"

#include "EngineLibrary.h"
#include "MonitoredPrinterEntry.h"
#include "SimFixture.h"
#include "SimPrinterFiles.h"
#include "TestFile.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <sstream>

namespace mon {

const wchar_t kPrinter[] = L"JOV Monitoring Test";
const wchar_t kPrinterOther[] = L"JOV Monitoring Test Other";
const wchar_t kPrinterNoModel[] = L"JOV Monitoring Test NoModel";
const wchar_t kPrinterTwo[] = L"JOV Monitoring Test Two";
const wchar_t kNoEntryPrinter[] = L"JOV Monitoring Never Watched";

namespace {

// The simulated printer's description and journal.
CSimPrinterFiles& Sim()
{
    static CSimPrinterFiles files;
    return files;
}

// Returns void because ASSERT_EQ can only be used in such a function. A printer left from an
// earlier run is accepted as it is, without updating its port or driver.
void AddOnePrinter(const wchar_t* name, const wchar_t* driver)
{
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<wchar_t*>(name);
    info.pPortName = const_cast<wchar_t*>(JovSim::kPortName);
    info.pDriverName = const_cast<wchar_t*>(driver);
    info.pPrintProcessor = const_cast<wchar_t*>(JovSim::kPrintProcessor);
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (handle)
        ClosePrinter(handle);
    else
        ASSERT_EQ(static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS), GetLastError()) << "adding printer";
}

// Cuts each character to one byte, which keeps the text intact only for plain ASCII such as the
// printer names here.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

// A missing export is recorded as a failure but does not stop the test, and the pointer stays
// null; it must not be called then.
template <class T>
void Bind(HMODULE module, const char* name, T& out)
{
    out = CEngineLibrary::ProcOf<T>(module, name);
    if (!out)
        ADD_FAILURE() << "jovmon.dll lacks " << name;
}

const wchar_t* DriverOf(const wchar_t* printer)
{
    return lstrcmpW(printer, kPrinterTwo) == 0 ? JovSim::kDriverName2 : JovSim::kDriverName;
}
// kPrinterOther and kPrinterNoModel also start with the first model, while their descriptions
// report OTHER900 or no model at all; that difference is what sets them apart.
const wchar_t* ModelOf(const wchar_t* printer)
{
    return lstrcmpW(printer, kPrinterTwo) == 0 ? JovSim::kModelId2 : JovSim::kModelId;
}

} // namespace

void AddTestPrinters()
{
    static bool added = false;
    if (added)
        return;
    // Set before the work, so a failed addition is not tried again in this process.
    added = true;
    AddOnePrinter(kPrinter, JovSim::kDriverName);
    AddOnePrinter(kPrinterOther, JovSim::kDriverName);
    AddOnePrinter(kPrinterNoModel, JovSim::kDriverName);
    AddOnePrinter(kPrinterTwo, JovSim::kDriverName2);
    AddOnePrinter(kNoEntryPrinter, JovSim::kDriverName);
    Sim();
}

bool SetWorkOffline(const wchar_t* printer, bool offline)
{
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, &defaults))
        return false;
    DWORD needed = 0;
    // This call only asks for the size; the buffer has to hold the structure and the strings it
    // points to.
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> data(needed ? needed : 1);
    bool done = false;
    if (needed && GetPrinterW(handle, 2, data.data(), needed, &needed)) {
        PRINTER_INFO_2W* info = reinterpret_cast<PRINTER_INFO_2W*>(data.data());
        if (offline)
            info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
        else
            info->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE);
        // With a null descriptor SetPrinterW leaves the printer's security unchanged.
        info->pSecurityDescriptor = nullptr;
        done = SetPrinterW(handle, 2, data.data(), 0) != FALSE;
    }
    ClosePrinter(handle);
    return done;
}

namespace {
void DescribePrinters(const std::string& first, const std::string& two, const char* channelMode)
{
    std::ostringstream text;
    // The body comes last because its [state] lines open sections of their own. Keys placed before
    // the first of them still belong to the printer and follow the defaults written here.
    auto printer = [&](const wchar_t* name, const char* deviceId, const std::string& body) {
        text << "[printer]\nname = " << Narrow(name) << "\nport = FILE:\ndeviceid = " << deviceId
             << "\nchannel = 0x10000005 " << channelMode << "\nchannel = 0x10010003 0x0003\n"
             << body;
    };
    printer(kPrinter, "MFG:KAVRI;CMD:ESCPL2,BDC;MDL:jovsim100;CLS:PRINTER;", first);
    printer(kPrinterTwo, "MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM200;CLS:PRINTER;", two);
    printer(kPrinterOther, "MFG:KAVRI;CMD:ESCPL2,BDC;MDL:OTHER900;CLS:PRINTER;", "[state]\nreads = forever\n");
    printer(kPrinterNoModel, "MFG:KAVRI;CMD:ESCPL2,BDC;CLS:PRINTER;", "[state]\nreads = forever\n");
    Sim().Describe(text.str());
}
} // namespace

void UsePrinterStates(const std::string& states, const char* channelMode)
{
    DescribePrinters(states, states, channelMode);
}

void UseTwoPrinters(const std::string& first, const std::string& two) { DescribePrinters(first, two, "0x0004"); }

std::string ReadJournal() { return Sim().Journal(); }

void ClearJournal() { Sim().ClearJournal(); }

int CountJournalLines(const std::string& journal, const std::string& start)
{
    return CTestFile::CountLines(journal, start);
}

const Engine& GetEngine()
{
    // Runs once and keeps the library loaded. If loading fails, the structure with all pointers
    // null is kept and later calls do not try again.
    static Engine engine = [] {
        Engine e = {};
        // The test build: the same engine with the trace hook.
        HMODULE module = LoadLibraryW(CSimFixture::TestLibFile(L"jovmon_test.dll").c_str());
        if (!module) {
            ADD_FAILURE() << "jovmon_test.dll does not load";
            return e;
        }
        Bind(module, "PrMonitoringStart", e.MonitoringStart);
        Bind(module, "PrGetChannel", e.GetChannel);
        Bind(module, "PrCheckModelID", e.CheckModelID);
        Bind(module, "PrGetTimerValue", e.GetTimerValue);
        Bind(module, "PrGetStatus", e.GetStatus);
        Bind(module, "PrMonitoringEnd", e.MonitoringEnd);
        Bind(module, "PrReleasePrinterStatus", e.ReleasePrinterStatus);
        return e;
    }();
    return engine;
}

int StartMonitoring(const wchar_t* printer, const void* jobData, const wchar_t* port)
{
    return GetEngine().MonitoringStart(nullptr, printer, DriverOf(printer), port, ModelOf(printer), L"", L"",
                                       jobData);
}

PollResult Poll(int enableError)
{
    // The fields start at -7, so an output that the engine leaves alone can be told from a real
    // answer.
    PollResult r;
    r.result = GetEngine().GetStatus(enableError, &r.popup, &r.sound, &r.printing, &r.real, &r.simple);
    return r;
}

std::wstring EntryKey(const wchar_t* printer)
{
    wchar_t path[520] = {};
    if (GetTargetPrnKey(printer, FALSE, path, 520) != 0)
        return std::wstring();
    return path;
}

bool ReadEntryDword(const wchar_t* printer, const wchar_t* name, DWORD* value)
{
    // The type flag makes a value of another type fail like a missing one.
    DWORD size = sizeof(*value);
    return RegGetValueW(HKEY_CURRENT_USER, EntryKey(printer).c_str(), name, RRF_RT_REG_DWORD, nullptr, value,
                        &size) == ERROR_SUCCESS;
}

// The entry must exist: EntryKey returns an empty path otherwise, and that names HKEY_CURRENT_USER
// itself.
void WriteEntryDword(const wchar_t* printer, const wchar_t* name, DWORD value)
{
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, EntryKey(printer).c_str(), name, REG_DWORD, &value,
                                             sizeof(value)));
}

std::vector<BYTE> ReadEntryBinary(const wchar_t* printer, const wchar_t* name)
{
    DWORD size = 0;
    std::wstring key = EntryKey(printer);
    // Asks for the size first. A missing value and an empty one both come back as an empty vector.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return {};
    std::vector<BYTE> data(size);
    if (size && RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, data.data(),
                             &size) != ERROR_SUCCESS)
        return {};
    data.resize(size);
    return data;
}

void WriteEntryBinary(const wchar_t* printer, const wchar_t* name, const std::vector<BYTE>& data)
{
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, EntryKey(printer).c_str(), name, REG_BINARY,
                                             data.data(), static_cast<DWORD>(data.size())));
}

void SetNotify(const wchar_t* printer, int notifyClass, DWORD popup, DWORD soundEnable)
{
    WriteEntryDword(printer, L"SoundNotifyEnable", soundEnable);
    wchar_t name[8];
    // The class becomes a name of at least three digits: 13 gives 013, 501 stays 501. _snwprintf
    // adds no terminator when the buffer is full, hence the next line.
    _snwprintf(name, 8, L"%03d", notifyClass);
    name[7] = L'\0';
    std::wstring key = EntryKey(printer) + L"\\Notify";
    // RegSetKeyValueW creates the Notify key if it is missing, so this also works after
    // DeleteNotifyKey.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &popup, sizeof(popup)));
}

void DeleteNotifyKey(const wchar_t* printer)
{
    std::wstring key = EntryKey(printer) + L"\\Notify";
    // RegDeleteKeyW refuses a key that has subkeys, so the tree is cleared first. The results are
    // ignored, as the key may not exist.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

// GetModuleHandleW takes no reference, so asking does not keep the library loaded.
bool IsZxApiLoaded() { return GetModuleHandleW(JovSim::kZxApiDll) != nullptr; }

bool RunProgram(const std::wstring& commandLine, std::string& output, DWORD* exitCode)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    // Only the write end may pass to the child; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    BOOL created = StartTestProcess(nullptr, line.data(), TRUE, CREATE_NO_WINDOW, &startup, &process);
    // While this process holds a write end, the read loop below would never see the end of the
    // output.
    CloseHandle(writeEnd);
    if (!created) {
        CloseHandle(readEnd);
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    // Reading comes before waiting: a child that fills the pipe would block and never exit if
    // nobody emptied it.
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    // The 60 seconds count from the end of the output; a program still running then is terminated
    // and the call returns false.
    bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended;
}

} // namespace mon
