/*
 * Builds a web address from a template and opens it through a replaceable function. MakePackageUrl
 * encodes its three texts, inserts them and checks the scheme of the result; OpenPackageUrl does
 * no checking, so callers pass it an address that MakePackageUrl accepted.
 */
#include "PackageUrl.h"

#include "FormatCheck.h"

#include <shellapi.h>

#include <cwchar>

namespace {

INT_PTR ShellOpen(HWND owner, const wchar_t* url)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", url, nullptr, nullptr, SW_SHOWNORMAL));
}

PackageUrlOpener g_opener = &ShellOpen;

bool IsUnreserved(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'.' || c == L'_' || c == L'~';
}

bool IsWebAddress(const wchar_t* url)
{
    return _wcsnicmp(url, L"http://", 7) == 0 || _wcsnicmp(url, L"https://", 8) == 0;
}

} // namespace

CWideString PercentEncode(const wchar_t* text)
{
    CWideString out;
    if (!text || !text[0])
        return out;
    const int length = static_cast<int>(wcslen(text));
    // The explicit length leaves out the terminator, so no "%00" is appended.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return out;
    char* utf8 = new char[bytes];
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, bytes, nullptr, nullptr);
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    for (int i = 0; i < bytes; ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80 && IsUnreserved(static_cast<wchar_t>(b))) {
            out += static_cast<wchar_t>(b);
        } else {
            // Each byte of a multi-byte character is escaped separately: U+00E9 is C3 A9 in UTF-8
            // and becomes "%C3%A9".
            out += L'%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    delete[] utf8;
    return out;
}

bool MakePackageUrl(const wchar_t* urlTemplate, const wchar_t* modelId, const wchar_t* inkText,
                    const wchar_t* siteNumber, CWideString& url)
{
    // Clearing first leaves the output empty on both failure returns.
    url.Clear();
    // The template serves as a format string, so its slots must match the three arguments before
    // Printf reads them. The percent signs of the encoded texts are inserted as data and are not
    // taken for slots.
    if (!CFormatCheck::Matches(urlTemplate, "sss"))
        return false;
    const CWideString model = PercentEncode(modelId);
    const CWideString ink = PercentEncode(inkText);
    const CWideString site = PercentEncode(siteNumber);
    CWideString filled;
    filled.Printf(urlTemplate, model.GetText(), ink.GetText(), site.GetText());
    if (!IsWebAddress(filled))
        return false;
    url = filled;
    return true;
}

// Null restores the shell opener, so g_opener can be called without a test.
void SetPackageUrlOpener(PackageUrlOpener opener) { g_opener = opener ? opener : &ShellOpen; }

INT_PTR OpenPackageUrl(HWND owner, const wchar_t* url) { return g_opener(owner, url); }
