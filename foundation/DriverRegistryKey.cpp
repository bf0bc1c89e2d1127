/*
 * Opens, creates and reads registry keys through either the driver's redirect library or the
 * system registry. QDRGIORegistry::IsOn() decides when a key is opened or created; m_routed then
 * records the choice, and reads pick their query function by it. Each routed key is also counted
 * with CDrvRegDll, which does not free the library while counted keys remain.
 */
#include "DriverRegistryKey.h"
#include "DrvRegDll.h"
#include "QDRGIORegistry.h"

namespace {

// Has the same signature as SystemQuery, so ReadString and ReadDword can be given either one.
LONG RoutedQuery(HKEY key, const wchar_t* name, LPBYTE data, LPDWORD size)
{
    return DrvRegQueryValueEx(key, name, nullptr, nullptr, data, size);
}

LONG SystemQuery(HKEY key, const wchar_t* name, LPBYTE data, LPDWORD size)
{
    return RegQueryValueExW(key, name, nullptr, nullptr, data, size);
}

} // namespace

CDriverRegistryKey::CDriverRegistryKey() = default;

CDriverRegistryKey::CDriverRegistryKey(HKEY root, const wchar_t* subKey, int create, REGSAM access)
{
    access = DefaultAccess(create, access);
    if (create) {
        Create(root, subKey, nullptr, access);
        return;
    }
    m_access = access;
    HKEY key = nullptr;
    // With redirection on, a failed open leaves the key closed; the system registry is not tried
    // instead.
    if (QDRGIORegistry::IsOn()) {
        if (DrvRegOpenKeyEx(root, subKey, 0, access, &key) == ERROR_SUCCESS && key) {
            m_key = key;
            m_open = 1;
            m_routed = true;
            CDrvRegDll::Instance().AddRoutedKey();
        }
    } else if (RegOpenKeyExW(root, subKey, 0, access, &key) == ERROR_SUCCESS) {
        m_key = key;
        m_open = 1;
    }
}

CDriverRegistryKey::~CDriverRegistryKey()
{
    Close();
}

int CDriverRegistryKey::Create(HKEY root, const wchar_t* subKey, const wchar_t* keyClass, REGSAM access)
{
    if (!QDRGIORegistry::IsOn())
        return CRegistryKey::Create(root, subKey, keyClass, access);
    // The old key must be closed the way it was opened, so this comes before the handle and
    // m_routed are overwritten.
    Close();
    m_access = DefaultAccess(1, access);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (DrvRegCreateKeyEx(root, subKey, 0, const_cast<wchar_t*>(keyClass), REG_OPTION_NON_VOLATILE, m_access, nullptr,
                          &key, &disposition)
            != ERROR_SUCCESS
        || !key)
        return 0;
    m_key = key;
    m_open = 1;
    m_routed = true;
    CDrvRegDll::Instance().AddRoutedKey();
    // 0 means either a failure or a key that existed already and is now open; m_open tells the two
    // apart.
    return disposition == REG_CREATED_NEW_KEY ? 1 : 0;
}

CWideString CDriverRegistryKey::GetString(const wchar_t* name, const wchar_t* defaultText, DWORD sizeHint) const
{
    return ReadString(m_routed ? RoutedQuery : SystemQuery, name, defaultText, sizeHint);
}

DWORD CDriverRegistryKey::GetDword(const wchar_t* name, DWORD defaultValue) const
{
    return ReadDword(m_routed ? RoutedQuery : SystemQuery, name, defaultValue);
}
