/*
 * Splits the maintenance-tank result into one error flag per tank, after folding it and keeping
 * only the bits the mask selects.
 */
#include "MainteWaitDlg.h"

#include "GenuineProof.h"
#include "TraceLog.h"

#include <cstring>

namespace {
#if JOV_ALT_FAMILY
const int kMaintenanceTanks = 1;
#else
const int kMaintenanceTanks = 2;
#endif
} // namespace

void CMainteWaitDlg::CheckMainteGenuineErr(uint32_t mainteGenuineResult, uint32_t mask, int32_t* flags,
                                           int sizeBytes)
{
    CTraceLog trace(L"CMainteWaitDlg::CheckMainteGenuineErr");
    if (!flags || sizeBytes <= 0)
        return;
    memset(flags, 0, static_cast<size_t>(sizeBytes));
    // A fold of 3 with mask 1 leaves 1, so flag 0 reports an error and flag 1 stays 0.
    const uint32_t d = MaintenanceFold(mainteGenuineResult) & (mask & 0xFF) & ((1u << kMaintenanceFoldWidth) - 1);
    trace.Printf(L"Logo check Result & RC flag = %#x\n", static_cast<unsigned>(d));
    // Counts whole flags, so a size of 4 bytes admits flag 0 only.
    const int room = sizeBytes / static_cast<int>(sizeof(int32_t));
    for (int i = 0; i < kMaintenanceTanks && i < room; ++i) {
        flags[i] = (d >> i) & 1;
        trace.Printf(L"*** Bit %d   ink : %s\n", i, flags[i] ? L"Error ***" : L"Ok    ***");
    }
}
