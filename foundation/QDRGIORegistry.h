// The process-wide switch of registry redirection: while it is on, driver
// keys (CDriverRegistryKey) are opened, read and closed through the driver's
// registry-redirect library instead of the system registry.
#pragma once

#include <windows.h>

class QDRGIORegistry {
public:
    enum Kind { ByPrinter = 1, ByDriver = 2, ByDataFile = 3, ByPath = 4 };

    // 1 when redirection is on (now or already before; a second call does
    // nothing); 0 on a system older than Windows NT 5.0 (redirection stays
    // off); -1 when the library cannot be loaded or the kind is not 1-4.
    static int Initialize(int kind, const wchar_t* name);
    // Releases the library and switches redirection off (when it is on).
    static void Terminate();
    static bool IsOn();
};
