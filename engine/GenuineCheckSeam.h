// The hidden genuine-cartridge check that the genuineness worker of
// PrGetPrinterStatus2 runs: the same arguments and results as
// CCheckGenuineCartridge::ProcMain called with show-windows 0 (printer,
// answer pair out[2], result record of *size bytes, size in/out).
//
// Until the cartridge check is linked in, RunHiddenGenuineCartridgeCheck
// reports that no check is available (kGenuineCheckUnavailable), and the
// worker leaves the genuine flag at 0 ("not evaluated").
#pragma once

#include <windows.h>

// The result of a check that cannot run in this build: the status-based
// cartridge check failed (-63).
enum : int { kGenuineCheckUnavailable = -63 };

int RunHiddenGenuineCartridgeCheck(const wchar_t* printer, int out[2], void* result, DWORD* size);
