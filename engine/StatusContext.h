// The values of the monitor state that the status model reads: the current
// caller's printer (names and the model's utility library), the model's
// resource module and its SetupUtility setting, and the local-connection
// test of the communication library. The monitor state fills these when it
// stores a printer; tests set them directly. Process-wide, like the monitor
// state itself: callers use one printer at a time from one thread.
#pragma once

#include "WideString.h"

#include <windows.h>

class CStatusContext {
public:
    // Answers whether the printer is connected locally: 1 local, 0 not
    // local or no channel could be selected. nameKind 1 = printer name,
    // 0 = port name.
    typedef int (*LocalConnectionProbe)(const wchar_t* name, int nameKind);

    static void SetPrinter(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName);
    static CWideString GetPrinterName();
    static CWideString GetDriverName();
    static CWideString GetPortName();

    static void SetUtilityDllName(const wchar_t* path);
    static CWideString GetUtilityDllName();

    // The model's user-interface resource module; null until set.
    static void SetResourceModule(HINSTANCE module);
    static HINSTANCE GetResourceModule();

    static void SetSetupUtility(int value);
    static int GetSetupUtility();

    // Null restores the default, which finds no local channel.
    static void SetLocalConnectionProbe(LocalConnectionProbe probe);
    // The probe for the printer of the context: the printer name with kind
    // 1, or the port name with kind 0 when the printer name is empty.
    static int IsLocalConnection();

    // Empties every value (names, module, setting, probe).
    static void Reset();
};
