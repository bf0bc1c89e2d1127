// A package picture as it sits in the bitmap library (a device-independent
// bitmap without its file header), checked against the resource's size
// before anything reads its colour table or its pixels.
#pragma once

#include <windows.h>

#include <vector>

struct PackagePicture {
    const BITMAPINFO* info = nullptr; // the header (a core header for 12-byte headers)
    const BYTE* colours = nullptr;    // the colour table (entries of entrySize bytes)
    const void* bits = nullptr;       // the pixels
    LONG width = 0;
    LONG height = 0;                  // as in the header (negative: top-down)
    WORD bitCount = 0;
    DWORD colourCount = 0;            // entries of the colour table that are used
    DWORD entrySize = 0;              // 4, or 3 for a core header
};

// True when the bytes hold an uncompressed (or bit-field) picture whose
// header, colour table and pixels all lie within `size`. The colour count
// is the header's, at most 256 and at most what the data holds; 16- and
// 32-bit pictures have none (bit-field masks count as three entries).
bool ReadPackagePicture(const void* data, DWORD size, PackagePicture* picture);

// A plain information header with the picture's size, bit count and
// compression, the checked colour count in biClrUsed and the colour table
// (or the bit-field masks) after it, for the drawing calls: they read
// nothing of the resource's own header. Empty when the picture is unset.
std::vector<BYTE> MakePictureHeader(const PackagePicture& picture);

// The picture resource of the module (RT_BITMAP), checked; false when it is
// missing or unusable.
bool LoadPackagePicture(HINSTANCE module, WORD bitmapId, PackagePicture* picture);
