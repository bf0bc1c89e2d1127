// A key that the printer driver may keep outside the system registry. While
// registry redirection is on, open, create, string and number reads and the
// close go through the driver's registry-redirect library. A key remembers
// where its handle came from: it is read and closed the same way, whatever
// the process-wide switch says by then. Enumeration, writes, deletes and
// sizes use the system registry calls on the held handle.
#pragma once

#include "RegistryKey.h"

class CDriverRegistryKey : public CRegistryKey {
public:
    CDriverRegistryKey();
    CDriverRegistryKey(HKEY root, const wchar_t* subKey, int create, REGSAM access = 0);
    ~CDriverRegistryKey() override;

    int Create(HKEY root, const wchar_t* subKey, const wchar_t* keyClass, REGSAM access = 0);
    void Close() { CRegistryKey::Close(); }
    CWideString GetString(const wchar_t* name, const wchar_t* defaultText, DWORD sizeHint = 0) const;
    DWORD GetDword(const wchar_t* name, DWORD defaultValue) const;
    DWORD QueryDword(const wchar_t* name) const { return GetDword(name, 0xFFFFFFFF); }
};
