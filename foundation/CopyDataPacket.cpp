/*
 * Load copies a packet into heap memory of its own and takes over the header fields, and the
 * getters then answer from that copy. Load checks only the total size; table entries, item data
 * and trailer are checked through EntryAt and Contains when a getter asks for them.
 * BuildCopyDataPacket goes the other way and lays out the same format from a list of items.
 */
#include "CopyDataPacket.h"

CCopyDataPacket::CCopyDataPacket()
    : m_totalSize(0), m_tableOffset(0), m_tableSize(0), m_reserved(0), m_entryCount(0), m_trailerSize(0),
      m_copy(nullptr)
{
}

CCopyDataPacket::~CCopyDataPacket()
{
    if (m_copy)
        HeapFree(GetProcessHeap(), 0, m_copy);
}

int CCopyDataPacket::Load(const void* packet, DWORD receivedSize)
{
    if (m_copy)
        HeapFree(GetProcessHeap(), 0, m_copy);
    // Emptied before the checks, so after a failed Load the entry count is 0 and item queries
    // return -1.
    m_copy = nullptr;
    m_totalSize = m_tableOffset = m_tableSize = m_reserved = m_entryCount = m_trailerSize = 0;

    if (!packet || receivedSize < sizeof(CopyDataHeader))
        return 0;
    CopyDataHeader header;
    CopyMemory(&header, packet, sizeof(header));
    if (header.totalSize < sizeof(CopyDataHeader) || header.totalSize > receivedSize)
        return 0;
    m_copy = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, header.totalSize));
    if (!m_copy)
        return 0;
    CopyMemory(m_copy, packet, header.totalSize);
    m_totalSize = header.totalSize;
    m_tableOffset = header.tableOffset;
    m_tableSize = header.tableSize;
    m_reserved = header.reserved;
    m_entryCount = header.entryCount;
    m_trailerSize = header.trailerSize;
    return 1;
}

bool CCopyDataPacket::Contains(uint64_t offset, uint64_t size) const
{
    // Subtracting after the first test avoids a sum that could wrap: in 100 bytes, offset 90 with
    // size 20 fails because 20 exceeds 10.
    return m_copy && offset <= m_totalSize && size <= m_totalSize - offset;
}

const CopyDataEntry* CCopyDataPacket::EntryAt(DWORD index) const
{
    // 64-bit, since a large index times 16 would overflow 32 bits. With a table of 40 bytes, index
    // 1 ends at 32 and passes, while index 2 ends at 48 and gives null.
    uint64_t position = static_cast<uint64_t>(index) * sizeof(CopyDataEntry);
    if (position + sizeof(CopyDataEntry) > m_tableSize)
        return nullptr;
    uint64_t offset = static_cast<uint64_t>(m_tableOffset) + position;
    if (!Contains(offset, sizeof(CopyDataEntry)))
        return nullptr;
    return reinterpret_cast<const CopyDataEntry*>(m_copy + offset);
}

int CCopyDataPacket::GetItemInfo(DWORD index, DWORD* size, DWORD* type) const
{
    if (index >= m_entryCount)
        return -1;
    const CopyDataEntry* entry = EntryAt(index);
    if (!entry)
        return 0;
    // Copied out because the table offset comes from the sender and need not be aligned.
    CopyDataEntry copy;
    CopyMemory(&copy, entry, sizeof(copy));
    if (size)
        *size = copy.dataSize;
    if (type)
        *type = copy.itemType;
    return 1;
}

int CCopyDataPacket::GetItemData(DWORD index, void* buffer, DWORD bufferSize) const
{
    if (index >= m_entryCount)
        return -1;
    const CopyDataEntry* entry = EntryAt(index);
    if (!entry)
        return 0;
    CopyDataEntry copy;
    CopyMemory(&copy, entry, sizeof(copy));
    // An item without data has offset 0 and so yields 0, not 1.
    if (copy.dataOffset == 0 || !Contains(copy.dataOffset, copy.dataSize))
        return 0;
    if (copy.dataSize > bufferSize || (copy.dataSize > 0 && !buffer))
        return 0;
    if (copy.dataSize > 0)
        CopyMemory(buffer, m_copy + copy.dataOffset, copy.dataSize);
    return 1;
}

int CCopyDataPacket::GetTrailer(void* buffer, DWORD bufferSize) const
{
    if (bufferSize < m_trailerSize)
        return 0;
    uint64_t offset = static_cast<uint64_t>(m_tableOffset) + m_tableSize;
    if (!Contains(offset, m_trailerSize))
        return 0;
    if (m_trailerSize > 0) {
        if (!buffer)
            return 0;
        CopyMemory(buffer, m_copy + offset, m_trailerSize);
    }
    return 1;
}

std::vector<BYTE> BuildCopyDataPacket(const std::vector<CopyDataItem>& items, const std::vector<BYTE>& trailer)
{
    const uint32_t tableOffset = sizeof(CopyDataHeader);
    const uint32_t tableSize = static_cast<uint32_t>(items.size() * sizeof(CopyDataEntry));
    std::vector<BYTE> packet(tableOffset + tableSize);
    packet.insert(packet.end(), trailer.begin(), trailer.end());
    for (size_t i = 0; i < items.size(); ++i) {
        const std::vector<BYTE>& data = items[i].data;
        // Data goes at the current end: with two items and a 4-byte trailer the first starts at 24
        // + 32 + 4 = 60, and its 10 bytes put the second at 70.
        const CopyDataEntry entry = {data.empty() ? 0 : static_cast<uint32_t>(packet.size()),
                                     static_cast<uint32_t>(data.size()), items[i].type, 0};
        // The pointer is fetched anew each round, as the insert below may move the buffer.
        CopyMemory(packet.data() + tableOffset + i * sizeof(entry), &entry, sizeof(entry));
        packet.insert(packet.end(), data.begin(), data.end());
    }
    const CopyDataHeader header = {static_cast<uint32_t>(packet.size()), tableOffset, tableSize, 0,
                                   static_cast<uint32_t>(items.size()), static_cast<uint32_t>(trailer.size())};
    CopyMemory(packet.data(), &header, sizeof(header));
    return packet;
}
