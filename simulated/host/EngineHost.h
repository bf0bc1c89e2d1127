// The host's view of the engine library: jovmon.dll loaded by path and the
// monitoring exports bound by name; and what the simulated hosts read about
// a printer around it (its driver and port, the reply the engine stored, the
// message of a status).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CEngineHost {
public:
    typedef int (*MonitoringStartProc)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*, const wchar_t*, const void*);
    typedef int (*GetChannelProc)(DWORD*);
    typedef int (*CheckModelIDProc)(void);
    typedef int (*GetTimerValueProc)(DWORD, int*);
    typedef int (*GetStatusProc)(int, int*, int*, int*, int*, int*);
    typedef int (*MonitoringEndProc)(void);

    CEngineHost();
    ~CEngineHost();
    CEngineHost(const CEngineHost&) = delete;
    CEngineHost& operator=(const CEngineHost&) = delete;

    // Loads the library (a full path) and binds the six exports; on failure
    // the reason is in `error`.
    bool Load(const std::wstring& path, std::wstring& error);

    MonitoringStartProc MonitoringStart;
    GetChannelProc GetChannel;
    CheckModelIDProc CheckModelID;
    GetTimerValueProc GetTimerValue;
    GetStatusProc GetStatus;
    MonitoringEndProc MonitoringEnd;

private:
    HMODULE m_module;
};

// Driver and port of an installed printer.
bool FindPrinter(const std::wstring& printer, std::wstring& driver, std::wstring& port);
// The raw reply that the engine stored for the printer with its last status.
bool ReadStoredReply(const std::wstring& printer, std::vector<BYTE>& reply);
// The status message of a reply (or of a forced status number when there is
// no reply), decoded by the host's own status model for the printer that its
// monitor state names, with the texts of the model's resource module.
std::wstring MessageText(DWORD channel, const std::vector<BYTE>* reply, int forced);
