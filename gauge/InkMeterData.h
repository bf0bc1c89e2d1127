// The record an owner passes (by address, in lParam) with the ink meter's
// WM_USER message. It crosses module boundaries, so every byte is fixed:
// 276 bytes in the 32-bit build, 280 in the 64-bit build, where the stored
// module handles take 8 bytes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

#pragma pack(push, 4)
struct InkMeterData {
    // Colour code 1..14 (single-colour kinds), band layout 2..8
    // (multi-colour kinds), or the background COLORREF (kind 26).
    INT32 code;
    // level[k - 1]: level of colour code k in percent (k = 1..14 are read).
    // Kinds 0, 5 and 9 store the warning-bitmap module at the front of this
    // array instead (see GetHeadModule).
    INT32 level[63];
    HMODULE bitmapModule;  // warning bitmaps of kinds 13 and 28
    INT32 slotIndex;       // colour code shown by kinds 13..18 and 28..33
    INT32 heightPercent;   // tank height in percent of the available height
    INT32 option;          // bottom-align, percent-label or bitmap-shown flag
    INT32 command;         // click command id (-1 none) or bitmap kind
};
#pragma pack(pop)

#ifdef _WIN64
static_assert(sizeof(InkMeterData) == 280, "64-bit meter record is 280 bytes");
static_assert(offsetof(InkMeterData, bitmapModule) == 256, "module at byte 256");
static_assert(offsetof(InkMeterData, slotIndex) == 264, "slot index at byte 264");
static_assert(offsetof(InkMeterData, command) == 276, "command at byte 276");
// Kinds 0, 5 and 9: the module handle lies at bytes 8-15.
const size_t kInkMeterHeadModuleOffset = 8;
#else
static_assert(sizeof(InkMeterData) == 276, "32-bit meter record is 276 bytes");
static_assert(offsetof(InkMeterData, bitmapModule) == 256, "module at byte 256");
static_assert(offsetof(InkMeterData, slotIndex) == 260, "slot index at byte 260");
static_assert(offsetof(InkMeterData, command) == 272, "command at byte 272");
// Kinds 0, 5 and 9: the module handle lies at bytes 4-7 (the level of colour 1).
const size_t kInkMeterHeadModuleOffset = 4;
#endif
static_assert(offsetof(InkMeterData, level) == 4, "levels from byte 4");
static_assert(offsetof(InkMeterData, heightPercent) == offsetof(InkMeterData, slotIndex) + 4, "fields follow");
static_assert(offsetof(InkMeterData, option) == offsetof(InkMeterData, slotIndex) + 8, "fields follow");

// D[k] of the record read as 32-bit integers: D[0] is the code, D[k] the
// level of colour k (k = 1..63).
inline INT32 InkMeterValue(const InkMeterData& data, int k)
{
    return k == 0 ? data.code : data.level[k - 1];
}

// The module handle that kinds 0, 5 and 9 carry at the front of the levels.
inline HMODULE GetHeadModule(const InkMeterData& data)
{
    HMODULE module;
    std::memcpy(&module, reinterpret_cast<const char*>(&data) + kInkMeterHeadModuleOffset, sizeof module);
    return module;
}

inline void SetHeadModule(InkMeterData& data, HMODULE module)
{
    std::memcpy(reinterpret_cast<char*>(&data) + kInkMeterHeadModuleOffset, &module, sizeof module);
}
