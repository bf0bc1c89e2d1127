/*
 * Wraps printer commands in SNMP GetRequest packets and unwraps the replies for printers reached
 * through a print server. CheckPrintServer first looks for D4 in the device identifier, then
 * probes with GetPrinterStatus, which sends a wrapped command through the inherited CommonZXSend;
 * that calls back into the GetPrinterReply override, which parses the packet. The channel must be
 * selected and open before the probe. The detected type is stored under the channel's lock, where
 * IsSnmpPrintServer reads it together with the selection.
 */
#include "ZxApiEx2.h"

#include "SnmpReplyPacket.h"
#include "SrwHold.h"
#include "TraceLog.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {
// Configuration of the packet builder: the maker's enterprise number.
std::atomic<unsigned> g_enterpriseNumber{4321};

const BYTE kCommunity[6] = {'t', 'o', 'r', 'm', 'e', 'k'};
const BYTE kOidHead[5] = {0x2B, 0x06, 0x01, 0x04, 0x01};           // 1.3.6.1.4.1
const BYTE kOidTail[8] = {0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01}; // 1.2.2.44.1.1.2.1
const BYTE kStatusCommand[5] = {'s', 't', 0x01, 0x00, 0x01};
} // namespace

CZxApiEx2::CZxApiEx2(int kind, const wchar_t* name, DWORD channel)
    : CZxApiEx(kind, name, channel), m_lastErrorStatus(0), m_printServerType(-1)
{
}

CZxApiEx2::~CZxApiEx2() = default;

bool CZxApiEx2::SetEnterpriseNumber(unsigned number)
{
    // Within these bounds the number takes exactly two base-128 bytes, the first not an empty
    // group: 0x80 gives 1 and 0, 0x3FFF gives 127 and 127. MakeSnmpPacket has fixed lengths that
    // count on two.
    if (number < 0x80 || number > 0x3FFF)
        return false;
    g_enterpriseNumber = number;
    return true;
}

unsigned CZxApiEx2::GetEnterpriseNumber() { return g_enterpriseNumber; }

// Lengths are written front to back as constants plus n, since the only variable part is the
// command at the end of the object identifier. The identifier holds 5 + 2 + 8 fixed bytes, hence
// 0x0F + n. For n = 5 the outer length is 50 and the packet 52 bytes; for n = 82 the outer length
// is 127, the last that fits one byte. Adding or removing a fixed byte means changing each length
// that encloses it and SnmpPacketOverhead.
int CZxApiEx2::MakeSnmpPacket(const unsigned char* command, int n, unsigned char* buffer, int bufferSize)
{
    CTraceLog trace(L"CZxApiEx2::MakeSnmpPacket");
    // Every length of the layout is one byte below 0x80 only up to 82
    // command bytes; a longer command would give a malformed packet.
    if (!command || n <= 0 || n > MaxSnmpCommand || !buffer || bufferSize < n + SnmpPacketOverhead)
        return -1;
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    // Read once, so both identifier bytes come from the same number if another thread sets a new
    // one meanwhile. 4321 becomes 0xA1 0x61: 33 with the continuation bit, then 97.
    const unsigned enterprise = g_enterpriseNumber;
    unsigned char* p = buffer;
    *p++ = 0x30;
    *p++ = static_cast<BYTE>(0x2D + n);
    *p++ = 0x02; *p++ = 0x01; *p++ = 0x00;           // version 0 (SNMPv1)
    *p++ = 0x04; *p++ = sizeof(kCommunity);
    std::memcpy(p, kCommunity, sizeof(kCommunity));
    p += sizeof(kCommunity);
    *p++ = 0xA0;                                     // GetRequest-PDU
    *p++ = static_cast<BYTE>(0x20 + n);
    *p++ = 0x02; *p++ = 0x01; *p++ = 0x01;           // request-id 1
    *p++ = 0x02; *p++ = 0x01; *p++ = 0x00;           // error status
    *p++ = 0x02; *p++ = 0x01; *p++ = 0x00;           // error index
    *p++ = 0x30; *p++ = static_cast<BYTE>(0x15 + n); // varbind list
    *p++ = 0x30; *p++ = static_cast<BYTE>(0x13 + n); // varbind
    *p++ = 0x06; *p++ = static_cast<BYTE>(0x0F + n); // object identifier
    std::memcpy(p, kOidHead, sizeof(kOidHead));
    p += sizeof(kOidHead);
    *p++ = static_cast<BYTE>(0x80 | (enterprise >> 7));
    *p++ = static_cast<BYTE>(enterprise & 0x7F);
    std::memcpy(p, kOidTail, sizeof(kOidTail));
    p += sizeof(kOidTail);
    std::memcpy(p, command, static_cast<size_t>(n));
    p += n;
    *p++ = 0x05; *p++ = 0x00;                        // NULL value
    const int length = static_cast<int>(p - buffer);
    trace.Printf(L"packet length = %d\n", length);
    trace.DumpBytes(buffer, length, 0, L"Binary_Data:");
    return length;
}

