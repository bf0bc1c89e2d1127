/*
 * Parses a packed bitmap from a module's resources and rebuilds a normalised header for drawing
 * it. LoadPackagePicture locates the resource bytes, ReadPackagePicture checks them and fills a
 * PackagePicture, and MakePictureHeader later builds its own copy of header and colours from that
 * structure. The structure owns nothing: its pointers lead into the resource, so the module must
 * stay loaded while the picture is in use.
 */
#include "PackagePicture.h"

#include <cstdint>
#include <cstring>

namespace {

const uint32_t kCoreHeaderSize = 12;
const uint32_t kInfoHeaderSize = 40;
const LONG kMaxSide = 0x7FFF;

} // namespace

bool ReadPackagePicture(const void* data, DWORD size, PackagePicture* picture)
{
    if (!data || !picture || size < sizeof(uint32_t))
        return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    uint32_t headerSize = 0;
    // Copying avoids an unaligned read, since the bytes may start at any address.
    memcpy(&headerSize, bytes, sizeof headerSize);
    if (headerSize > size)
        return false;

    // The result is built locally, so a failed check leaves the caller's picture unchanged.
    PackagePicture result;
    uint64_t colours = 0;
    uint32_t compression = BI_RGB;
    if (headerSize == kCoreHeaderSize) {
        BITMAPCOREHEADER core;
        memcpy(&core, bytes, sizeof core);
        if (core.bcPlanes != 1)
            return false;
        result.width = core.bcWidth;
        result.height = core.bcHeight;
        result.bitCount = core.bcBitCount;
        // Core headers store three-byte colour entries, and their table has no count of its own: 4
        // bits per pixel means 16 entries.
        result.entrySize = 3;
        if (result.bitCount <= 8)
            colours = 1u << result.bitCount;
    } else if (headerSize >= kInfoHeaderSize) {
        BITMAPINFOHEADER header;
        memcpy(&header, bytes, sizeof header);
        if (header.biPlanes != 1)
            return false;
        result.width = header.biWidth;
        result.height = header.biHeight;
        result.bitCount = header.biBitCount;
        result.entrySize = 4;
        compression = header.biCompression;
        if (result.bitCount <= 8)
            colours = header.biClrUsed ? header.biClrUsed : (1u << result.bitCount);
        else if (result.bitCount == 24)
            colours = header.biClrUsed;
        // 16- and 32-bit pictures: no colour table; bit-field masks follow
        // a plain information header; longer headers hold them.
        if (compression == BI_BITFIELDS && headerSize == kInfoHeaderSize)
            colours = 3;
    } else {
        return false;
    }
    switch (result.bitCount) {
    case 1: case 4: case 8: case 24:
        if (compression != BI_RGB)
            return false;
        break;
    case 16: case 32:
        if (compression != BI_RGB && compression != BI_BITFIELDS)
            return false;
        break;
    default:
        return false;
    }
    const LONG rows = result.height < 0 ? -result.height : result.height;
    if (result.width <= 0 || result.width > kMaxSide || rows == 0 || rows > kMaxSide)
        return false;

    if (colours > 256)
        colours = 256;
    // The cap keeps the table inside the data. When it takes effect, fewer than four bytes remain,
    // less than one row of pixels, so the size check below then refuses the picture.
    const uint64_t room = (size - headerSize) / result.entrySize;
    if (colours > room)
        colours = room;
    const uint64_t bitsOffset = headerSize + colours * result.entrySize;
    // Rows are padded to 32 bits: a width of 10 at 24 bits is 240 bits, which rounds up to 8 units
    // of 4 bytes, or 32 bytes per row.
    const uint64_t stride = ((static_cast<uint64_t>(result.width) * result.bitCount + 31) / 32) * 4;
    if (bitsOffset + stride * rows > size)
        return false;

    result.info = reinterpret_cast<const BITMAPINFO*>(bytes);
    result.colours = bytes + headerSize;
    result.bits = bytes + bitsOffset;
    result.colourCount = static_cast<DWORD>(colours);
    // Longer headers keep the three masks at bytes 40 to 51, so they need at least 52 bytes. The
    // masks are exposed as colour entries, while the pixels still start after the whole header.
    if (compression == BI_BITFIELDS && headerSize > kInfoHeaderSize) {
        if (headerSize < kInfoHeaderSize + 3 * sizeof(uint32_t))
            return false;
        result.colours = bytes + kInfoHeaderSize;
        result.colourCount = 3;
    }
    *picture = result;
    return true;
}

std::vector<BYTE> MakePictureHeader(const PackagePicture& picture)
{
    std::vector<BYTE> out;
    if (!picture.info)
        return out;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = picture.height;
    header.biPlanes = 1;
    header.biBitCount = picture.bitCount;
    header.biCompression = BI_RGB;
    // A core header has no compression field, so the source header is consulted only for four-byte
    // entries.
    if (picture.entrySize == 4)
        header.biCompression = picture.info->bmiHeader.biCompression;
    const bool masks = header.biCompression == BI_BITFIELDS;
    // Masks take up three entries in the output but are not colours, so the count stays 0. The
    // buffer is then 40 + 3 * 4 = 52 bytes; a full 8-bit palette makes it 40 + 256 * 4 = 1064.
    header.biClrUsed = masks ? 0 : picture.colourCount;
    out.resize(sizeof header + picture.colourCount * sizeof(RGBQUAD));
    memcpy(out.data(), &header, sizeof header);
    BYTE* table = out.data() + sizeof header;
    for (DWORD i = 0; i < picture.colourCount; ++i) {
        const BYTE* entry = picture.colours + i * picture.entrySize;
        RGBQUAD quad = {entry[0], entry[1], entry[2], 0};
        // A mask needs all four bytes, while a colour gets its fourth byte zeroed. Core entries
        // also grow from three bytes to four here.
        if (masks)
            memcpy(&quad, entry, sizeof quad);
        memcpy(table + i * sizeof quad, &quad, sizeof quad);
    }
    return out;
}

bool LoadPackagePicture(HINSTANCE module, WORD bitmapId, PackagePicture* picture)
{
    if (!module || !bitmapId || !picture)
        return false;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(bitmapId), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return false;
    // The locked pointer needs no release and is valid while the module is loaded; a null one is
    // refused by ReadPackagePicture.
    const void* data = LockResource(loaded);
    return ReadPackagePicture(data, SizeofResource(module, found), picture);
}
