// Registration of the two gauge window classes and the painting entry they
// share.
#pragma once

#include <windows.h>

extern const wchar_t kInkMeterClassName[];  // "QDInkMeterLIB"
extern const wchar_t kTrackBarClassName[];  // "QDTrackBarLIB"

// Registers the ink meter and then the track bar under the module (both
// results are ignored, so a class that exists already is no error); returns 1.
int RegisterGaugeClasses(HINSTANCE module);
// Unregisters both classes of the module.
void UnregisterGaugeClasses(HINSTANCE module);

// Window kind test: a window whose class name is "QDTrackBarLIB" is a track
// bar, any other window is taken for an ink meter.
bool IsTrackBarWindow(HWND window);

// WM_PAINT and WM_PRINTCLIENT of both classes: paints the window into the DC
// by its kind.
void PaintGauge(HWND window, HDC target);
