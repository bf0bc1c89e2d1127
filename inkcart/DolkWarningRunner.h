// Shows the non-genuine warning variant that the user's country asks for
// (the nation table's dialog kind): kind 1, 2 or 3 runs variant 2, 3 or 4
// when the model's resource module holds its template; otherwise, or when
// that variant could not be created, the first variant.
#pragma once

#include <windows.h>

#include <cstdint>

class CProgressMeter;

// The warning's result: 1 OK, 2 Cancel, 16 the job moved on, -1 no dialog.
// inkCodes: the printer's eight ink codes from the status the check read,
// or null when none was read.
int RunDolkWarning(int dialogKind, HWND notifyWindow, const int32_t* flags, CProgressMeter* meter, int helpFlag,
                   const WORD* inkCodes = nullptr);
