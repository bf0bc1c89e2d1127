// One open registry key with the few operations the engine and the tray
// program need. Every read has a defined answer when the key is not open or
// the value is missing (the given default), so settings read in one line.
#pragma once

#include "WideString.h"

#include <windows.h>

class CRegistryKey {
public:
    CRegistryKey();
    // create non-zero: Create without a class; else open. access 0 means
    // KEY_ALL_ACCESS for a create, KEY_READ for an open.
    CRegistryKey(HKEY root, const wchar_t* subKey, int create, REGSAM access = 0);
    virtual ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens or creates the key (REG_OPTION_NON_VOLATILE). 1 only when the key
    // did not exist and was created now; 0 when it existed (it is open then)
    // or the call failed. IsOpen tells whether the key is open.
    int Create(HKEY root, const wchar_t* subKey, const wchar_t* keyClass, REGSAM access = 0);
    // Closes the handle the way it was opened (through the redirect library
    // or the system registry).
    void Close();

    bool IsOpen() const { return m_open != 0; }
    HKEY GetHandle() const { return m_key; }
    REGSAM GetAccess() const { return m_access; }
    // Whether the handle came from the registry-redirect library.
    bool IsRouted() const { return m_routed; }

    // Names of at most 255 characters; empty at the end, when not open or on
    // any failure.
    CWideString EnumSubKey(DWORD index, CWideString* keyClass = nullptr) const;
    CWideString EnumValueName(DWORD index) const;

    // sizeHint in bytes, 0 = ask the value's size first. The default when not
    // open, missing, larger than the hint or unreadable. The text always
    // comes back terminated, also for a value stored without a terminator or
    // with an odd byte count (the odd byte is dropped).
    CWideString GetString(const wchar_t* name, const wchar_t* defaultText, DWORD sizeHint = 0) const;
    int SetString(const wchar_t* name, const wchar_t* text);
    // At most four bytes read over the default; the default when not open or
    // missing.
    DWORD GetDword(const wchar_t* name, DWORD defaultValue) const;
    DWORD QueryDword(const wchar_t* name) const { return GetDword(name, 0xFFFFFFFF); }
    int SetDword(const wchar_t* name, DWORD value);
    DWORD GetValueSize(const wchar_t* name) const;
    // A new buffer (free it with FreeValue) holding the value's data; null
    // when not open, missing or empty.
    BYTE* ReadValueAlloc(const wchar_t* name, DWORD* size = nullptr) const;
    static void FreeValue(BYTE* data);
    int SetBinary(const wchar_t* name, const void* data, DWORD size);
    int DeleteValue(const wchar_t* name);
    // Deletes the subkey with everything below it. 0 when this key is not
    // open, the name is empty, or a deletion fails.
    int DeleteSubKeyTree(const wchar_t* subKey);

protected:
    typedef LONG (*QueryFn)(HKEY key, const wchar_t* name, LPBYTE data, LPDWORD size);
    CWideString ReadString(QueryFn query, const wchar_t* name, const wchar_t* defaultText, DWORD sizeHint) const;
    DWORD ReadDword(QueryFn query, const wchar_t* name, DWORD defaultValue) const;
    static REGSAM DefaultAccess(int create, REGSAM access);

    HKEY m_key;
    int m_open;
    REGSAM m_access;
    bool m_routed;
};
