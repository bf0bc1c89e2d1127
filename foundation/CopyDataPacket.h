// Reader of the packed record block that arrives with WM_COPYDATA, and a
// writer of such blocks for the programs that send one.
//
// Packet (little-endian, offsets from the start of the packet): a 24-byte
// header {total size, table offset, table size, reserved, entry count,
// trailer size}; at the table offset one 16-byte entry per item {data
// offset (0: no data), data size, item type, reserved}; the trailer follows
// the table. The packet may come from any process on the desktop, so every
// size and offset is checked against the received size before it is used.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CopyDataHeader {
    uint32_t totalSize;
    uint32_t tableOffset;
    uint32_t tableSize;
    uint32_t reserved;
    uint32_t entryCount;
    uint32_t trailerSize;
};
static_assert(sizeof(CopyDataHeader) == 24, "packet header is 24 bytes");
static_assert(offsetof(CopyDataHeader, entryCount) == 16, "entry count at 16");
static_assert(offsetof(CopyDataHeader, trailerSize) == 20, "trailer size at 20");

struct CopyDataEntry {
    uint32_t dataOffset;
    uint32_t dataSize;
    uint32_t itemType;
    uint32_t reserved;
};
static_assert(sizeof(CopyDataEntry) == 16, "table entry is 16 bytes");

class CCopyDataPacket {
public:
    CCopyDataPacket();
    ~CCopyDataPacket();
    CCopyDataPacket(const CCopyDataPacket&) = delete;
    CCopyDataPacket& operator=(const CCopyDataPacket&) = delete;

    // Copies a received packet of `receivedSize` bytes (COPYDATASTRUCT's
    // cbData). 0 when the data is null, shorter than a header, its total size
    // is 0, smaller than a header or larger than what was received, or memory
    // is short.
    int Load(const void* packet, DWORD receivedSize);

    // -1 when the index is not below the entry count; 0 when the entry does
    // not lie inside the table and the packet; else 1 with its size and type.
    int GetItemInfo(DWORD index, DWORD* size, DWORD* type) const;
    // -1 when the index is not below the entry count; 0 when the entry lies
    // outside the table, its data offset is 0, its data reaches beyond the
    // packet, or it is larger than the output buffer (bufferSize bytes).
    // Else copies the item's data and returns 1.
    int GetItemData(DWORD index, void* buffer, DWORD bufferSize) const;
    // 0 when the buffer is smaller than the trailer or the trailer does not
    // lie inside the packet; else copies the trailer and returns 1.
    int GetTrailer(void* buffer, DWORD bufferSize) const;

    DWORD GetEntryCount() const { return m_entryCount; }
    DWORD GetTrailerSize() const { return m_trailerSize; }

private:
    const CopyDataEntry* EntryAt(DWORD index) const;
    bool Contains(uint64_t offset, uint64_t size) const;

    DWORD m_totalSize;
    DWORD m_tableOffset;
    DWORD m_tableSize;
    DWORD m_reserved;
    DWORD m_entryCount;
    DWORD m_trailerSize;
    BYTE* m_copy;
};

// One item of a block to write: its type and data (bytes, or wide text
// without its terminator, as job ids and options are sent).
struct CopyDataItem {
    CopyDataItem(uint32_t itemType, std::vector<BYTE> bytes) : type(itemType), data(std::move(bytes)) {}
    CopyDataItem(uint32_t itemType, const std::wstring& text)
        : type(itemType), data(reinterpret_cast<const BYTE*>(text.data()),
                               reinterpret_cast<const BYTE*>(text.data() + text.size()))
    {
    }
    uint32_t type;
    std::vector<BYTE> data;
};

// A well-formed block: header, table, trailer, then the items' data in
// their order; an item without data has data offset 0.
std::vector<BYTE> BuildCopyDataPacket(const std::vector<CopyDataItem>& items, const std::vector<BYTE>& trailer = {});
