/*
 * Parses the [Install] section into two lists and answers lookups from them. Parse reads the file
 * twice through CDatFile, sending REGPATH lines to ParsePathLine and then REGENTER lines to
 * ParseValueLine, which drops lines whose system tags do not hold and expands the folder macros.
 * The lists are joined by path name only at lookup: Find goes from key path to path name to value,
 * and FindString and FindNumber check the type. Parse must succeed before a lookup can find
 * anything, and it replaces what an earlier call stored.
 */
#include "DatRegistry.h"

#include <climits>

namespace {

const char kLocalMachine[] = "HKEY_LOCAL_MACHINE\\";

// Text of the file (single-byte, ANSI code page) as wide text.
std::wstring Widen(const std::string& text)
{
    if (text.empty()) {
        return std::wstring();
    }
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted, and a multi-byte code page may give fewer wide characters than there
    // are bytes.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

bool WideEqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    // An ordinal comparison does not depend on the user's locale, so a key matches the same way on
    // every system language. The -1 lets b run to its terminator.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

std::string FieldAt(const std::vector<std::string>& fields, size_t index)
{
    // A missing field reads as an empty one, so the line parsers need only one test for both.
    return index < fields.size() ? fields[index] : std::string();
}

} // namespace

DatOsInfo DatOsInfo::Current()
{
    // These values stand when the version query fails: an NT system of version 6.0. The last one
    // comes from the pointer size of this program, so a 32-bit build on 64-bit Windows gives
    // false.
    DatOsInfo os = {VER_PLATFORM_WIN32_NT, 6, 0, sizeof(void*) == 8};
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Newer Windows versions may report a lower version to a program whose manifest does not name
    // them. The tags treat all major versions from 6 up alike, so this does not change which of
    // them hold.
    if (GetVersionExW(&version)) {
#pragma GCC diagnostic pop
        os.platformId = version.dwPlatformId;
        os.majorVersion = version.dwMajorVersion;
        os.minorVersion = version.dwMinorVersion;
    }
    return os;
}

CDatRegistry::CDatRegistry() {}

void CDatRegistry::Clear()
{
    m_paths.clear();
    m_values.clear();
}

int32_t CDatRegistry::ParseNumber(const std::string& text)
{
    // The sum is kept in 64 bits and tested after each digit, so it can pass a 32-bit limit
    // without overflowing before the test catches it.
    const int64_t limitHigh = INT32_MAX;
    const int64_t limitLow = INT32_MIN;
    size_t i = 0;
    int64_t value = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (i = 2; i < text.size(); ++i) {
            char c = text[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                break;
            }
            value = value * 16 + digit;
            // Hexadecimal data is not read as a negative bit pattern: "0xFFFFFFFF" reaches
            // 4294967295 at its eighth digit and returns 2147483647, not -1.
            if (value > limitHigh) {
                return INT32_MAX;
            }
        }
        return static_cast<int32_t>(value);
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Reading stops at the first character that is not a digit: "12ab" gives 12, and a text
    // without leading digits gives 0. "-2147483648" passes the limit test exactly, while
    // "-2147483649" is held at the lower limit.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (!negative && value > limitHigh) {
            return INT32_MAX;
        }
        if (negative && -value < limitLow) {
            return INT32_MIN;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

bool CDatRegistry::TagApplies(const std::string& tag, const DatOsInfo& os)
{
    bool nt = os.platformId == VER_PLATFORM_WIN32_NT;
    if (CDatFile::EqualsNoCase(tag, "ALL")) {
        return true;
    }
    if (CDatFile::EqualsNoCase(tag, "WIN9X")) {
        return os.platformId == VER_PLATFORM_WIN32_WINDOWS;
    }
    if (CDatFile::EqualsNoCase(tag, "WINNT")) {
        return nt;
    }
    if (CDatFile::EqualsNoCase(tag, "WINNT40")) {
        return nt && os.majorVersion == 4;
    }
    if (CDatFile::EqualsNoCase(tag, "WIN2000")) {
        // This holds for later NT versions as well. The next tag leaves out exactly 5.0: version
        // 5.1 satisfies both, 5.0 only this one.
        return nt && os.majorVersion >= 5;
    }
    if (CDatFile::EqualsNoCase(tag, "WIN2KLATER")) {
        return nt && ((os.majorVersion == 5 && os.minorVersion != 0) || os.majorVersion >= 6);
    }
    // The build tags follow the bitness of this program, so that a 64-bit
    // reader takes the values meant for 64-bit programs.
    if (CDatFile::EqualsNoCase(tag, "BUILD32")) {
        return !os.build64;
    }
    if (CDatFile::EqualsNoCase(tag, "BUILD64")) {
        return os.build64;
    }
    // An unknown tag does not hold, so a line whose tags are all unknown is dropped.
    return false;
}

void CDatRegistry::ParsePathLine(const std::string& value)
{
    std::vector<std::string> fields = CDatFile::SplitFields(value);
    std::string name = FieldAt(fields, 0);
    std::string key = CDatFile::QuotedText(FieldAt(fields, 1));
    if (name.empty()) {
        return;
    }
    // The search is case-sensitive, and text before the root name is ignored. A key under another
    // root gives no entry.
    size_t prefix = key.find(kLocalMachine);
    if (prefix == std::string::npos) {
        return;
    }
    // The array size counts the terminator, so 20 - 1 skips the 19 characters of the root name and
    // its backslash.
    std::string keyPath = key.substr(prefix + sizeof(kLocalMachine) - 1);
    if (keyPath.empty()) {
        return;
    }
    m_paths.push_back(PathEntry{Widen(name), Widen(keyPath)});
}

void CDatRegistry::ParseValueLine(const std::string& value, const std::wstring& driverDirectory, const DatOsInfo& os)
{
    std::vector<std::string> fields = CDatFile::SplitFields(value);
    std::string pathName = FieldAt(fields, 0);
    std::string valueName = CDatFile::QuotedText(FieldAt(fields, 1));
    // The data keeps its quotes at this stage, because they are what tells a string from a number
    // further down.
    std::string data = FieldAt(fields, 2);
    if (pathName.empty() || valueName.empty() || data.empty()) {
        return;
    }

    bool anyTag = false;
    bool applies = false;
    // Fields from the fourth on are tags, up to the first empty one. One tag that holds is enough,
    // and a line without tags applies everywhere.
    for (size_t i = 3; i < fields.size() && !fields[i].empty(); ++i) {
        anyTag = true;
        if (TagApplies(fields[i], os)) {
            applies = true;
        }
    }
    if (anyTag && !applies) {
        return;
    }

    ValueEntry entry{Widen(pathName), Widen(valueName), TypeNumber, std::wstring(), 0};
    bool quoted = data.size() >= 2 && data.front() == '"' && data.back() == '"';
    if (CDatFile::ContainsNoCase(data, "DRIVERDIR") || CDatFile::ContainsNoCase(data, "SYSTEMDIR") || quoted) {
        entry.type = TypeString;
        wchar_t systemDir[MAX_PATH] = L"";
        auto systemDirectory = [&]() -> std::wstring {
            UINT n = GetSystemDirectoryW(systemDir, MAX_PATH);
            // When the buffer is too small the call returns the size it needs, which is not below
            // MAX_PATH. That case and a failure both give an empty text, and the line is then
            // dropped.
            return (n > 0 && n < MAX_PATH) ? std::wstring(systemDir) : std::wstring();
        };
        if (CDatFile::EqualsNoCase(data, "DRIVERDIR")) {
            entry.text = driverDirectory;
        } else if (CDatFile::EqualsNoCase(data, "SYSTEMDIR")) {
            entry.text = systemDirectory();
        } else {
            size_t at = data.find("DRIVERDIR");
            std::wstring base;
            if (at != std::string::npos) {
                base = driverDirectory;
            } else if ((at = data.find("SYSTEMDIR")) != std::string::npos) {
                base = systemDirectory();
            }
            if (at != std::string::npos) {
                // Both macro names have nine letters, so one offset serves for either.
                std::string rest = data.substr(at + 9);
                if (rest.empty() || rest[0] != '+') {
                    return;
                }
                std::string suffix = CDatFile::QuotedText(CDatFile::Trim(rest.substr(1)));
                if (base.empty()) {
                    return;
                }
                // No separator is added, so the suffix must bring its own: DRIVERDIR+"\A.DLL" with
                // the folder "C:\drv" gives "C:\drv\A.DLL".
                entry.text = base + Widen(suffix);
            } else if (quoted) {
                entry.text = Widen(CDatFile::QuotedText(data));
            }
        }
        // An empty string is not stored, so a later lookup reports the value as missing. An
        // earlier line for the same value stays in force.
        if (entry.text.empty()) {
            return;
        }
    } else {
        entry.number = ParseNumber(data);
    }

    // A run of lines for the same value (different OS tags) ends with the
    // last one that applies.
    if (!m_values.empty() && m_values.back().pathName == entry.pathName && m_values.back().valueName == entry.valueName) {
        m_values.back() = entry;
    } else {
        // Only the entry stored last is compared, with case counting. Repeats separated by another
        // stored value are both kept, and Find then answers with the first. A dropped line stores
        // nothing and so does not end a run.
        m_values.push_back(entry);
    }
}

BOOL CDatRegistry::Parse(CDatFile& file, const wchar_t* driverDirectory, const DatOsInfo& os)
{
    Clear();
    std::wstring directory = driverDirectory != nullptr ? driverDirectory : L"";
    // Trailing backslashes would be doubled by macro suffixes, which start with their own.
    while (!directory.empty() && directory.back() == L'\\') {
        directory.pop_back();
    }
    for (int pass = 0; pass < 2; ++pass) {
        // Without paths or a folder the result is FALSE whatever the value lines say, so the
        // second pass is left out. An empty folder that is not null still allows it; only values
        // built on DRIVERDIR are then dropped.
        if (pass == 1 && (m_paths.empty() || driverDirectory == nullptr)) {
            break;
        }
        // Needed for the second pass, since the first leaves the position at the end of the
        // section or of the file.
        file.Rewind();
        std::string line;
        bool inSection = false;
        bool sectionSeen = false;
        while (file.ReadLine(line)) {
            if (!inSection) {
                if (!sectionSeen && CDatFile::EqualsNoCase(line, "[Install]")) {
                    inSection = true;
                    sectionSeen = true;
                }
                continue;
            }
            // ReadLine returns no empty line, so front and back are valid here. The next section
            // header ends the pass.
            if (line.front() == '[' && line.back() == ']') {
                break;
            }
            // Only the first "=" separates key and value, so a later one, as in
            // REGENTER=P,"A=B",1, stays in the value.
            size_t equals = line.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            std::string key = CDatFile::Trim(line.substr(0, equals));
            std::string value = CDatFile::Trim(line.substr(equals + 1));
            if (key.empty() || value.empty()) {
                continue;
            }
            if (pass == 0 && CDatFile::EqualsNoCase(key, "REGPATH")) {
                ParsePathLine(value);
            } else if (pass == 1 && CDatFile::EqualsNoCase(key, "REGENTER")) {
                ParseValueLine(value, directory, os);
            }
        }
    }
    // Both lists are needed for a lookup to find anything, so a half-filled result is cleared
    // rather than kept.
    if (m_paths.empty() || m_values.empty()) {
        Clear();
        return FALSE;
    }
    return TRUE;
}

const CDatRegistry::ValueEntry* CDatRegistry::Find(const wchar_t* keyPath, const wchar_t* valueName) const
{
    if (keyPath == nullptr || valueName == nullptr) {
        return nullptr;
    }
    const PathEntry* path = nullptr;
    for (const PathEntry& p : m_paths) {
        if (WideEqualsNoCase(p.keyPath, keyPath)) {
            // The first path entry with this key path decides. If a second path name stands for
            // the same key path, the values under that name are not searched.
            path = &p;
            break;
        }
    }
    if (path == nullptr) {
        return nullptr;
    }
    for (const ValueEntry& v : m_values) {
        if (WideEqualsNoCase(v.pathName, path->pathName.c_str()) && WideEqualsNoCase(v.valueName, valueName)) {
            // The pointer leads into m_values and becomes invalid with the next Clear or Parse.
            // FindString and FindNumber copy from it at once and do not pass it on.
            return &v;
        }
    }
    return nullptr;
}

bool CDatRegistry::FindString(const wchar_t* keyPath, const wchar_t* valueName, std::wstring& text) const
{
    text.clear();
    const ValueEntry* v = Find(keyPath, valueName);
    if (v == nullptr || v->type != TypeString) {
        return false;
    }
    text = v->text;
    return true;
}

bool CDatRegistry::FindNumber(const wchar_t* keyPath, const wchar_t* valueName, int32_t& number) const
{
    // Set before the lookup, so the output has a defined value of -1 even when the result is
    // false.
    number = -1;
    const ValueEntry* v = Find(keyPath, valueName);
    if (v == nullptr || v->type != TypeNumber) {
        return false;
    }
    number = v->number;
    return true;
}
