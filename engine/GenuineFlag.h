// The genuine flag of PrGetPrinterStatus2: 0 not evaluated (or the check
// failed), 1 a cartridge failed the genuineness test, 2 all passed.
#pragma once

#include <windows.h>

enum : char { kGenuineNotEvaluated = 0, kGenuineFailed = 1, kGenuinePassed = 2 };

// A check with the arguments and results of the hidden genuine-cartridge
// check (see HiddenGenuineCheck.h).
typedef int (*GenuineCheckFunction)(const wchar_t* printer, int out[2], void* result, DWORD* size);

// Runs the check the two-call way (first without a record to learn its
// size, -62, then with a record of that size) and turns its answer into
// the flag: result 0 with a logo error (out[0] non-zero) gives 1, result 0
// without one 2, any failure 0.
char EvaluateGenuineFlag(const wchar_t* printer, GenuineCheckFunction check);
