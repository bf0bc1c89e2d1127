// Checks a printf-style format (the Windows meanings of the wide formatting
// functions) against the arguments the code will pass, before a format that
// comes from outside the program (a resource module, a file) is used.
#pragma once

#include <windows.h>

class CFormatCheck {
public:
    // True when the format's conversions are exactly those of the
    // signature, one letter per argument in order:
    //   's' a wide string (%s, %ls, %ws),
    //   'd' a 32-bit integer (%d %i %u %x %X %o %c, optionally h or l),
    //   'f' a double (%f %e %g %a and their capitals, optionally l).
    // "%%" is literal text. Anything else (%n, %p, %S, "*" width or
    // precision, 64-bit or long double sizes, an unknown or unfinished
    // conversion, more or fewer conversions) makes the format unusable.
    // A null format or signature is never usable.
    static bool Matches(const wchar_t* format, const char* signature);
};
