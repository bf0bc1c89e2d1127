// One SNMPv1 message received from a print server, decoded: version,
// community, PDU tag, request-id, error status and index, and the varbind
// list. The bytes come from the network: any shape other than the expected
// one is refused (decode result -1).
#pragma once

#include "BerNode.h"
#include "WideString.h"

class SnmpReplyPacket {
public:
    SnmpReplyPacket(const BYTE* bytes, int length);
    ~SnmpReplyPacket();
    SnmpReplyPacket(const SnmpReplyPacket&) = delete;
    SnmpReplyPacket& operator=(const SnmpReplyPacket&) = delete;

    int GetResult() const { return m_result; } // 0 decoded, -1 failed
    BYTE GetVersion() const { return m_version; }
    const CWideString& GetCommunity() const { return m_community; }
    BYTE GetPduTag() const { return m_pduTag; }
    BYTE GetRequestId() const { return m_requestId; }
    BYTE GetErrorStatus() const { return m_errorStatus; }
    BYTE GetErrorIndex() const { return m_errorIndex; }

    // Number of varbinds (0 without a varbind list).
    int GetVarBindCount() const { return m_varBinds ? m_varBinds->GetChildCount() : 0; }
    BerNode* GetVarBind(int index) const { return m_varBinds ? m_varBinds->GetChild(index) : nullptr; }
    // The varbind's first child when it is an OBJECT IDENTIFIER, else none.
    static BerNode* GetVarBindName(const BerNode* varBind);
    // The varbind's last child, or none.
    static BerNode* GetVarBindValue(const BerNode* varBind);

private:
    int Decode();

    BYTE m_version;
    CWideString m_community;
    BYTE m_pduTag;
    BYTE m_requestId;
    BYTE m_errorStatus;
    BYTE m_errorIndex;
    int m_result;
    BerNode* m_varBinds;
    BYTE* m_raw;
    int m_rawLength;
};
