// An entry of section "DOLK2" of the cartridge information file.
#pragma once

#include "WideString.h"

#include <cstdint>

struct Dolk2InfoEntry {
    uint16_t m1 = 0;
    uint16_t m2 = 0;
    uint16_t m4 = 0;
    int32_t index = 0;
    CWideString stringId; // the key of a "DOLK" entry

    void Clear();
};
