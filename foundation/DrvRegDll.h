// The process-wide binding of the driver's registry-redirect library: loaded
// at run time by full path, entry points bound by ordinal. A call whose entry
// point is not bound returns 12 without calling anything.
#pragma once

#include "DrvRegLoaderA.h"
#include "DrvRegLoaderW.h"

class CDrvRegDll {
public:
    // The one binder of the process, created on first use.
    static CDrvRegDll& Instance();

    // Whether the system is Windows NT 5.0 or later.
    static bool IsSupportedSystem();

    // kind: 1 printer name, 2 driver name, 3 data-file path, 4 library path.
    // 1 when the library is loaded (tables bound or not), else 0.
    int Start(int kind, const wchar_t* name);
    // Empties both tables and frees the library. While keys opened through
    // the library are still open, the library stays loaded (and bound) until
    // the last of them is closed.
    void Release();

    bool IsLoaded() const { return m_module != nullptr; }
    HMODULE GetModule() const { return m_module; }
    const std::wstring& GetLibraryPath() const { return m_loaderW.GetPath(); }

    LONG CreateKeyEx(HKEY root, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                     REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
    LONG OpenKeyEx(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result);
    LONG QueryValueEx(HKEY key, const wchar_t* name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
    LONG CloseKey(HKEY key);

    // Book-keeping of keys that the library handed out, so that it is not
    // unloaded under them: a key opened through the library is counted, and
    // closed through CloseRoutedKey.
    void AddRoutedKey();
    LONG CloseRoutedKey(HKEY key);
    LONG GetRoutedKeyCount() const { return m_routedKeys; }

    ~CDrvRegDll();
    CDrvRegDll(const CDrvRegDll&) = delete;
    CDrvRegDll& operator=(const CDrvRegDll&) = delete;

private:
    CDrvRegDll();
    void ReleaseNow();

    HMODULE m_module;
    CDrvRegLoaderA m_loaderA;
    CDrvRegLoaderW m_loaderW;
    volatile LONG m_routedKeys;
    volatile LONG m_releasePending;
};

// Library start and release.
int DrvRegInitByPrinter(const wchar_t* printer);
int DrvRegInitByDriver(const wchar_t* driver);
int DrvRegInitByDataFile(const wchar_t* dataFile);
int DrvRegInitByPath(const wchar_t* libraryPath);
void DrvRegRelease();

// The called entry points, with the argument lists of the registry functions
// they stand for. The subkey name is passed as a heap copy (null when empty).
LONG DrvRegCreateKeyEx(HKEY root, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                       REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG DrvRegOpenKeyEx(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result);
LONG DrvRegQueryValueEx(HKEY key, const wchar_t* name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG DrvRegCloseKey(HKEY key);
