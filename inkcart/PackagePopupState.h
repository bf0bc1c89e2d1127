// The process-wide state of the ink pop-up: the printer's monitored-printer
// key path and the model's resource and bitmap libraries of the call that
// is showing a pop-up. The pop-up windows read it; CallPackagePopUp fills
// it and empties the module handles again before it frees the libraries.
#pragma once

#include "WideString.h"

#include <windows.h>

struct PackagePopupState {
    CWideString printerKeyPath; // below HKEY_CURRENT_USER
    HINSTANCE resourceModule = nullptr;
    HINSTANCE bitmapModule = nullptr;
};

PackagePopupState& GetPackagePopupState();
