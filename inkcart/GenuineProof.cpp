#include "GenuineProof.h"

#include <cwchar>

const wchar_t kGenuineLogoText[] = L"KAVRI";
const wchar_t kGenuineLogoTextLong[] = L"KAVRI-JOV3";

bool IsGenuineLogoText(const wchar_t* text)
{
    if (!text)
        return false;
    return wcscmp(text, kGenuineLogoText) == 0 || wcscmp(text, kGenuineLogoTextLong) == 0;
}

uint8_t LogoFold(uint32_t logoResult)
{
    uint8_t bits = 0;
    for (int slot = 0; slot < 8; ++slot) {
        if ((logoResult >> (4 * slot)) & 0xF)
            bits = static_cast<uint8_t>(bits | (1u << slot));
    }
    return bits;
}

uint32_t MaintenanceFold(uint32_t mainteGenuineResult)
{
    const uint32_t low = mainteGenuineResult & 0xFFFF;
    uint32_t bits = 0;
    for (int tank = 0; tank < kMaintenanceFoldWidth; ++tank) {
        if ((low >> (4 * tank)) & 0xF)
            bits |= 1u << tank;
    }
    return bits;
}
