// A model's utility library as the status model and the status window meet
// it. UtIsSupportTypeW answers from the environment variable
// JOVSIM_UTIL_SUPPORTED: a comma-separated list of the supported kinds
// ("0,3,4"); every kind is supported when the variable is not set, none when
// it is empty. The utility windows themselves are not shown: each of those
// entry points only answers 1.
#include <windows.h>

#include <cwchar>

namespace {

bool KindListed(int kind)
{
    wchar_t list[128] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(L"JOVSIM_UTIL_SUPPORTED", list, 128);
    if (length == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    if (length >= 128)
        return false;
    const wchar_t* p = list;
    while (*p) {
        wchar_t* end = nullptr;
        const long value = wcstol(p, &end, 10);
        if (end == p)
            return false;
        if (value == kind)
            return true;
        p = end;
        while (*p == L',' || *p == L' ')
            ++p;
    }
    return false;
}

} // namespace

extern "C" {

int UtIsSupportTypeW(const wchar_t* printer, const wchar_t* driver, int kind)
{
    if (!printer || !driver)
        return 0;
    return KindListed(kind) ? 1 : 0;
}

int UtInkReplacementW(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 1; }
int WndInkReplacementW(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int) { return 1; }
int UtSetupfromJovW(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 1; }
int WndMethodPaperJamW(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 1; }

} // extern "C"
