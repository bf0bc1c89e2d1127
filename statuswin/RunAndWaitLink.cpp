#include "RunAndWaitLink.h"

int RunAndWaitDialog(HWND, UINT, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                     const wchar_t*)
{
    return IDCANCEL;
}
