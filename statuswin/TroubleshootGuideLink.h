// The trouble-shooting guide dialog that the status window's trouble-shoot
// button opens for a status with a guide page (an RCDATA resource of the
// model resource module). Until the dialog is linked in, nothing is shown.
#pragma once

#include <windows.h>

// Shows the guide modally over owner; 0 when it was not shown.
int TroubleshootGuideDialog(HWND owner, HINSTANCE module, HRSRC page);
