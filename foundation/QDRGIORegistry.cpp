/*
 * Guards the redirect library with one process-wide flag: Initialize chooses a start routine by
 * kind and sets the flag only on success, and Terminate releases the library before clearing it.
 * Calls are not counted, so one Terminate ends redirection for every earlier Initialize.
 */
#include "QDRGIORegistry.h"
#include "DrvRegDll.h"

namespace {
volatile LONG g_redirection = 0;
}

int QDRGIORegistry::Initialize(int kind, const wchar_t* name)
{
    if (g_redirection == 1)
        return 1;
    if (!CDrvRegDll::IsSupportedSystem())
        return 0;
    int started = 0;
    switch (kind) {
    case ByPrinter:
        started = DrvRegInitByPrinter(name);
        break;
    case ByDriver:
        started = DrvRegInitByDriver(name);
        break;
    case ByDataFile:
        started = DrvRegInitByDataFile(name);
        break;
    case ByPath:
        started = DrvRegInitByPath(name);
        break;
    default:
        return -1;
    }
    if (!started)
        return -1;
    g_redirection = 1;
    return 1;
}

void QDRGIORegistry::Terminate()
{
    if (g_redirection != 1)
        return;
    DrvRegRelease();
    g_redirection = 0;
}

bool QDRGIORegistry::IsOn()
{
    return g_redirection == 1;
}
