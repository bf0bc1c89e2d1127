#include "AutostartCommandFile.h"

#include "SystemHelpers.h"

#include <cwchar>

CWideString CommandFileOfAutostartText(const wchar_t* text)
{
    if (text == nullptr) {
        return CWideString();
    }
    // A quoted program path comes first: a "/F" inside it is no switch.
    if (text[0] == L'"') {
        const wchar_t* end = wcschr(text + 1, L'"');
        if (end == nullptr) {
            return CWideString();
        }
        text = end + 1;
    }
    const wchar_t* option = wcsstr(text, L"/F");
    const wchar_t* open = option != nullptr ? wcschr(option, L'"') : nullptr;
    const wchar_t* close = open != nullptr ? wcschr(open + 1, L'"') : nullptr;
    if (close == nullptr || close == open + 1) {
        return CWideString();
    }
    CWideString path = CWideString(open + 1).HeadPart(static_cast<int>(close - open - 1));
    return IsFullPath(path) ? path : CWideString();
}
