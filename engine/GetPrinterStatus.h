// CGetPrinterStatus: one raw status reply from a printer with nothing
// prepared beforehand. Each ProcMain loads the communication library for
// itself, binds the seven entry points it needs, checks that the printer
// reports the expected model, opens the first usable status channel, reads
// the reply into global memory and releases everything again. It is
// independent of the process-wide binding (CZxApiBase).
#pragma once

#include "WideString.h"
#include "ZxApiTypes.h"

#include <windows.h>

class CGetPrinterStatus {
public:
    CGetPrinterStatus();
    ~CGetPrinterStatus() {}
    CGetPrinterStatus(const CGetPrinterStatus&) = delete;
    CGetPrinterStatus& operator=(const CGetPrinterStatus&) = delete;

    // The reply's size in bytes (positive); else a negative code: -50 no
    // printer name, -51 no reply pointer, -52 .. -57 (the steps below), -99
    // a fault inside the library, or the library's own result. *reply is
    // written only when the buffer was allocated (global memory, the reply
    // followed by a zero byte); the caller frees it, also after a failure.
    int ProcMain(const wchar_t* printer, char** reply);

    // The result of ZXInitialize (0 or more); -53 the library did not load,
    // -54 an entry point is missing, -99 a fault. *module is the loaded
    // library (null when none).
    int StartProc(const wchar_t* printer, HMODULE* module);
    // The library for the printer's driver, loaded by full path; null when
    // it cannot be found or loaded.
    HMODULE LoadZxapi(const wchar_t* printer);
    // The library's full path as LoadZxapi would load it; empty when none.
    CWideString GetZxapiPath(const wchar_t* printer);
    // 1 when all seven entry points are bound, else 0.
    int SetZxapiFunc(HMODULE module);
    // 1 Windows 95, 2 95 OSR2, 3 98, 4 NT 3.51, 5 NT 4.0, 6 Windows 2000 or later, 0 other.
    static int CheckOSVersion();
    // 1 and the set-up data value of the printer's driver; -52 when the
    // printer's driver name cannot be found.
    static int GetJovDrvRegData(const wchar_t* printer, const wchar_t* valueName, CWideString& text);
    // 1 the printer reports the driver's model; -57 another model; -56 no
    // memory or the name does not convert; -52; else the library's result.
    int CheckModelID(const wchar_t* printer);
    // A channel handle (positive); -55 no usable channel; -56; else the
    // library's result.
    int SelectChannel(const wchar_t* printer);
    // The reply size, or the library's result; -56 no memory.
    int GetPrnStatus(int channelHandle, char** reply);
    // Closes the channel (when a handle is given), releases and unloads the library.
    void EndProc(HMODULE module, int channelHandle);

    DWORD GetSelectedChannel() const { return m_channel; }
    WORD GetSelectedMode() const { return m_mode; }

private:
    ZXInitializeProc m_ZXInitialize;
    ZXReleaseProc m_ZXRelease;
    ZXGetAvailableChannelProc m_ZXGetAvailableChannel;
    ZXOpenChannelProc m_ZXOpenChannel;
    ZXCloseChannelProc m_ZXCloseChannel;
    ZXGetStatusProc m_ZXGetStatus;
    ZXGetDeviceIDProc m_ZXGetDeviceID;
    DWORD m_channel;
    WORD m_mode;
};
