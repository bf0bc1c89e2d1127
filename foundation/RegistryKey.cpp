/*
 * Wraps one registry key handle for reading, writing, enumerating and deleting. The m_open flag
 * gates these operations, and m_routed decides how Close gives the handle back. String and number
 * reads run through shared routines that take the query function as a parameter, so their buffer
 * handling does not depend on where the data come from. Failures show up as defaults, empty
 * results or 0; no error code is kept.
 */
#include "RegistryKey.h"
#include "DrvRegDll.h"

#include <new>

namespace {

// The value's type is not asked for, so the readers get the raw bytes whatever type is stored.
LONG SystemQuery(HKEY key, const wchar_t* name, LPBYTE data, LPDWORD size)
{
    return RegQueryValueExW(key, name, nullptr, nullptr, data, size);
}

} // namespace

CRegistryKey::CRegistryKey() : m_key(nullptr), m_open(0), m_access(0), m_routed(false)
{
}

CRegistryKey::CRegistryKey(HKEY root, const wchar_t* subKey, int create, REGSAM access)
    : m_key(nullptr), m_open(0), m_access(0), m_routed(false)
{
    access = DefaultAccess(create, access);
    if (create) {
        Create(root, subKey, nullptr, access);
        return;
    }
    m_access = access;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, access, &key) == ERROR_SUCCESS) {
        m_key = key;
        m_open = 1;
    }
}

CRegistryKey::~CRegistryKey()
{
    Close();
}

REGSAM CRegistryKey::DefaultAccess(int create, REGSAM access)
{
    if (access)
        return access;
    return create ? KEY_ALL_ACCESS : KEY_READ;
}

int CRegistryKey::Create(HKEY root, const wchar_t* subKey, const wchar_t* keyClass, REGSAM access)
{
    // Releases a key held from before, so the object can be reused; if the creation fails, it
    // stays closed.
    Close();
    m_access = DefaultAccess(1, access);
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(root, subKey, 0, const_cast<wchar_t*>(keyClass), REG_OPTION_NON_VOLATILE,
                                  m_access, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS)
        return 0;
    m_key = key;
    m_open = 1;
    return disposition == REG_CREATED_NEW_KEY ? 1 : 0;
}

void CRegistryKey::Close()
{
    if (m_key) {
        // A handle from the redirect library must go back to that library, not to RegCloseKey.
        if (m_routed)
            CDrvRegDll::Instance().CloseRoutedKey(m_key);
        else
            RegCloseKey(m_key);
    }
    // Resetting the members lets the destructor run after an explicit Close without closing the
    // handle twice.
    m_key = nullptr;
    m_open = 0;
    m_routed = false;
}

CWideString CRegistryKey::EnumSubKey(DWORD index, CWideString* keyClass) const
{
    if (keyClass)
        keyClass->Clear();
    if (!m_open)
        return CWideString();
    wchar_t name[256] = {0};
    wchar_t cls[256] = {0};
    // Counted in characters with the terminator included, which leaves room for 255.
    DWORD nameSize = 256;
    DWORD classSize = 256;
    if (RegEnumKeyExW(m_key, index, name, &nameSize, nullptr, keyClass ? cls : nullptr, keyClass ? &classSize : nullptr,
                      nullptr) != ERROR_SUCCESS)
        return CWideString();
    name[255] = 0;
    cls[255] = 0;
    if (keyClass)
        *keyClass = cls;
    return CWideString(name);
}

