/*
 * Picks the [Language] entry that suits the user from a profile file and reads values from the
 * section it names. The public getters first choose a section through ChosenSection and then read
 * the key, with profile reads going through CProfileReads. That class keeps answers for the whole
 * process under one lock, and checks write time and size before reusing them. CProfileReadScope
 * saves further work by remembering file attributes per thread while a scope is open.
 */
#include "ModelProfile.h"

#include "ThreadValue.h"

#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t kLanguageSection[] = L"Language";

// The files examined within this thread's read scopes (CProfileReadScope).
struct ScopedFile {
    std::wstring path;
    BOOL ok;
    WIN32_FILE_ATTRIBUTE_DATA data;
};
CThreadValue<int> t_scopeDepth;
CThreadValue<std::vector<ScopedFile>*> t_scopeFiles;

// Returns the remembered attributes while this thread has a scope open, else asks the file system.
// Inside a scope the first remembered result stands, failures included, so a change to the file
// goes unnoticed here until the outermost scope ends.
BOOL ExamineFile(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    std::vector<ScopedFile>* files = t_scopeDepth.Get() > 0 ? t_scopeFiles.Get() : nullptr;
    if (!files)
        return GetFileAttributesExW(path, GetFileExInfoStandard, data);
    for (const ScopedFile& f : *files) {
        if (f.path == path) {
            *data = f.data;
            return f.ok;
        }
    }
    BOOL ok = GetFileAttributesExW(path, GetFileExInfoStandard, data);
    try {
        files->push_back(ScopedFile{path, ok, *data});
    } catch (...) {
    }
    return ok;
}

// What the profile calls answered, per profile file, kept while the file's
// write time and size stay the same: a status poll asks the same few
// questions of an unchanged file every time, and each system profile call
// opens and parses the file anew. A file that cannot be examined is read
// directly every time.
class CProfileReads {
public:
    // GetPrivateProfileSectionW with a buffer of `size` characters.
    static DWORD Section(const wchar_t* section, wchar_t* out, DWORD size, const wchar_t* path)
    {
        return Lookup(L'S', section, L"", L"", size, out, path, [&]() {
            return GetPrivateProfileSectionW(section, out, size, path);
        });
    }
    // GetPrivateProfileStringW.
    static DWORD String(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, wchar_t* out,
                        DWORD size, const wchar_t* path)
    {
        return Lookup(L'T', section, key, fallback, size, out, path, [&]() {
            return GetPrivateProfileStringW(section, key, fallback, out, size, path);
        });
    }
    // GetPrivateProfileIntW.
    static UINT Int(const wchar_t* section, const wchar_t* key, int fallback, const wchar_t* path)
    {
        wchar_t number[16];
        // The default is part of the question, because it decides the answer when the key is
        // missing; as text it fits Lookup's fallback parameter.
        _snwprintf(number, 16, L"%d", fallback);
        number[15] = L'\0';
        UINT value = 0;
        // There is no text buffer, so the number travels in result: a miss sets value in the
        // lambda, a hit sets it through the last argument.
        Lookup(L'I', section, key, number, 1, nullptr, path, [&]() {
            value = GetPrivateProfileIntW(section, key, fallback, path);
            return static_cast<DWORD>(value);
        }, &value);
        return value;
    }

private:
    struct Answer {
        DWORD result;
        std::wstring text; // the output buffer's used part (with its terminators)
    };
    struct File {
        FILETIME written;
        ULONGLONG size;
        std::map<std::wstring, Answer> answers;
    };
    static const size_t kMaxAnswers = 512;
    static const size_t kMaxFiles = 16;

    // File systems keep write times in steps of a few milliseconds: a file
    // written twice within one step keeps its time. A file written in the
    // last two seconds (or with a write time ahead of the clock) is read
    // directly, so such a second write is never hidden.
    static bool IsRecent(const FILETIME& written)
    {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const ULONGLONG at = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
        const ULONGLONG clock = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        const ULONGLONG kSettled = 2ull * 10000000ull; // 2 s in 100 ns units
        // A file written 1.5 s ago gives at + 20,000,000, which is 5,000,000 units past the clock,
        // so it counts as recent.
        return at + kSettled > clock;
    }

    // The output buffer holds `result` characters and, for a section, its
    // two terminators; otherwise one.
    static size_t UsedChars(wchar_t kind, DWORD result, DWORD size)
    {
        // A section of 10 characters in a buffer of 260 gives 12, a string of 10 gives 11; the
        // result never exceeds the buffer size.
        size_t used = static_cast<size_t>(result) + (kind == L'S' ? 2 : 1);
        return used < size ? used : size;
    }

    // Answers from the cache when the file is unchanged, else calls read and stores what it left
    // in out. When the file cannot be examined, is a directory, was written recently, or memory is
    // short for the keys, it simply calls read. The lock is not held during read, so two threads
    // may read the same answer and both store it.
    template <class F>
    static DWORD Lookup(wchar_t kind, const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                        DWORD size, wchar_t* out, const wchar_t* path, F&& read, UINT* number = nullptr)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!path || !path[0] || !ExamineFile(path, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsRecent(data.ftLastWriteTime))
            return read();
        const ULONGLONG length = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        std::wstring name;
        std::wstring question;
        try {
            name = path;
            for (wchar_t& c : name)
                c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
            question.reserve(64);
            question += kind;
            // The buffer size belongs to the question since it decides where an answer is cut off,
            // and it also ensures that a stored text fits the caller's buffer. Reading [Language]
            // with 260 characters asks S260, Language and two empty parts, each part led by the
            // separator.
            question += std::to_wstring(size);
            for (const wchar_t* part : {section, key, fallback}) {
                question += L'\x1F';
                question += part ? part : L"\x1E";
            }
        } catch (const std::bad_alloc&) {
            return read();
        }
        AcquireSRWLockExclusive(&s_lock);
        try {
            auto found = Files().find(name);
            if (found != Files().end()) {
                File& file = found->second;
                if (CompareFileTime(&file.written, &data.ftLastWriteTime) != 0 || file.size != length) {
                    // One changed stamp makes every stored answer of the file stale, so the entry
                    // goes as a whole.
                    Files().erase(found);
                } else {
                    auto answer = file.answers.find(question);
                    if (answer != file.answers.end()) {
                        const Answer& a = answer->second;
                        if (out)
                            wmemcpy(out, a.text.data(), a.text.size());
                        if (number)
                            *number = a.result;
                        DWORD result = a.result;
                        ReleaseSRWLockExclusive(&s_lock);
                        return result;
                    }
                }
            }
        } catch (...) {
        }
        ReleaseSRWLockExclusive(&s_lock);

