/*
 * Answers each call with kGenuineCheckUnavailable and leaves out and size untouched.
 */
#include "GenuineCheckSeam.h"

int RunHiddenGenuineCartridgeCheck(const wchar_t* printer, int out[2], void* result, DWORD* size)
{
    (void)printer;
    (void)out;
    (void)result;
    (void)size;
    return kGenuineCheckUnavailable;
}
