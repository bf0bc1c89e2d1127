// The monitoring preferences of one printer: the preferences dialog that
// the engine's preferences export shows.
#pragma once

#include <windows.h>

// Shows the preferences dialog of the printer (modal to no window, on the
// calling thread) with the dialog templates of the resource library at
// resourcePath. 0 OK (the tray program registered and started), 1 Cancel,
// -1 the resource library cannot be loaded, -3 any other end of the dialog.
int JovwatchSetting(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                    const wchar_t* profilePath, const wchar_t* resourcePath);
