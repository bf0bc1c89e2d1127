/*
 * Turns the printer's packed logo result into one 0 or 1 per slot, limited to the slots in the
 * mask.
 */
#include "DolkWrDlg.h"

#include "GenuineProof.h"
#include "TraceLog.h"

#include <cstring>

void DolkWrDlg::CheckLOGOflagErr(uint32_t logoResult, uint32_t rcMask, int32_t* flags, int sizeBytes)
{
    CTraceLog trace(L"DolkWrDlg::CheckLOGOflagErr");
    if (!flags || sizeBytes <= 0)
        return;
    const int maxBytes = 8 * static_cast<int>(sizeof(int32_t));
    if (sizeBytes > maxBytes)
        sizeBytes = maxBytes;
    memset(flags, 0, static_cast<size_t>(sizeBytes));
    // Logo result 0x0300 folds to 0x04; with mask 0x06 that leaves 0x04, so only flags[2] is 1.
    const uint8_t d = static_cast<uint8_t>(rcMask & LogoFold(logoResult));
    trace.Printf(L"Logo check Result & RC flag = %#x\n", static_cast<unsigned>(d));
    // Whole entries only: a size of 10 clears 10 bytes but sets two flags.
    const int count = sizeBytes / static_cast<int>(sizeof(int32_t));
    for (int i = 0; i < count; ++i) {
        flags[i] = (d >> i) & 1;
        trace.Printf(L"*** Bit %d   ink : %s\n", i, flags[i] ? L"Error ***" : L"Ok    ***");
    }
}
