#include "ZxApi.h"

#include "ExportResult.h"
#include "FaultGuard.h"
#include "TraceLog.h"
#include "ZxApiBase.h"

namespace {
template <class Proc, class F>
int GuardedCall(Proc proc, const wchar_t* callName, F&& call)
{
    if (!proc)
        return ZX_ERR_NO_LIBRARY;
    int result = CFaultGuard::Run(call, ZX_ERR_FAULT);
    if (result == ZX_ERR_FAULT) {
        CTraceLog trace(L"CZxApi");
        trace.Printf(L"Exception Error : %s\n", callName);
    }
    return result;
}
} // namespace

CZxApi::CZxApi()
    : m_deviceIdResult(0), m_base(&CZxApiBase::Instance()), m_channelCount(-1), m_entries(), m_enabled(0)
{
    m_enabled = m_base->Attach(&m_entries);
}

CZxApi::~CZxApi()
{
    if (m_base)
        m_base->Detach();
}

int CZxApi::IsEnable() const
{
    return (m_base && m_enabled && m_base->IsEnable()) ? 1 : 0;
}

unsigned CZxApi::AddReference() { return m_base ? m_base->AddReference() : 0; }
unsigned CZxApi::ReleaseReference() { return m_base ? m_base->ReleaseReference() : 0; }

int CZxApi::ZXGetAvailableChannel(int kind, const wchar_t* name)
{
    if (!name || !m_base)
        return ZX_ERR_NO_LIBRARY;
    m_channelCount = m_base->ZXGetAvailableChannel(kind, name, &m_channelList);
    if (m_channelCount < 1)
        m_channelList.clear();
    return m_channelCount;
}

CWideString CZxApi::ZXGetDeviceID(int kind, const wchar_t* name)
{
    m_deviceIdResult = 0;
    if (!name || !m_base) {
        m_deviceId.Clear();
        return m_deviceId;
    }
    m_deviceId = m_base->ZXGetDeviceID(kind, name, &m_deviceIdResult);
    return m_deviceId;
}

int CZxApi::ZXOpenChannel(int kind, const wchar_t* name, DWORD channel)
{
    if (!name || !m_base)
        return ZX_ERR_BAD;
    if (!IsEnable())
        return ZX_ERR_BAD;
    return m_base->ZXOpenChannel(kind, name, channel);
}

int CZxApi::ZXCloseChannel(int handle)
{
    ZXCloseChannelProc proc = m_entries.CloseChannel;
    return GuardedCall(proc, L"ZXCloseChannel", [&]() { return proc(handle); });
}

int CZxApi::ZXGetStatus(int handle, unsigned char* buffer, int* size)
{
    ZXGetStatusProc proc = m_entries.GetStatus;
    return GuardedCall(proc, L"ZXGetStatus", [&]() { return proc(handle, buffer, size); });
}

int CZxApi::ZXSend(int handle, const unsigned char* bytes, int length)
{
    ZXSendProc proc = m_entries.Send;
    return GuardedCall(proc, L"ZXSend", [&]() { return proc(handle, bytes, length); });
}

int CZxApi::ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs)
{
    ZXReceiveProc proc = m_entries.Receive;
    return GuardedCall(proc, L"ZXReceive", [&]() { return proc(handle, buffer, size, timeoutMs); });
}

int CZxApi::ZXReceiveCancel(int handle)
{
    ZXReceiveCancelProc proc = m_entries.ReceiveCancel;
    return GuardedCall(proc, L"ZXReceiveCancel", [&]() { return proc(handle); });
}
