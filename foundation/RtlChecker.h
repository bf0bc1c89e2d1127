// Right-to-left text: the test, and a message box that reads right to left
// when its text or caption holds such characters.
#pragma once

#include "PlainObject.h"

#include <windows.h>

class CRtlChecker : public CPlainObject {
public:
    // True when the system default locale classes any character of the text
    // as right-to-left (C2_RIGHTTOLEFT); false for a null text or on failure.
    static bool HasRtlChar(const wchar_t* text);
};

// MessageBoxW, with MB_RTLREADING | MB_RIGHT added when the text or the
// caption holds a right-to-left character. The button pressed.
int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
// The style ShowMessageBox passes on.
UINT MessageBoxStyleFor(const wchar_t* text, const wchar_t* caption, UINT style);
