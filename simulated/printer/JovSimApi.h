// Entry points of the simulated communication library (zxapi.dll), as a
// host binds them with GetProcAddress, and the library's own exports for
// tests that load it into their process.
#pragma once

#include <windows.h>

extern "C" {

typedef int (*PFN_ZXInitialize)(void);
typedef int (*PFN_ZXRelease)(void);
typedef int (*PFN_ZXGetDeviceID)(int kind, const char* name, char* buffer, int* size);
typedef int (*PFN_ZXGetAvailableChannel)(int kind, const char* name, unsigned char* buffer, int* size);
typedef int (*PFN_ZXOpenChannel)(int kind, const char* name, DWORD channel);
typedef int (*PFN_ZXCloseChannel)(int handle);
typedef int (*PFN_ZXSetOption)(int handle, int option, void* value, int size);
typedef int (*PFN_ZXGetOption)(int handle, int option, void* value, int* size);
typedef int (*PFN_ZXReceiveCancel)(int handle);
typedef int (*PFN_ZXGetStatus)(int handle, unsigned char* buffer, int* size);
typedef int (*PFN_ZXReceive)(int handle, unsigned char* buffer, int* size, int timeoutMs);
typedef int (*PFN_ZXSend)(int handle, const unsigned char* bytes, int length);

// Copies the journal (UTF-8 lines ended by "\n") into buffer, at most size-1
// bytes and a terminating zero; returns the journal's full length in bytes.
typedef int (*PFN_JovSimGetJournal)(char* buffer, int size);
typedef void (*PFN_JovSimClearJournal)(void);
// Uses this description file from now on (null: back to the settings) and
// starts every printer's sequence again; returns the printer count, -1 when
// the file cannot be read.
typedef int (*PFN_JovSimSetPrinterFile)(const wchar_t* path);
// Journal lines of one entry point, optionally only those for one name.
typedef int (*PFN_JovSimCountCalls)(const char* entryPoint, const char* name);
// Index of the printer's current state (-3 unknown printer).
typedef int (*PFN_JovSimGetStateIndex)(int kind, const char* name);

} // extern "C"
