/*
 * Decodes one received SNMP message in the constructor and keeps the result for the getters. The
 * constructor copies the bytes and Decode checks the whole shape with a temporary BerNode tree
 * before it sets a field, so a refused message leaves the fields at zero. The varbind list is then
 * taken out of that tree and owned by the packet. Callers test GetResult before they trust the
 * other values.
 */
#include "SnmpReplyPacket.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
bool IsOneByteInteger(const BerNode* node)
{
    // A wider INTEGER is refused, because Decode reads just the first content byte.
    return node && node->GetTag() == 0x02 && node->GetContentLength() == 1;
}
} // namespace

SnmpReplyPacket::SnmpReplyPacket(const BYTE* bytes, int length)
    : m_version(0), m_pduTag(0), m_requestId(0), m_errorStatus(0), m_errorIndex(0), m_result(-1),
      m_varBinds(nullptr), m_raw(nullptr), m_rawLength(0)
{
    // m_result is still -1 here, so empty input and a failed allocation both read as a failed
    // decode.
    if (!bytes || length <= 0)
        return;
    m_raw = new (std::nothrow) BYTE[static_cast<size_t>(length)];
    if (!m_raw)
        return;
    std::memcpy(m_raw, bytes, static_cast<size_t>(length));
    m_rawLength = length;
    m_result = Decode();
}

SnmpReplyPacket::~SnmpReplyPacket()
{
    delete m_varBinds;
    delete[] m_raw;
}

int SnmpReplyPacket::Decode()
{
    BerNode root;
    if (!root.SetRaw(m_raw, m_rawLength) || root.Parse() <= 0 || root.GetTag() != 0x30)
        return -1;

    // Message: version, community, PDU.
    if (root.GetChildCount() != 3)
        return -1;
    BerNode* version = root.GetChild(0);
    BerNode* community = root.GetChild(1);
    BerNode* pdu = root.GetChild(2);
    if (!IsOneByteInteger(version) || community->GetTag() != 0x04 || (pdu->GetTag() & 0xA0) != 0xA0)
        return -1;

    // PDU: request-id, error status, error index and the varbind list.
    const int pduChildren = pdu->GetChildCount();
    // Three children mean a PDU without a varbind list; it is accepted and counts zero varbinds.
    if (pduChildren != 3 && pduChildren != 4)
        return -1;
    BerNode* requestId = pdu->GetChild(0);
    BerNode* errorStatus = pdu->GetChild(1);
    BerNode* errorIndex = pdu->GetChild(2);
    if (!IsOneByteInteger(requestId) || !IsOneByteInteger(errorStatus) || !IsOneByteInteger(errorIndex))
        return -1;
    if (pduChildren == 4 && pdu->GetChild(3)->GetTag() != 0x30)
        return -1;

    m_version = version->GetContent()[0];
    // The community is ANSI text of the given length (it may hold zeros:
    // the text ends at the first one).
    std::vector<char> text(static_cast<size_t>(community->GetContentLength()) + 1, '\0');
    if (community->GetContentLength() > 0)
        std::memcpy(text.data(), community->GetContent(), static_cast<size_t>(community->GetContentLength()));
    m_community = text.data();
    m_pduTag = pdu->GetTag();
    m_requestId = requestId->GetContent()[0];
    m_errorStatus = errorStatus->GetContent()[0];
    m_errorIndex = errorIndex->GetContent()[0];
    // Detached because root destroys its tree on return; the destructor deletes the list.
    if (pduChildren == 4)
        m_varBinds = pdu->DetachChild(3);
    return 0;
}

BerNode* SnmpReplyPacket::GetVarBindName(const BerNode* varBind)
{
    if (!varBind)
        return nullptr;
    BerNode* first = varBind->GetChild(0);
    return first && first->GetTag() == 0x06 ? first : nullptr;
}

BerNode* SnmpReplyPacket::GetVarBindValue(const BerNode* varBind)
{
    // A varbind with a single child yields that child here, even when it is the name.
    return varBind ? varBind->GetLastChild() : nullptr;
}
