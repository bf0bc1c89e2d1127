// A user's handle on the process's binding of the communication library:
// while it lives the library stays loaded. Calls through it are guarded, so
// a fault inside the library becomes -99.
#pragma once

#include "WideString.h"
#include "ZxApiTypes.h"

#include <vector>

class CZxApiBase;

class CZxApi {
public:
    CZxApi();
    virtual ~CZxApi();
    CZxApi(const CZxApi&) = delete;
    CZxApi& operator=(const CZxApi&) = delete;

    // 1 when the library is bound and this handle has its entry points.
    int IsEnable() const;
    // Extra references of a monitoring (kept between exports); they do not
    // load or unload anything. The new count.
    unsigned AddReference();
    unsigned ReleaseReference();

    // Channel list of a printer (kind 1) or port (kind 0): entry count,
    // -15 for a null name, else the binding's answer.
    int ZXGetAvailableChannel(int kind, const wchar_t* name);
    const ChanBuff* GetChannelList() const { return m_channelList.empty() ? nullptr : m_channelList.data(); }
    int GetChannelCount() const { return m_channelCount; }

    // Device identifier text; empty for a null name or on failure.
    CWideString ZXGetDeviceID(int kind, const wchar_t* name);
    // The library's result of this handle's last device-identifier query
    // (0 after a cached answer).
    int GetDeviceIDResult() const { return m_deviceIdResult; }
    const CWideString& GetDeviceID() const { return m_deviceId; }

    int ZXOpenChannel(int kind, const wchar_t* name, DWORD channel);
    int ZXCloseChannel(int handle);
    int ZXGetStatus(int handle, unsigned char* buffer, int* size);
    int ZXSend(int handle, const unsigned char* bytes, int length);
    int ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs);
    int ZXReceiveCancel(int handle);

protected:
    int m_deviceIdResult;
    CZxApiBase* m_base;
    std::vector<ChanBuff> m_channelList;
    int m_channelCount;
    CWideString m_deviceId;
    ZxApiEntryPoints m_entries;
    int m_enabled;
};
