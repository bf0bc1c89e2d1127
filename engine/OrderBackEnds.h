// The back ends of the ordering program's two calls into the engine: the
// ink-order dialog for one printer, and a new start of the ordering program
// for every printer of the same driver.
//
// Ordering mutex (not owned; its existence means "a dialog for this printer
// is open"): "/P " + monitored-printer entry name + "/M " + file name of the
// calling program. The status window's ink-order launcher tests the same
// name before it starts the ordering program.
#pragma once

#include "WideString.h"

// "/P <entry>/M <program file name>".
CWideString MakeInkOrderMutexName(const wchar_t* entryName, const wchar_t* programFileName);

// Shows the ink-order dialog for the printer when the calling program is
// that printer's ordering program and no dialog for it is open yet. Mode
// texts (any letter case): MENU, AUTO20, AUTO10, AUTO05, AUTO00; any other
// mode shows nothing.
void CallInkOrder2(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                   const wchar_t* mode, const wchar_t* inkLevels, const wchar_t* notifyCodes,
                   const wchar_t* inkCodes);

// For mode "MENU" (exactly): starts the calling program once for every
// local or connected printer whose driver is the given one, with
//   "<own path>" /A /T "MENU" /P "<printer>" /O"<port>" /D "<driver>" /M "<model>"
// ("/ASMRT" instead of "/A" when the driver's SMRT_NUVIRA names an existing
// file or folder). 1 when the printer list was read, else 0.
int ExecuteInkOrderWithSameDrivers(const wchar_t* driver, const wchar_t* modelId, const wchar_t* mode);
