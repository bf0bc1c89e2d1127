// What the monitoring tests share: printers of their own on the simulated
// drivers, printer descriptions written per case, the engine library loaded
// by path, and the printers' monitored-printer entries.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace mon {

// Printers of this test program (first driver unless named "Two").
extern const wchar_t kPrinter[];        // model JOVSIM100, device reports it in lower case
extern const wchar_t kPrinterOther[];   // reports another model
extern const wchar_t kPrinterNoModel[]; // device identifier without "MDL:"
extern const wchar_t kPrinterTwo[];     // second driver (no poll periods in its set-up data)
extern const wchar_t kNoEntryPrinter[]; // never monitored: no entry

// Adds the printers to the spooler (once per process).
void AddTestPrinters();
// Removes the work-offline mark or sets it.
bool SetWorkOffline(const wchar_t* printer, bool offline);

// Writes a description with the four printers; `states` are the [state]
// sections of kPrinter and kPrinterTwo (the others stay ready), `channelMode`
// the mode of their status channel. Points the simulated printer at it.
void UsePrinterStates(const std::string& states, const char* channelMode = "0x0004");
// The same with a body of its own for each of kPrinter and kPrinterTwo
// (printer-wide keys, then their [state] sections).
void UseTwoPrinters(const std::string& first, const std::string& two);
// The journal of the simulated printer (a file of this process's own).
std::string ReadJournal();
void ClearJournal();
int CountJournalLines(const std::string& journal, const std::string& start);

struct PollResult {
    int result = -7;
    int popup = -7, sound = -7, printing = -7, real = -7, simple = -7;
};

// The engine library (bin\jovmon.dll) and its monitoring exports.
struct Engine {
    typedef int (*StartProc)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                             const wchar_t*, const void*);
    StartProc MonitoringStart;
    int (*GetChannel)(DWORD*);
    int (*CheckModelID)(void);
    int (*GetTimerValue)(DWORD, int*);
    int (*GetStatus)(int, int*, int*, int*, int*, int*);
    int (*MonitoringEnd)(void);
    void (*ReleasePrinterStatus)(HGLOBAL);
};
const Engine& GetEngine();

// PrMonitoringStart for one of the test printers (its driver, "FILE:", its model).
int StartMonitoring(const wchar_t* printer, const void* jobData = nullptr, const wchar_t* port = L"FILE:");
PollResult Poll(int enableError);

// Values of a printer's monitored-printer entry.
std::wstring EntryKey(const wchar_t* printer);
bool ReadEntryDword(const wchar_t* printer, const wchar_t* name, DWORD* value);
void WriteEntryDword(const wchar_t* printer, const wchar_t* name, DWORD value);
std::vector<BYTE> ReadEntryBinary(const wchar_t* printer, const wchar_t* name);
void WriteEntryBinary(const wchar_t* printer, const wchar_t* name, const std::vector<BYTE>& data);
// Sets the pop-up value of a notification class and SoundNotifyEnable.
void SetNotify(const wchar_t* printer, int notifyClass, DWORD popup, DWORD soundEnable);
void DeleteNotifyKey(const wchar_t* printer);

// True while the communication library is loaded in this process.
bool IsZxApiLoaded();

// Runs a program (a command line) and collects its output, standard output
// and error together (at most 60 s); false when it did not start or end.
bool RunProgram(const std::wstring& commandLine, std::string& output, DWORD* exitCode);

} // namespace mon
