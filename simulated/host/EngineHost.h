// The host's view of the engine library: jovmon.dll loaded by path and the
// monitoring exports bound by name.
#pragma once

#include <windows.h>

#include <string>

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