CWideString CRegistryKey::EnumValueName(DWORD index) const
{
    if (!m_open)
        return CWideString();
    wchar_t name[256] = {0};
    DWORD nameSize = 256;
    if (RegEnumValueW(m_key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return CWideString();
    name[255] = 0;
    return CWideString(name);
}

CWideString CRegistryKey::ReadString(QueryFn query, const wchar_t* name, const wchar_t* defaultText,
                                     DWORD sizeHint) const
{
    if (!m_open)
        return CWideString(defaultText);
    // A hint saves the size query. If the value turns out larger, the read below fails and the
    // default is returned.
    DWORD size = sizeHint;
    if (size == 0) {
        if (query(m_key, name, nullptr, &size) != ERROR_SUCCESS)
            return CWideString(defaultText);
    }
    // Zeroed, one whole character and a terminator beyond the data.
    DWORD chars = size / sizeof(wchar_t) + 2;
    // For 7 bytes this allocates 7 / 2 + 2 = 5 characters: three whole ones, one for the odd byte
    // and one spare.
    wchar_t* buffer = new (std::nothrow) wchar_t[chars]();
    if (!buffer)
        return CWideString(defaultText);
    DWORD read = size;
    if (query(m_key, name, reinterpret_cast<LPBYTE>(buffer), &read) != ERROR_SUCCESS || read > size) {
        delete[] buffer;
        return CWideString(defaultText);
    }
    // After 7 bytes, index 3 is cleared, which drops the odd byte. After 8 bytes holding "abc" and
    // its terminator, index 4 merely gets a second terminator.
    buffer[read / sizeof(wchar_t)] = 0;
    CWideString text(buffer);
    delete[] buffer;
    return text;
}

CWideString CRegistryKey::GetString(const wchar_t* name, const wchar_t* defaultText, DWORD sizeHint) const
{
    return ReadString(SystemQuery, name, defaultText, sizeHint);
}

int CRegistryKey::SetString(const wchar_t* name, const wchar_t* text)
{
    if (!m_open)
        return 0;
    if (!text)
        text = L"";
    // The stored size includes the terminator: "abc" takes 8 bytes.
    DWORD bytes = (lstrlenW(text) + 1) * sizeof(wchar_t);
    return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

DWORD CRegistryKey::ReadDword(QueryFn query, const wchar_t* name, DWORD defaultValue) const
{
    if (!m_open)
        return defaultValue;
    DWORD value = defaultValue;
    // Limits the read to four bytes; a longer value fails and gives the default. A shorter one
    // replaces only the low bytes: a single byte 5 over the default 0xFFFFFFFF reads as
    // 0xFFFFFF05.
    DWORD size = sizeof(value);
    if (query(m_key, name, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS)
        return defaultValue;
    return value;
}

DWORD CRegistryKey::GetDword(const wchar_t* name, DWORD defaultValue) const
{
    return ReadDword(SystemQuery, name, defaultValue);
}

int CRegistryKey::SetDword(const wchar_t* name, DWORD value)
{
    if (!m_open)
        return 0;
    return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value))
           == ERROR_SUCCESS;
}

DWORD CRegistryKey::GetValueSize(const wchar_t* name) const
{
    if (!m_open)
        return 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return 0;
    return size;
}

BYTE* CRegistryKey::ReadValueAlloc(const wchar_t* name, DWORD* size) const
{
    if (size)
        *size = 0;
    // The size is 0 for a closed key, a missing value and an empty one, so this one test covers
    // all three.
    DWORD bytes = GetValueSize(name);
    if (bytes == 0)
        return nullptr;
    BYTE* data = new (std::nothrow) BYTE[bytes]();
    if (!data)
        return nullptr;
    DWORD read = bytes;
    // The value can grow after its size was read; the call then fails and the buffer is freed
    // here.
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, data, &read) != ERROR_SUCCESS || read > bytes) {
        delete[] data;
        return nullptr;
    }
    if (size)
        *size = read;
    return data;
}

void CRegistryKey::FreeValue(BYTE* data)
{
    // Matches the new[] in ReadValueAlloc; null is allowed.
    delete[] data;
}

int CRegistryKey::SetBinary(const wchar_t* name, const void* data, DWORD size)
{
    if (!m_open)
        return 0;
    return RegSetValueExW(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

int CRegistryKey::DeleteValue(const wchar_t* name)
{
    if (!m_open)
        return 0;
    return RegDeleteValueW(m_key, name) == ERROR_SUCCESS;
}

int CRegistryKey::DeleteSubKeyTree(const wchar_t* subKey)
{
    // An empty name would name this key itself.
    if (!m_open || !subKey || !subKey[0])
        return 0;
    {
        // The enclosing block closes this handle before the key itself is deleted below. If the
        // subkey cannot be opened, the enumeration gives an empty name and the final deletion
        // decides the result.
        CRegistryKey child(m_key, subKey, 0, m_access);
        for (;;) {
            // Index 0 each time, because every deletion moves the remaining subkeys down; a rising
            // index would skip some.
            CWideString first = child.EnumSubKey(0);
            if (first.IsEmpty())
                break;
            // Must stop on failure, or index 0 would keep giving the same subkey and the loop
            // would not end.
            if (!child.DeleteSubKeyTree(first))
                return 0;
        }
    }
    // RegDeleteKeyW refuses a key that still has subkeys, hence the emptying above; the key's
    // values go with it.
    return RegDeleteKeyW(m_key, subKey) == ERROR_SUCCESS;
}
