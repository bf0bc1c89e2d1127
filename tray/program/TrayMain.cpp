// Entry of the tray program (jovtray.exe, and jovtray_alt.exe for the
// second model family: the same code under another file name).
#include <windows.h>

#include "TrayIconApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    return TrayRun(instance, commandLine);
}
