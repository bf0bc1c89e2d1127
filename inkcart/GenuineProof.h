// The proving values of the cartridge genuineness test: the logo texts a
// genuine cartridge's chip carries and the folds that turn the printer's
// genuineness words into per-slot (per-tank) failure bits.
#pragma once

#include "WideString.h"

#include <cstdint>

// The two logo texts of genuine chips, compared whole and case-sensitively.
extern const wchar_t kGenuineLogoText[];     // five characters
extern const wchar_t kGenuineLogoTextLong[]; // ten characters

// True when the chip's logo text (length characters, which may include
// NULs) is one of the two texts exactly.
bool IsGenuineLogoText(const wchar_t* text, int length);
bool IsGenuineLogoText(const CWideString& text);

// The printer's logo result holds one 4-bit field per cartridge slot (slot i
// in bits 4i..4i+3); a field other than 0 means the slot's cartridge could
// not be proved genuine. Bit i of the result is set for such a slot.
uint8_t LogoFold(uint32_t logoResult);

// Width of the maintenance fold in bits (tanks).
const int kMaintenanceFoldWidth = 3;
// The low 16 bits of the maintenance genuine result hold one 4-bit field per
// maintenance tank (tank j in bits 4j..4j+3, j = 0..2); bit j of the result
// is set when tank j's field is not 0.
uint32_t MaintenanceFold(uint32_t mainteGenuineResult);
