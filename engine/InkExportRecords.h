// Records of the ink and JovSpec exports, as they cross the export
// boundary (little-endian). The headers that carry pointers have the
// 32-bit layout the hosts know in the 32-bit build and the same fields
// with 8-byte pointers in the 64-bit build; the size checks use sizeof.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct JovSpecInfo {
    DWORD timeOut;            // always 20
    WCHAR driverVersion[16];  // profile QDJVER
    WCHAR driverName[260];    // profile DRVNAME
    uint8_t hasChipInfo;      // 1 when [DOLK] IInum is not 0
    uint8_t chipInfoNum;      // IInum (low byte)
    uint8_t maintenanceTanks; // MaintenanceTankNum (low byte)
    uint8_t zero;
};
static_assert(sizeof(JovSpecInfo) == 560, "JovSpecInfo is 560 bytes");
static_assert(offsetof(JovSpecInfo, driverVersion) == 4, "layout");
static_assert(offsetof(JovSpecInfo, driverName) == 36, "layout");
static_assert(offsetof(JovSpecInfo, hasChipInfo) == 556, "layout");

struct StaticInkInfo {
    WCHAR names[20];          // the position's cartridge names joined by "/"
    DWORD colorBits;
};
static_assert(sizeof(StaticInkInfo) == 44, "StaticInkInfo is 44 bytes");

struct IcStatus {
    WCHAR szName[20];
    DWORD dwColorCode;
    uint8_t byRemain;         // 0..100, or 'r', 'n', 'i'
    uint8_t byCondition;      // 0 normal .. 5
    uint8_t byGenuine;        // 0xFF no logo flags; 1 passed; 0 failed
    uint8_t byCapacity;
};
static_assert(sizeof(IcStatus) == 48, "IcStatus is 48 bytes");
static_assert(offsetof(IcStatus, dwColorCode) == 40, "layout");
static_assert(offsetof(IcStatus, byRemain) == 44, "layout");

struct IcStatusHeader {
    uint8_t logoFlagsValid;   // out: first byte only
    uint8_t notWritten[3];
    DWORD arraySize;          // in: at least 384; out: 384
    IcStatus* array;          // in: 8 entries
    uint8_t chipData[10];     // out
    uint8_t notWritten2[2];
    DWORD maintenanceSize;    // in: at least 2 x tanks; out: 2 x pairs written
    uint8_t* maintenance;     // in (may be null): {level, state} per tank
};
#ifdef _WIN64
static_assert(sizeof(IcStatusHeader) == 40, "IcStatusHeader (64-bit)");
static_assert(offsetof(IcStatusHeader, chipData) == 16, "layout");
static_assert(offsetof(IcStatusHeader, maintenance) == 32, "layout");
#else
static_assert(sizeof(IcStatusHeader) == 32, "IcStatusHeader is 32 bytes");
static_assert(offsetof(IcStatusHeader, chipData) == 12, "layout");
static_assert(offsetof(IcStatusHeader, maintenanceSize) == 24, "layout");
static_assert(offsetof(IcStatusHeader, maintenance) == 28, "layout");
#endif

struct IcStatusEx {
    uint8_t byGenuine;        // 1 passed, 0 the logo text failed
    uint8_t zero1;
    WCHAR Logo[20];           // the chip's logo text
    WCHAR szName[20];         // cartridge name
    uint16_t zero2;
    DWORD dwColorCode;
    uint8_t byYear;
    uint8_t byMonth;
    uint16_t zero3;
};
static_assert(sizeof(IcStatusEx) == 92, "IcStatusEx is 92 bytes");
static_assert(offsetof(IcStatusEx, Logo) == 2, "layout");
static_assert(offsetof(IcStatusEx, szName) == 42, "layout");
static_assert(offsetof(IcStatusEx, dwColorCode) == 84, "layout");
static_assert(offsetof(IcStatusEx, byYear) == 88, "layout");

struct IcStatusExHeader {
    DWORD comparedCount;      // out: cartridges whose chip text was compared
    DWORD arraySize;          // in: at least 736; out: 736
    IcStatusEx* array;        // in: 8 entries
};
#ifdef _WIN64
static_assert(sizeof(IcStatusExHeader) == 16, "IcStatusExHeader (64-bit)");
#else
static_assert(sizeof(IcStatusExHeader) == 12, "IcStatusExHeader is 12 bytes");
#endif
