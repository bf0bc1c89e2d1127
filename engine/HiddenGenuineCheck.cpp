/*
 * Passes the untyped result on as a GenuineCheckResult, with 0 for no windows.
 */
#include "HiddenGenuineCheck.h"

#include "CheckGenuineCartridge.h"

int RunHiddenGenuineCartridgeCheck(const wchar_t* printer, int out[2], void* result, DWORD* size)
{
    return CCheckGenuineCartridge::ProcMain(printer, out, static_cast<GenuineCheckResult*>(result), size, 0);
}
