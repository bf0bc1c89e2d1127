#include "GenuineProof.h"

#include <cwchar>
#include <initializer_list>

const wchar_t kGenuineLogoText[] = L"KAVRI";
const wchar_t kGenuineLogoTextLong[] = L"KAVRI-JOV3";

bool IsGenuineLogoText(const wchar_t* text, int length)
{
    if (!text || length <= 0)
        return false;
    // The whole text with its length: a chip's text may hold a NUL, and
    // what stands before it must not pass for the whole.
    const size_t count = static_cast<size_t>(length);
    for (const wchar_t* genuine : {kGenuineLogoText, kGenuineLogoTextLong}) {
        if (wcslen(genuine) == count && wmemcmp(text, genuine, count) == 0)
            return true;
    }
    return false;
}

bool IsGenuineLogoText(const CWideString& text)
{
    return IsGenuineLogoText(text.GetText(), text.GetLength());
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
