/*
 * Every mode returns the same result; only StopBlock sleeps before it.
 */
#include "StopAnswering.h"

namespace jovsim {

int StopAnsweringCall(int mode, int blockMs)
{
    if (mode == StopBlock)
        Sleep(static_cast<DWORD>(blockMs > 0 ? blockMs : StopDefaultBlockMs));
    return StopResult;
}

} // namespace jovsim
