// The result record of the genuine-cartridge check, as it crosses the
// export boundary: a count, a pointer to the first entry and the eight
// cartridge entries. In the 32-bit build it is the 72-byte record the hosts
// know; the 64-bit build has the same fields with an 8-byte pointer (80).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct GenuineCheckEntry {
    uint8_t m1;        // low byte of the slot's ink code word of the status record
    uint8_t m2;        // low byte of the slot's colour code word
    uint16_t zero;
    int32_t logoError; // 1 = the cartridge failed, 0 = passed or skipped
};

struct GenuineCheckResult {
    DWORD count;                   // always 8
    GenuineCheckEntry* firstEntry; // always &entries[0]
    GenuineCheckEntry entries[8];
};

static_assert(sizeof(GenuineCheckEntry) == 8, "GenuineCheckEntry is 8 bytes");
static_assert(offsetof(GenuineCheckEntry, logoError) == 4, "layout");
#ifdef _WIN64
static_assert(sizeof(GenuineCheckResult) == 80, "GenuineCheckResult (64-bit)");
static_assert(offsetof(GenuineCheckResult, firstEntry) == 8, "layout");
static_assert(offsetof(GenuineCheckResult, entries) == 16, "layout");
#else
static_assert(sizeof(GenuineCheckResult) == 72, "GenuineCheckResult is 72 bytes");
static_assert(offsetof(GenuineCheckResult, firstEntry) == 4, "layout");
static_assert(offsetof(GenuineCheckResult, entries) == 8, "layout");
#endif
