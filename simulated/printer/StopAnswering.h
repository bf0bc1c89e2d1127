// A printer that stops answering: from the state that says so, its status
// reads (ZXGetStatus) and command replies (ZXReceive) either block, as a
// library stuck in a dead connection does, or fail at once. Device
// identifiers, channel lists, opens, closes and sends are not affected.
#pragma once

#include <windows.h>

namespace jovsim {

enum StopAnsweringMode : int {
    StopNone = 0,
    StopBlock = 1, // the call returns only after the block's time (cancel and close are ignored)
    StopFail = 2,  // the call fails at once
};

// The result of a status read or receive of a printer in that mode; for
// StopBlock it first waits blockMs (StopDefaultBlockMs when 0 or less).
int StopAnsweringCall(int mode, int blockMs);

const int StopDefaultBlockMs = 60000;
const int StopResult = -10; // nothing arrived

} // namespace jovsim
