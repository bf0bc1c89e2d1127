// A command link that also reaches printers behind network print servers
// which take printer commands only inside SNMPv1 GetRequest packets (on
// channel 0x4): the print server is detected from the device identifier and
// a probe, commands are wrapped as the tail of the object identifier, and
// the reply is taken out of the GetResponse.
#pragma once

#include "ZxApiEx.h"

#include <atomic>

class CZxApiEx2 : public CZxApiEx {
public:
    enum : int {
        PrintServerChannel = 0x4,
        SnmpPacketOverhead = 47,
        // Longest command whose packet keeps every length in one BER byte.
        MaxSnmpCommand = 82,
        SnmpReplyTimeoutMs = 2000,
    };

    CZxApiEx2(int kind, const wchar_t* name, DWORD channel = 0);
    ~CZxApiEx2() override;

    int GetPrinterReply(unsigned char** reply) override;
    int GetDolkReplacementReset() override;

    // Builds the GetRequest for a command of n bytes into buffer: its
    // length (n + 47), or -1 when the command is empty or longer than 82
    // bytes, or the buffer is too small.
    static int MakeSnmpPacket(const unsigned char* command, int n, unsigned char* buffer, int bufferSize);
    // The maker's private enterprise number used in the object identifier
    // (128 to 16383, two base-128 bytes). False for a number out of range.
    static bool SetEnterpriseNumber(unsigned number);
    static unsigned GetEnterpriseNumber();

    // The print-server probe: the wrapped status command sent, its reply
    // discarded; the send result.
    int GetPrinterStatus(unsigned char** reply);
    // Print-server type after detection (1 SNMP print server, 0 none), or
    // -1 when it cannot be told (not channel 0x4, no "D4" command field).
    int CheckPrintServer();
    int GetPrintServerType() const { return m_printServerType.load(); }
    // Commands go wrapped in SNMP: the selected channel is the print
    // server's (0x4) and the server takes wrapped commands. Both are read
    // together under the channel's lock, as the worker writes them.
    bool IsSnmpPrintServer() const;
    BYTE GetLastSnmpErrorStatus() const { return m_lastErrorStatus; }

protected:
    BYTE m_lastErrorStatus;
    // Found by the worker, read by the owner's window.
    std::atomic<int> m_printServerType;
};
