// The printer-status part of the ink-buying address.
#pragma once

#include "WideString.h"

#include <windows.h>

// 1 when the model profile's EnableStatUrl (model section of the monitor
// state's profile) is 1 and string 31086 of the resource module loads
// (its text goes out); else 0 and an empty text.
int IsStatusUrlEnabled(CWideString& text);
// The address suffix for the given status records (count of them): no
// printer status is sent with an address, so the suffix is empty.
void MakeUrlSuffix(CWideString& text, const BYTE* records, int count);
