// One cartridge's chip information, parsed from an "@BDC PS" reply. The
// engine keeps one per cartridge slot (arrays of 8).
#pragma once

#include "WideString.h"

#include <cstdint>

struct InkInfoRecord {
    uint8_t formatVersion;
    uint16_t spare;       // never filled
    uint8_t PDY;          // date fields: year and month
    uint8_t PDM;
    uint16_t IC1;         // the two identification codes of the cartridge type
    uint16_t IC2;
    uint8_t IK1;
    uint8_t IK2;
    uint8_t reserved[2];  // never filled
    CWideString LOG;      // the logo text

    InkInfoRecord();
    // The values that mean "nothing parsed" (0xFF in every byte, LOG empty).
    void Reset();
};

const int kInkInfoSlots = 8;
