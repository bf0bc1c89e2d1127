// Entry of the engine library (built into jovmon.dll and jovmon_alt.dll).
#include "MonitorState.h"
#include "RuntimeSlot.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        RuntimeSlot::NoteAtLoad();
        CMonitorState& state = GetMonitorState();
        state.SetOwnModule(module);
        state.SetResourceModule(module);
        break;
    }
    case DLL_PROCESS_DETACH:
        // A non-null reserved argument means the process is ending: the other
        // libraries (the communication library, the redirect library) may be
        // gone already, so the clean-up that follows must not call them.
        if (reserved)
            SetProcessEnding(true);
        else
            RuntimeSlot::GiveBackAtUnload();
        break;
    default:
        break;
    }
    return TRUE;
}
