// The address of the ordering web page that the second generation of the
// ink pop-up opens, and the opening itself (tests replace the opener).
#pragma once

#include "WideString.h"

#include <windows.h>

// The text percent-encoded as UTF-8: every character but A-Z, a-z, 0-9 and
// "-", ".", "_", "~" becomes "%XX" per byte.
CWideString PercentEncode(const wchar_t* text);

// Fills the model's address template (exactly three wide-text slots:
// model identifier, ink text, site number) with the three texts, each
// percent-encoded. True only when the template has exactly those slots and
// the result is an http or https address; else the output is empty.
bool MakePackageUrl(const wchar_t* urlTemplate, const wchar_t* modelId, const wchar_t* inkText,
                    const wchar_t* siteNumber, CWideString& url);

// How the pop-up opens an address: the shell's result (above 32 = opened).
typedef INT_PTR (*PackageUrlOpener)(HWND owner, const wchar_t* url);
// Replaces the opener (null: ShellExecuteW "open").
void SetPackageUrlOpener(PackageUrlOpener opener);
INT_PTR OpenPackageUrl(HWND owner, const wchar_t* url);
