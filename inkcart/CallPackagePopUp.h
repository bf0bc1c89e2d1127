// The ink pop-up window of one printer and ink, which the ink-monitor
// program asks for through the engine's package pop-up export.
#pragma once

#include <windows.h>

// Shows at most one pop-up window for the printer and the ink (inkNumber is
// the ink's number as used in its pop-up key name, inkStatus its status
// text) and returns when it closes. 0 in every case.
int CallPackagePopUp(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                     const wchar_t* inkNumber, const wchar_t* inkStatus);
