// CDatRegistry: the registry values that a driver set-up data file
// describes, parsed from the file's [Install] section: REGPATH entries (a
// path name and a key path under HKEY_LOCAL_MACHINE) and REGENTER entries
// (values under a path name), both in file order.
#pragma once

#include "DatFile.h"

#include <cstdint>
#include <string>
#include <vector>

// The system facts that the operating-system tags of REGENTER lines test.
struct DatOsInfo {
    DWORD platformId;   // VER_PLATFORM_WIN32_NT or VER_PLATFORM_WIN32_WINDOWS
    DWORD majorVersion;
    DWORD minorVersion;
    bool build64;       // this program is a 64-bit build

    // The running system and build.
    static DatOsInfo Current();
};

class CDatRegistry {
public:
    enum { TypeString = 1, TypeNumber = 4 };

    struct PathEntry {
        std::wstring pathName;
        std::wstring keyPath;   // the text after "HKEY_LOCAL_MACHINE\"
    };
    struct ValueEntry {
        std::wstring pathName;
        std::wstring valueName;
        int type;
        std::wstring text;      // type 1
        int32_t number;         // type 4
    };

    CDatRegistry();

    // Parses the file. REGENTER lines are read only when driverDirectory is
    // not null (the directory the DRIVERDIR macro stands for, without a
    // trailing "\"). When either list ends up empty both are cleared and
    // FALSE is returned.
    BOOL Parse(CDatFile& file, const wchar_t* driverDirectory, const DatOsInfo& os);

    // Lookups: the key path ignoring case gives the first REGPATH entry;
    // its path name and the value name (ignoring case) give the first
    // REGENTER entry, which must have the asked type.
    bool FindString(const wchar_t* keyPath, const wchar_t* valueName, std::wstring& text) const;
    bool FindNumber(const wchar_t* keyPath, const wchar_t* valueName, int32_t& number) const;

    void Clear();
    const std::vector<PathEntry>& GetPaths() const { return m_paths; }
    const std::vector<ValueEntry>& GetValues() const { return m_values; }

    // Number data: "0x"/"0X" and hexadecimal digits, or decimal digits with
    // an optional sign, saturating at the 32-bit limits.
    static int32_t ParseNumber(const std::string& text);
    // Whether one OS tag holds on the given system.
    static bool TagApplies(const std::string& tag, const DatOsInfo& os);

private:
    void ParsePathLine(const std::string& value);
    void ParseValueLine(const std::string& value, const std::wstring& driverDirectory, const DatOsInfo& os);
    const ValueEntry* Find(const wchar_t* keyPath, const wchar_t* valueName) const;

    std::vector<PathEntry> m_paths;
    std::vector<ValueEntry> m_values;
};
