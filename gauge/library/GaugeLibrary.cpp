// Entry of the control library: registers the gauge classes under the
// library's own module when it is loaded and removes them when it is unloaded.
#include "GaugeClasses.h"

#include <windows.h>

namespace {
HINSTANCE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_module = module;
        RegisterGaugeClasses(module);
        break;
    case DLL_PROCESS_DETACH:
        UnregisterGaugeClasses(g_module);
        break;
    default:
        break;
    }
    return TRUE;
}
