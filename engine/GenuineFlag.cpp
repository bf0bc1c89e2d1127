/*
 * Turns a two-call cartridge check into a one-character flag, where a failed or missing check
 * counts as not evaluated.
 */
#include "GenuineFlag.h"

#include "ExportResult.h"

#include <new>
#include <vector>

char EvaluateGenuineFlag(const wchar_t* printer, GenuineCheckFunction check)
{
    if (!check)
        return kGenuineNotEvaluated;
    int out[2] = {0, 0};
    DWORD size = 0;
    int result = check(printer, out, nullptr, &size);
    std::vector<BYTE> record;
    if (result == PR_ERR_RECORD_SMALL) {
        if (size == 0)
            return kGenuineNotEvaluated;
        try {
            record.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return kGenuineNotEvaluated;
        }
        result = check(printer, out, record.data(), &size);
    }
    // This also catches a second -62, so a record that grew between the calls is not retried.
    if (result != 0)
        return kGenuineNotEvaluated;
    return out[0] != 0 ? kGenuineFailed : kGenuinePassed;
}
