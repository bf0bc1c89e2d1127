/*
 * Loads the registry-redirect library and forwards create, open, query and close calls to it
 * through a single shared instance. Start loads the library and binds two loaders that share
 * m_module: the wide one serves create, open and query, the ANSI one serves close. While an entry
 * point is not bound, its call answers kNotBound. Keys obtained from the library are counted with
 * AddRoutedKey and CloseRoutedKey, and Release puts off the unloading until that count reaches
 * zero. The DrvReg functions at the end are plain entries to the same instance.
 */
#include "DrvRegDll.h"
#include "DrvRegArg.h"

namespace {

const LONG kNotBound = 12; // the answer of a call whose entry point is not bound

// These must match the library's exports in parameter order and calling convention; the cast in
// EntryAs checks nothing.
typedef LONG(WINAPI* CreateKeyExFn)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                                    LPDWORD);
typedef LONG(WINAPI* OpenKeyExFn)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
typedef LONG(WINAPI* QueryValueExFn)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
typedef LONG(WINAPI* CloseKeyFn)(HKEY);

template <class T> T EntryAs(FARPROC entry)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(entry));
}

} // namespace

CDrvRegDll& CDrvRegDll::Instance()
{
    static CDrvRegDll instance;
    return instance;
}

CDrvRegDll::CDrvRegDll()
    : m_module(nullptr), m_loaderA(&m_module), m_loaderW(&m_module), m_routedKeys(0), m_releasePending(0)
{
}

CDrvRegDll::~CDrvRegDll()
{
    // Runs from the library's entry function when the process ends or the
    // library holding this binder is unloaded: no other library is called
    // there. The redirect library was freed by its last user (Release, or
    // the close of the last key it handed out), or it stays loaded.
}

bool CDrvRegDll::IsSupportedSystem()
{
    OSVERSIONINFOW version;
    ZeroMemory(&version, sizeof(version));
    // GetVersionExW fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version))
        return false;
    // Windows 2000 reports NT version 5.0, so NT 4 and the Windows 9x line are refused.
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
}

int CDrvRegDll::Start(int kind, const wchar_t* name)
{
    if (!name || !IsSupportedSystem())
        return 0;
    // With a library already loaded, kind and name are not used: a second Start keeps the first
    // library.
    if (!m_module) {
        if (!m_loaderW.Load(kind, name))
            return 0;
    }
    // Cancels a Release still waiting for open keys; otherwise closing the last of them would
    // unload the library this Start relies on.
    m_releasePending = 0;
    m_loaderW.Bind();
    m_loaderA.Bind();
    return 1;
}

// Starts are not counted, so one Release undoes them all. With keys still open it only leaves a
// note for CloseRoutedKey.
void CDrvRegDll::Release()
{
    if (m_routedKeys > 0) {
        m_releasePending = 1;
        return;
    }
    ReleaseNow();
}

void CDrvRegDll::ReleaseNow()
{
    m_releasePending = 0;
    m_loaderA.Release();
    m_loaderW.Release();
    // A null handle makes the next Start load the library again.
    m_module = nullptr;
}

LONG CDrvRegDll::CreateKeyEx(HKEY root, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                             REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    CreateKeyExFn entry = EntryAs<CreateKeyExFn>(m_loaderW.Slot(CDrvRegFuncsW::CreateKeyEx));
    if (!entry)
        return kNotBound;
    // The copy lives until the function returns, so it outlasts the library call.
    CDrvRegArg name(subKey);
    if (!name.IsValid())
        return ERROR_NOT_ENOUGH_MEMORY;
    return entry(root, name.Get(), reserved, keyClass, options, access, security, result, disposition);
}

LONG CDrvRegDll::OpenKeyEx(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result)
{
    OpenKeyExFn entry = EntryAs<OpenKeyExFn>(m_loaderW.Slot(CDrvRegFuncsW::OpenKeyEx));
    if (!entry)
        return kNotBound;
    CDrvRegArg name(subKey);
    if (!name.IsValid())
        return ERROR_NOT_ENOUGH_MEMORY;
    return entry(root, name.Get(), options, access, result);
}

LONG CDrvRegDll::QueryValueEx(HKEY key, const wchar_t* name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                              LPDWORD size)
{
    QueryValueExFn entry = EntryAs<QueryValueExFn>(m_loaderW.Slot(CDrvRegFuncsW::QueryValueEx));
    if (!entry)
        return kNotBound;
    // The value name is passed on directly, without the heap copy that key names get.
    return entry(key, name, reserved, type, data, size);
}

LONG CDrvRegDll::CloseKey(HKEY key)
{
    CloseKeyFn entry = EntryAs<CloseKeyFn>(m_loaderA.Slot(CDrvRegFuncsA::CloseKey));
    if (!entry)
        return kNotBound;
    return entry(key);
}

// Call it once for each key the library hands out, and pair it with CloseRoutedKey; a missed call
// could let the library go while a key is still open.
void CDrvRegDll::AddRoutedKey()
{
    InterlockedIncrement(&m_routedKeys);
}

LONG CDrvRegDll::CloseRoutedKey(HKEY key)
{
    // The key is closed before the count drops, because ReleaseNow may unload the library that
    // this call needs.
    LONG result = CloseKey(key);
    // With two open keys and a Release waiting, the first close goes from 2 to 1 and frees
    // nothing; the second reaches 0 and unloads the library.
    if (InterlockedDecrement(&m_routedKeys) <= 0) {
        m_routedKeys = 0;
        if (m_releasePending)
            ReleaseNow();
    }
    return result;
}

// The kind tells the loader what the name stands for: 1 a printer, 2 a driver, 3 a data file, 4
// the library's path.
int DrvRegInitByPrinter(const wchar_t* printer)
{
    return CDrvRegDll::Instance().Start(1, printer);
}

int DrvRegInitByDriver(const wchar_t* driver)
{
    return CDrvRegDll::Instance().Start(2, driver);
}

int DrvRegInitByDataFile(const wchar_t* dataFile)
{
    return CDrvRegDll::Instance().Start(3, dataFile);
}

int DrvRegInitByPath(const wchar_t* libraryPath)
{
    return CDrvRegDll::Instance().Start(4, libraryPath);
}

void DrvRegRelease()
{
    CDrvRegDll::Instance().Release();
}

LONG DrvRegCreateKeyEx(HKEY root, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                       REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    return CDrvRegDll::Instance().CreateKeyEx(root, subKey, reserved, keyClass, options, access, security, result,
                                              disposition);
}

LONG DrvRegOpenKeyEx(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result)
{
    return CDrvRegDll::Instance().OpenKeyEx(root, subKey, options, access, result);
}

LONG DrvRegQueryValueEx(HKEY key, const wchar_t* name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return CDrvRegDll::Instance().QueryValueEx(key, name, reserved, type, data, size);
}

// Closes the handle without lowering the key count; a key counted by AddRoutedKey must go through
// CloseRoutedKey.
LONG DrvRegCloseKey(HKEY key)
{
    return CDrvRegDll::Instance().CloseKey(key);
}
