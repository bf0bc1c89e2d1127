#include "JovwatchSetting.h"

// The preferences dialog is not built yet: the call ends as a dialog that
// could not be shown.
int JovwatchSetting(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    return -3;
}
