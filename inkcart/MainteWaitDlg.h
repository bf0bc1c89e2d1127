// The evaluation of the printer's maintenance-tank genuineness word.
#pragma once

#include <cstdint>

class CMainteWaitDlg {
public:
    // Clears `sizeBytes` bytes of flags; d := the maintenance fold of the
    // result AND mask (three bits at most). jovmon writes flag 0 and 1 from
    // bits 0 and 1 of d, jovmon_alt (one tank) flag 0 only; a flag is
    // written only when it lies within the size.
    static void CheckMainteGenuineErr(uint32_t mainteGenuineResult, uint32_t mask, int32_t* flags, int sizeBytes);
};
