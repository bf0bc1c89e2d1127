#include "VersionDialogLink.h"

int ShowVersionDialog(HWND) { return 0; }
