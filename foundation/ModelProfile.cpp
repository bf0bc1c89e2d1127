#include "ModelProfile.h"

#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t kLanguageSection[] = L"Language";

struct LanguageEntry {
    std::wstring section;
    WORD primary;
    WORD sub;
};

// Hexadecimal digits only; every other character is skipped. 16 bits.
WORD ReadHex(const std::wstring& text)
{
    unsigned value = 0;
    for (wchar_t c : text) {
        int digit;
        if (c >= L'0' && c <= L'9') {
            digit = c - L'0';
        } else if (c >= L'A' && c <= L'F') {
            digit = c - L'A' + 10;
        } else if (c >= L'a' && c <= L'f') {
            digit = c - L'a' + 10;
        } else {
            continue;
        }
        value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFFF;
    }
    return static_cast<WORD>(value);
}

// The entries of the [Language] section; false when memory is short.
bool ReadLanguageEntries(const wchar_t* profilePath, std::vector<LanguageEntry>& entries)
{
    entries.clear();
    std::vector<wchar_t> buffer;
    DWORD size = 260;
    DWORD n = 0;
    try {
        for (;;) {
            buffer.assign(size, L'\0');
            n = GetPrivateProfileSectionW(kLanguageSection, buffer.data(), size, profilePath);
            if (n + 2 < size) {
                break;
            }
            if (size > 1024 * 1024) {
                return false;
            }
            size += 260;
        }
        for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1) {
            std::wstring line = p;
            size_t equals = line.find(L'=');
            if (equals == std::wstring::npos || equals == 0) {
                continue;
            }
            std::wstring value = line.substr(equals + 1);
            size_t comma = value.find(L',');
            std::wstring primary = comma == std::wstring::npos ? value : value.substr(0, comma);
            std::wstring sub;
            if (comma != std::wstring::npos) {
                sub = value.substr(comma + 1);
                size_t next = sub.find(L',');
                if (next != std::wstring::npos) {
                    sub.erase(next);
                }
            }
            entries.push_back(LanguageEntry{line.substr(0, equals), ReadHex(primary), ReadHex(sub)});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Whether the section's ResDll names a file in the profile's folder.
bool ResDllExists(const LanguageEntry& entry, const wchar_t* profilePath)
{
    wchar_t resDll[MAX_PATH] = L"";
    GetPrivateProfileStringW(entry.section.c_str(), L"ResDll", L"", resDll, MAX_PATH, profilePath);
    if (resDll[0] == L'\0') {
        return false;
    }
    std::wstring folder = profilePath;
    size_t slash = folder.find_last_of(L'\\');
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    if (folder.empty()) {
        return false;
    }
    std::wstring path = folder + resDll;
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const LanguageEntry* PickFor(LANGID language, const std::vector<LanguageEntry>& entries)
{
    if (entries.empty()) {
        return nullptr;
    }
    WORD primary = language & 0x3FF;
    WORD sub = language >> 10;
    const LanguageEntry* samePrimary = nullptr;
    const LanguageEntry* english = nullptr;
    for (const LanguageEntry& e : entries) {
        if (e.primary == primary && e.sub == sub) {
            return &e;
        }
        if (samePrimary == nullptr && e.primary == primary) {
            samePrimary = &e;
        }
        if (english == nullptr && e.primary == 9) {
            english = &e;
        }
    }
    if (samePrimary != nullptr) {
        return samePrimary;
    }
    return english != nullptr ? english : &entries.front();
}

// Chosen section name (empty when none); false when memory is short.
bool ChooseSection(LANGID language, const wchar_t* profilePath, std::wstring& chosen)
{
    chosen.clear();
    std::vector<LanguageEntry> entries;
    if (!ReadLanguageEntries(profilePath, entries)) {
        return false;
    }
    const LANGID tries[] = {language, 1033};
    for (LANGID tryLanguage : tries) {
        const LanguageEntry* picked = PickFor(tryLanguage, entries);
        if (picked != nullptr && ResDllExists(*picked, profilePath)) {
            chosen = picked->section;
            return true;
        }
    }
    for (const LanguageEntry& e : entries) {
        if (ResDllExists(e, profilePath)) {
            chosen = e.section;
            return true;
        }
    }
    return true;
}

} // namespace

int SelectLanguageSectionFor(LANGID language, wchar_t* out, int* size, const wchar_t* profilePath)
{
    if (out == nullptr || size == nullptr || *size <= 0 || profilePath == nullptr || profilePath[0] == L'\0') {
        return -1;
    }
    out[0] = L'\0';
    std::wstring chosen;
    if (!ChooseSection(language, profilePath, chosen)) {
        return -3;
    }
    int needed = static_cast<int>(chosen.size()) + 1;
    if (needed > *size) {
        *size = needed;
        return -4;
    }
    wmemcpy(out, chosen.c_str(), chosen.size() + 1);
    return static_cast<int>(chosen.size());
}

int SelectLanguageSection(wchar_t* out, int* size, const wchar_t* profilePath)
{
    return SelectLanguageSectionFor(GetUserDefaultLangID(), out, size, profilePath);
}

namespace {
// The chosen section; false when none.
bool ChosenSection(const wchar_t* profilePath, std::wstring& section)
{
    wchar_t name[MAX_PATH] = L"";
    int size = MAX_PATH;
    if (SelectLanguageSection(name, &size, profilePath) <= 0) {
        return false;
    }
    section = name;
    return true;
}
} // namespace

int GetLanguageValue(const wchar_t* key, wchar_t* out, int size, const wchar_t* profilePath)
{
    if (out == nullptr || size <= 0) {
        return -1;
    }
    out[0] = L'\0';
    std::wstring section;
    if (key == nullptr || profilePath == nullptr || !ChosenSection(profilePath, section)) {
        return -1;
    }
    std::vector<wchar_t> value(4096, L'\0');
    DWORD n = GetPrivateProfileStringW(section.c_str(), key, L"", value.data(), static_cast<DWORD>(value.size()),
                                       profilePath);
    if (n == 0 || n + 1 >= value.size() || static_cast<int>(n) + 1 > size) {
        return -1;
    }
    wmemcpy(out, value.data(), n + 1);
    return 0;
}

int GetLanguageString(const wchar_t* key, wchar_t* out, int size, const wchar_t* profilePath)
{
    if (key == nullptr || out == nullptr || profilePath == nullptr) {
        return -1;
    }
    return GetLanguageValue(key, out, size, profilePath);
}

int GetLanguageInt(const wchar_t* key, int defaultValue, const wchar_t* profilePath)
{
    std::wstring section;
    if (key == nullptr || profilePath == nullptr || !ChosenSection(profilePath, section)) {
        return -1;
    }
    return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key, defaultValue, profilePath));
}
