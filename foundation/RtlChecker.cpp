/*
 * Classifies each character of a text through the system and turns one right-to-left hit into
 * message box flags. ShowMessageBox gets its style from MessageBoxStyleFor, which only adds to the
 * caller's flags.
 */
#include "RtlChecker.h"

#include <vector>

bool CRtlChecker::HasRtlChar(const wchar_t* text)
{
    if (!text)
        return false;
    int length = lstrlenW(text);
    if (length == 0)
        return false;
    std::vector<WORD> types(length);
    if (!GetStringTypeExW(LOCALE_SYSTEM_DEFAULT, CT_CTYPE2, text, length, types.data()))
        return false;
    // CT_CTYPE2 values are not bit flags: C2_EUROPENUMBER (3) would pass a bit test for
    // C2_RIGHTTOLEFT (2).
    for (WORD type : types) {
        if (type == C2_RIGHTTOLEFT)
            return true;
    }
    return false;
}

UINT MessageBoxStyleFor(const wchar_t* text, const wchar_t* caption, UINT style)
{
    if (CRtlChecker::HasRtlChar(text) || CRtlChecker::HasRtlChar(caption))
        style |= MB_RTLREADING | MB_RIGHT;
    return style;
}

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style)
{
    return MessageBoxW(owner, text, caption, MessageBoxStyleFor(text, caption, style));
}
