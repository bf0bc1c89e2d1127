// Getters of an installed printer model's environment: install folder,
// the driver's programs, the model profile and the libraries it names.
// They read the driver's set-up data under "Software\KAVRI\JOV3\Driver\"
// + driver name (by printer when a printer name is given, else by driver)
// and the model profile. Outputs are buffers of `size` characters; a value
// longer than the output fails the getter. On failure the output is empty.
#pragma once

#include "WideString.h"

#include <windows.h>

// Key paths of the set-up data.
extern const wchar_t kDriverKeyBase[];   // "Software\KAVRI\JOV3\Driver\"
extern const wchar_t kProfileKeyPath[];  // "Software\KAVRI\JOV3\Profile"

// True when FindFirstFileW finds the path (a file or a folder).
bool IsFileExist(const wchar_t* path);

// 1 and a driver value from the set-up data when driver name and model ID
// are given and the value is found and not empty; else 0.
int GetDriverDatString(wchar_t* out, int size, const wchar_t* valueName, const wchar_t* driverName,
                       const wchar_t* modelId, const wchar_t* printerName);
// ZXAPI_VERSION of the driver (given, else the printer's); 0 when missing.
int GetZxApiVersion(const wchar_t* driverName, const wchar_t* printerName);
// 1 and the install folder with one trailing "\" when it exists.
int GetInstallPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                   const wchar_t* printerName);
// 1 and the value when it names an existing file; else 1 and the install
// folder + defaultFile when that exists (no default: no fallback); else 0.
int GetDriverExePath(wchar_t* out, int size, const wchar_t* valueName, const wchar_t* defaultFile,
                     const wchar_t* driverName, const wchar_t* modelId, const wchar_t* printerName);
int GetIconExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                   const wchar_t* printerName);
int GetRunExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName);
int GetEnvExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName);
// The install folder followed by JOVSRV_NAME or "vormsrv.EXE" (not tested).
int GetServerExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                     const wchar_t* printerName);
// The model profile: `Profile` when it names an existing file, else the
// profile value named by the model ID.
int GetProfilePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                   const wchar_t* printerName);
// The install folder followed by PrnDll / BmpDll of the model's profile
// section. Without an install folder there is no full path: 0.
int GetPrnDllPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName);
int GetBmpDllPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName);
// The user-interface resource library: the LMW module's answer when that
// file exists, else the install folder + ResDll of the language section.
int GetResPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
               const wchar_t* printerName);
// The install folder + ResDll of the language section, without asking the
// LMW module (the tray program's look-up, and GetResPath's second way).
int GetLanguageResPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                       const wchar_t* printerName);
// 1 always; modelId holds the driver's ModelID or is empty.
int GetDriverModelID(const wchar_t* printerName, const wchar_t* driverName, CWideString& modelId);