int CZxApiEx2::GetPrinterReply(unsigned char** reply)
{
    CTraceLog trace(L"CZxApiEx2::GetPrinterReply");
    if (!reply)
        return ErrorNoMemory;
    *reply = nullptr;
    // On other channels the reply is not wrapped and is returned as it came.
    if (GetSelectedChannel() != PrintServerChannel)
        return CZxApiEx::GetPrinterReply(reply);

    unsigned char* received = nullptr;
    const int size = ReceiveReply(&received, SnmpReplyTimeoutMs, L"ZXReceive(1st) : iResult = %d, iSize = %d\n",
                                  L"ZXReceive(2nd) : iResult = %d, iSize = %d\n");
    if (size <= 0)
        return size;
    trace.Printf(L"< REAL DATA >\n");
    trace.DumpBytes(received, size, 0, L"Binary_Data:");
    SnmpReplyPacket packet(received, size);
    delete[] received;

    // A reply that cannot be used as a packet counts as no reply (0), not as an error, and leaves
    // m_lastErrorStatus as it was.
    if (packet.GetResult() != 0) {
        trace.Printf(L"Packet result error\n");
        return 0;
    }
    // Stored before the check, so GetLastSnmpErrorStatus can tell a refusal from silence, though
    // both return 0 here.
    m_lastErrorStatus = packet.GetErrorStatus();
    if (packet.GetErrorStatus() != 0 || packet.GetErrorIndex() != 0) {
        trace.Printf(L"Packet error : error status = %d, error index = %d\n", packet.GetErrorStatus(),
                     packet.GetErrorIndex());
        return 0;
    }
    const int count = packet.GetVarBindCount();
    trace.Printf(L"iObjectIDNum : %d\n", count);
    // The request carries one variable binding, so a reply with another number is not taken as its
    // answer.
    if (count != 1)
        return 0;
    BerNode* varBind = packet.GetVarBind(0);
    BerNode* name = SnmpReplyPacket::GetVarBindName(varBind);
    // The name is only traced; it is not compared with the identifier that was sent.
    if (name) {
        trace.Printf(L"< OBJECT ID >\n");
        trace.DumpBytes(name->GetContent(), name->GetContentLength(), 0, L"Binary_Data:");
    }
    BerNode* value = SnmpReplyPacket::GetVarBindValue(varBind);
    if (!value)
        return 0;
    const int valueLength = value->GetContentLength();
    trace.Printf(L"< VALUE >\n");
    trace.Printf(L"iObjectValueLen = %d\n", valueLength);
    trace.DumpBytes(value->GetContent(), valueLength, 0, L"Binary_Data:");
    if (valueLength <= 1)
        return 0;
    // The first content byte is not part of the printer's reply.
    unsigned char* out = new (std::nothrow) unsigned char[static_cast<size_t>(valueLength)]();
    if (!out)
        return ErrorNoMemory;
    // A value of 10 bytes gives a reply of 9, copied from index 1; the tenth byte of the zeroed
    // buffer stays 0 as a terminator.
    std::memcpy(out, value->GetContent() + 1, static_cast<size_t>(valueLength - 1));
    *reply = out;
    return valueLength - 1;
}

int CZxApiEx2::GetDolkReplacementReset()
{
    CTraceLog trace(L"CZxApiEx2::GetDolkReplacementReset");
    return -1;
}

int CZxApiEx2::GetPrinterStatus(unsigned char** reply)
{
    CTraceLog trace(L"CZxApiEx2::GetPrinterStatus");
    unsigned char packet[256];
    const int length = MakeSnmpPacket(kStatusCommand, sizeof(kStatusCommand), packet, sizeof(packet));
    return CommonZXSend(packet, length, reply);
}

int CZxApiEx2::CheckPrintServer()
{
    CTraceLog trace(L"CZxApiEx2::CheckPrintServer");
    if (GetSelectedChannel() != PrintServerChannel)
        return -1;
    CWideString id = ZXGetDeviceID(m_kind, m_name);
    CWideString field;
    // The field counts only when a semicolon ends it: "MFG:X;CMD:D4,PJL;" gives "D4,PJL", while a
    // CMD field that runs to the end of the identifier stays empty and ends in -1.
    const int start = id.FindText(L"CMD:");
    if (start >= 0) {
        const int end = id.FindTextFrom(L";", start + 4);
        if (end >= 0)
            field = id.SubString(start + 4, end - (start + 4));
    }
    // Leaving here sends nothing to the printer and keeps the type found earlier.
    if (field.IsEmpty() || field.FindText(L"D4") < 0)
        return -1;
    unsigned char* reply = nullptr;
    const int result = GetPrinterStatus(&reply);
    delete[] reply;
    // Only a reply with content proves the server; a failed send, a receive error and silence all
    // give 0.
    const int type = result > 0 ? 1 : 0;
    {
        // Held for the store alone, not across the probe, so a window reading the selection does
        // not wait for the printer.
        CSrwHold hold(m_memberLock, CSrwHold::Alone);
        m_printServerType.store(type);
    }
    trace.Printf(L"result : Print Server Type = %d\n", type);
    return type;
}

bool CZxApiEx2::IsSnmpPrintServer() const
{
    CSrwHold hold(m_memberLock, CSrwHold::Shared);
    // SelectedChannelLocked is used because GetSelectedChannel would take the same lock again, and
    // an SRW lock must not be acquired recursively.
    return SelectedChannelLocked() == PrintServerChannel && m_printServerType.load() == 1;
}