        DWORD result = read();
        // Kept only when the file did not change while it was read.
        WIN32_FILE_ATTRIBUTE_DATA after;
        // This asks the file system directly and not ExamineFile, whose scope copy would hide a
        // change made during the read.
        if (!GetFileAttributesExW(path, GetFileExInfoStandard, &after) ||
            CompareFileTime(&after.ftLastWriteTime, &data.ftLastWriteTime) != 0 ||
            after.nFileSizeHigh != data.nFileSizeHigh || after.nFileSizeLow != data.nFileSizeLow)
            return result;
        AcquireSRWLockExclusive(&s_lock);
        try {
            if (Files().size() >= kMaxFiles && Files().find(name) == Files().end())
                Files().clear();
            File& file = Files()[name];
            if (file.answers.empty() || CompareFileTime(&file.written, &data.ftLastWriteTime) != 0 ||
                file.size != length) {
                file.answers.clear();
                file.written = data.ftLastWriteTime;
                file.size = length;
            }
            if (file.answers.size() >= kMaxAnswers)
                file.answers.clear();
            Answer& a = file.answers[question];
            a.result = result;
            if (out)
                a.text.assign(out, UsedChars(kind, result, size));
        } catch (...) {
            // A failure may leave an answer with a result but no text, which a later hit would
            // return; emptying everything rules that out.
            Files().clear();
        }
        ReleaseSRWLockExclusive(&s_lock);
        return result;
    }

    static std::map<std::wstring, File>& Files()
    {
        static std::map<std::wstring, File> files;
        return files;
    }
    static SRWLOCK s_lock;
};

SRWLOCK CProfileReads::s_lock = SRWLOCK_INIT;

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
        // Each digit shifts the value by four bits and the mask keeps the last four digits: 0x0409
        // gives 0x0409 as the x is skipped, 12345 gives 0x2345.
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
            n = CProfileReads::Section(kLanguageSection, buffer.data(), size, profilePath);
            // A section cut off by the buffer returns size - 2, so n + 2 equals size and the loop
            // tries again with 520 instead of 260 characters, and so on until a little over
            // 1,048,576.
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
                // Fields after the second are dropped: 09,01,x gives primary 9 and sub 1, and a
                // value without a comma gives sub 0.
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
    CProfileReads::String(entry.section.c_str(), L"ResDll", L"", resDll, MAX_PATH, profilePath);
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
    // Not cached, so a library added or removed later is noticed even while the profile is
    // unchanged.
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Ranks the entries for one language: exact match, then the first with the same primary language,
// then the first English one, then the first of all. The result points into entries, so the vector
// must stay alive and unchanged while it is used; null comes only from an empty list.
const LanguageEntry* PickFor(LANGID language, const std::vector<LanguageEntry>& entries)
{
    if (entries.empty()) {
        return nullptr;
    }
    // The low 10 bits are the primary language and the upper 6 the sublanguage: 1033 is 0x0409,
    // which splits into 9 and 1.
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
    // PickFor gives one candidate per language and its library may be missing, so US English is
    // tried next and then the entries in file order.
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
    // The terminator counts: a name of 7 characters needs 8. When out is too small, *size gets the
    // needed count and out stays empty; on success *size is left alone.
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
    // Zero means no section and negative values are errors, a name too long for the buffer among
    // them; both count as none here.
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
    DWORD n = CProfileReads::String(section.c_str(), key, L"", value.data(), static_cast<DWORD>(value.size()),
                                    profilePath);
    // An empty or missing value fails like an error does. A length of 4095 fills the work buffer
    // and may be cut off, so it is refused; a value of 10 characters needs a size of at least 11.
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

// Without a usable section the result is -1, not defaultValue, which applies only when the section
// was found but the key was not.
int GetLanguageInt(const wchar_t* key, int defaultValue, const wchar_t* profilePath)
{
    std::wstring section;
    if (key == nullptr || profilePath == nullptr || !ChosenSection(profilePath, section)) {
        return -1;
    }
    return static_cast<int>(CProfileReads::Int(section.c_str(), key, defaultValue, profilePath));
}

CProfileReadScope::CProfileReadScope()
{
    // Scopes nest: just the outermost one makes the list. If memory is short there is none, and
    // ExamineFile asks the file system each time.
    const int depth = t_scopeDepth.Get();
    t_scopeDepth.Set(depth + 1);
    if (depth == 0 && !t_scopeFiles.Get())
        t_scopeFiles.Set(new (std::nothrow) std::vector<ScopedFile>());
}

CProfileReadScope::~CProfileReadScope()
{
    const int depth = t_scopeDepth.Get() - 1;
    t_scopeDepth.Set(depth);
    if (depth == 0) {
        delete t_scopeFiles.Get();
        t_scopeFiles.Set(nullptr);
    }
}
