// The hidden genuine-cartridge check that the genuineness worker of
// PrGetPrinterStatus2 runs: CCheckGenuineCartridge::ProcMain with no
// windows (printer, answer pair out[2], result record of *size bytes, size
// in/out), in the shape EvaluateGenuineFlag calls.
#pragma once

#include <windows.h>

#include <cstdint>

int RunHiddenGenuineCartridgeCheck(const wchar_t* printer, int out[2], void* result, DWORD* size);

// Maintenance tanks whose genuineness PrGetPrinterStatus2 also tests: all
// three that the printer's maintenance genuine word can report.
const uint32_t kStatusQueryMainteMask = 0x7;
