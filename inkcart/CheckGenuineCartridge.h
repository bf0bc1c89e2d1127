// The one entry to the genuine-cartridge check: validates the arguments,
// sets up the printer information and the model's resource libraries, runs
// the check in its wait dialog and fills the caller's result record.
#pragma once

#include "GenuineCheckResult.h"

#include <windows.h>

class CCheckGenuineCartridge {
public:
    // 0 with out[0] (1 when a cartridge failed), out[1] (2 when the warning
    // was cancelled, else 1) and the result record filled; otherwise a
    // failure code (-1, -50..-55, -62..-65 or a negative model check) and
    // nothing written but *size in the -62 case (set to the record size).
    static int ProcMain(const wchar_t* printerName, int* out, GenuineCheckResult* buffer, DWORD* size,
                        int showWindows);
};
