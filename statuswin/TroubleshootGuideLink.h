// The trouble-shooting guide that the status window's trouble-shoot button
// opens for a status with a guide page (an RCDATA resource of the model
// resource module).
#pragma once

#include <windows.h>

// Shows the guide modally over owner: IDOK when the user ended it, 0 when
// there is no guide, -1 when the dialog cannot be made.
int ShowTroubleshootGuide(HWND owner, HRSRC page);
