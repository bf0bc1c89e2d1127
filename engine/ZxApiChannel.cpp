#include "ZxApiChannel.h"

#include "TraceLog.h"

namespace {
struct StatusChannelRow {
    int category;
    DWORD channel;
};
const StatusChannelRow kStatusChannels[] = {
    {1, 0x4}, {1, 0x10000005}, {1, 0x10010003}, {1, 0x10000003}, {2, 0x02000001}, {0, 0},
};
const int kStatusChannelRows = sizeof(kStatusChannels) / sizeof(kStatusChannels[0]);
} // namespace

CZxApiChannel::CZxApiChannel(int kind, const wchar_t* name, DWORD channel, WORD modeMask)
    : m_kind(kind), m_list(nullptr), m_listCount(-1), m_selected(0), m_selectedChannel(0), m_selectedMode(0),
      m_hChannel(-1), m_shares(1), m_closeAtEnd(0)
{
    if (!IsEnable() || (kind != 0 && kind != 1))
        return;
    if (name)
        m_name = name;
    if (channel)
        SelectChannel(channel, modeMask);
}

CZxApiChannel::~CZxApiChannel() = default;

void CZxApiChannel::Dispose(CZxApiChannel* channel)
{
    if (!channel)
        return;
    InterlockedExchange(&channel->m_closeAtEnd, 1);
    if (!channel->StopWorkerForDispose()) {
        CTraceLog trace(L"CZxApiChannel::Dispose");
        trace.Printf(L"worker still running; it closes and frees the channel when it ends\n");
    }
    channel->DropShare();
}

void CZxApiChannel::DropShare()
{
    if (InterlockedDecrement(&m_shares) != 0)
        return;
    if (m_closeAtEnd && m_hChannel > 0) {
        // A receive still waiting in the library is cancelled first, then
        // the channel closed; the binding is released only after a call
        // still inside the library has returned.
        ZXReceiveCancel(m_hChannel);
        CloseChannel();
    }
    delete this;
}

DWORD CZxApiChannel::EnumStatusChannel(int index)
{
    if (index < 0 || index >= kStatusChannelRows)
        return 0;
    return kStatusChannels[index].channel;
}

int CZxApiChannel::GetStatusChannelCategory(DWORD channel)
{
    for (int i = 0; i < kStatusChannelRows && kStatusChannels[i].channel; ++i)
        if (kStatusChannels[i].channel == channel)
            return kStatusChannels[i].category;
    return 0;
}

int CZxApiChannel::ZXGetAvailableChannel()
{
    if (m_name.IsEmpty())
        return 0;
    int count = CZxApi::ZXGetAvailableChannel(m_kind, m_name);
    if (count <= 0) {
        m_listCount = -1;
        m_list = nullptr;
        return 0;
    }
    m_list = GetChannelList();
    m_listCount = count;
    if (GetTraceEnable()) {
        CTraceLog trace(L"CZxApiChannel::ZXGetAvailableChannel");
        for (int i = 0; i < m_listCount; ++i)
            trace.Printf(L"Channel = %#x, Mode = %#x\n", static_cast<unsigned>(m_list[i].Channel),
                         static_cast<unsigned>(m_list[i].Mode));
    }
    return 1;
}

int CZxApiChannel::SelectChannel(DWORD channel, WORD modeMask)
{
    CTraceLog trace(L"CZxApiChannel::SelectChannel");
    trace.Printf(L"SelChannel = %#x, SelMode = %#x\n", static_cast<unsigned>(channel), static_cast<unsigned>(modeMask));
    if (m_hChannel >= 0)
        return -1;
    if (!m_list || m_listCount < 1) {
        if (!ZXGetAvailableChannel()) {
            trace.Printf(L"failed ZXGetAvailableChannel()\n");
            m_selected = 0;
            return -1;
        }
    }
    m_selectedChannel = 0;
    m_selectedMode = 0;
    m_list = GetChannelList();
    int count = m_list ? m_listCount : 0;
    if (count > static_cast<int>(m_channelList.size()))
        count = static_cast<int>(m_channelList.size());
    for (int i = 0; i < count; ++i) {
        if (m_list[i].Channel != channel)
            continue;
        if ((m_list[i].Mode & modeMask) == modeMask) {
            m_selectedChannel = channel;
            m_selectedMode = m_list[i].Mode;
        }
        break;
    }
    trace.Printf(L"result get channel: Channel = %#x, Mode = %#x\n", static_cast<unsigned>(m_selectedChannel),
                 static_cast<unsigned>(m_selectedMode));
    m_selected = (m_selectedChannel == channel && channel != 0) ? 1 : 0;
    return m_selected;
}

int CZxApiChannel::OpenChannel()
{
    CTraceLog trace(L"CZxApiChannel::OpenChannel");
    if (!m_selected)
        return 0;
    m_hChannel = ZXOpenChannel(m_kind, m_name, m_selectedChannel);
    trace.Printf(L"m_hChannel : %d\n", m_hChannel);
    return m_hChannel;
}

void CZxApiChannel::CloseChannel()
{
    if (m_hChannel >= 0) {
        ZXCloseChannel(m_hChannel);
        m_hChannel = -1;
    }
}

int CZxApiChannel::GetStatus(unsigned char* buffer, int* size) { return ZXGetStatus(m_hChannel, buffer, size); }
int CZxApiChannel::Send(const unsigned char* bytes, int length) { return ZXSend(m_hChannel, bytes, length); }
int CZxApiChannel::Receive(unsigned char* buffer, int* size, int timeoutMs)
{
    return ZXReceive(m_hChannel, buffer, size, timeoutMs);
}
int CZxApiChannel::ReceiveCancel() { return ZXReceiveCancel(m_hChannel); }
