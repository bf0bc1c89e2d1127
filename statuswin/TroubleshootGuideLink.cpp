#include "TroubleshootGuideLink.h"

int TroubleshootGuideDialog(HWND, HINSTANCE, HRSRC) { return 0; }
