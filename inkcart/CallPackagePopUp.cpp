#include "CallPackagePopUp.h"

// The pop-up windows are not built yet: nothing is shown.
int CallPackagePopUp(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    return 0;
}
