// The evaluation of the printer's logo result: per cartridge slot, whether
// the cartridge failed the genuineness test.
#pragma once

#include <cstdint>

class DolkWrDlg {
public:
    // Clears `sizeBytes` bytes of flags (at most the 8 entries); then flag i
    // := bit i of (rcMask AND the logo fold of logoResult), i = 0..7, for
    // the entries that lie within the size.
    static void CheckLOGOflagErr(uint32_t logoResult, uint32_t rcMask, int32_t* flags, int sizeBytes);
};
