// An entry of section "DOLK" of the cartridge information file: the two
// identification codes of a cartridge type and its name.
#pragma once

#include "WideString.h"

#include <cstdint>

struct DolkInfoEntry {
    uint16_t IC1 = 0;
    uint16_t IC2 = 0;
    CWideString name;

    void Clear();
};
