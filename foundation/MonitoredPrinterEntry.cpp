/*
 * Keeps the per-user registry list of watched printers: looks entries up, creates them, has a
 * model library fill in their defaults, and purges those whose printer is gone.
 * GetOrCreateTargetPrnKey searches first and falls back to RegisterTargetPrinter, which purges,
 * creates the key and then calls into the library. Purging goes through PurgeBaseKey and ends in
 * DeleteRegKeyTree for both lists. No state is held in memory between calls, so the registry is
 * the sole shared state, and the order of writes and of handle closing matters to other processes.
 * SetNotifyDefaults and IsJovInvalid stand apart and serve callers that already have a key path or
 * printer name.
 */
#include "MonitoredPrinterEntry.h"

#include "DriverEnvironment.h"
#include "PrinterAccess.h"
#include "PrinterPresence.h"

#include <winspool.h>

#include <cwchar>
#include <string>
#include <vector>

const wchar_t kLocalTargetKey[] = L"Software\\KAVRI\\JOV3\\JOVData\\QDLTarget";
const wchar_t kNetworkTargetKey[] = L"Software\\KAVRI\\JOV3\\JOVData\\QDNTarget";
const wchar_t kEntryNameValue[] = L"Name";
const wchar_t kEntrySettingValue[] = L"Setting";
const wchar_t kEntryTimerValue[] = L"Timer";
const wchar_t kEntryNotifyKey[] = L"Notify";
const wchar_t kJovSettingValue[] = L"JOVSetting";

namespace {

const int kNameChars = 260;           // subkey names and Name values
const DWORD kSettingDeleting = 255;
const DWORD kDefaultTimer = 10;
const DWORD kSectionChars = 32767;    // the most a profile section gives

// A key handle closed when it goes out of scope.
class KeyHolder {
public:
    KeyHolder() : m_key(nullptr) {}
    ~KeyHolder() { Close(); }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    // Releases a key still held before handing out the address, so reusing one holder for a second
    // open does not leak the first handle.
    HKEY* Out() { Close(); return &m_key; }
    HKEY Get() const { return m_key; }
    void Close()
    {
        if (m_key != nullptr) {
            RegCloseKey(m_key);
            m_key = nullptr;
        }
    }

private:
    HKEY m_key;
};

bool IsEmptyText(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

const wchar_t* BaseKeyPath(BOOL network) { return network ? kNetworkTargetKey : kLocalTargetKey; }

// The REG_SZ value `name` of the key, terminated, at most size - 1 characters.
bool ReadString(HKEY key, const wchar_t* name, wchar_t* out, int size)
{
    // Emptied first, so a false return leaves an empty string and not stale text.
    out[0] = L'\0';
    // One character more than the output, so that a value without its
    // terminator still comes back terminated.
    std::vector<wchar_t> buffer(size + 1, L'\0');
    DWORD type = 0;
    // The query is told about size characters, not the extra one. A longer value makes it fail,
    // which ends in false instead of truncated text.
    DWORD bytes = static_cast<DWORD>(size * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    // bytes now holds the stored length. At most it equals size characters, which puts this
    // terminator in the extra element; an odd byte count rounds down.
    buffer[bytes / sizeof(wchar_t)] = L'\0';
    // With size 260, a text of 259 characters fits. An unterminated value of 260 characters passes
    // the query but is refused here, because wcscpy would need 261.
    if (wcslen(buffer.data()) >= static_cast<size_t>(size)) {
        return false;
    }
    wcscpy(out, buffer.data());
    return true;
}

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD bytes = sizeof(value);
    // A value of another type can be copied into value before the type test fails, so callers may
    // use it only after a true return.
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) == ERROR_SUCCESS &&
           type == REG_DWORD && bytes == sizeof(value);
}

bool WriteDword(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

// Name of the index-th subkey; false at the end of the list (or on failure).
bool EnumSubkey(HKEY key, DWORD index, wchar_t* name, DWORD nameChars)
{
    // The length is both input and output of the call and is reset here for each subkey; on input
    // it counts the terminator too.
    DWORD length = nameChars;
    LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    return result == ERROR_SUCCESS && name[0] != L'\0';
}

bool JoinKeyPath(wchar_t* out, size_t outChars, const wchar_t* base, const wchar_t* sub)
{
    // _snwprintf returns a negative number when the text is cut off, and exactly outChars when it
    // fits without its terminator. Both count as failure, and out may then be unterminated.
    int n = _snwprintf(out, outChars, L"%s\\%s", base, sub);
    return n >= 0 && static_cast<size_t>(n) < outChars;
}

// Whether a local entry's printer is gone or unusable.
bool IsStaleLocalEntry(HKEY entry)
{
    wchar_t name[kNameChars];
    if (!ReadString(entry, kEntryNameValue, name, kNameChars) || name[0] == L'\0') {
        return true;
    }
    // A printer that cannot be opened only now (spooler restarting, print
    // server out of reach) keeps its entry.
    HANDLE printer = nullptr;
    const PrinterPresence presence = OpenPrinterIfPresent(name, &printer);
    // Just a Gone answer makes the entry stale here; an entry wrongly deleted would lose the
    // settings stored under it.
    if (presence != PrinterPresence::Present) {
        return presence == PrinterPresence::Gone;
    }
    bool stale = false;
    DWORD needed = 0;
    // This call is expected to fail: without a buffer it merely reports the size needed. If it
    // fails for another reason, needed stays too small and the entry is kept.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_2W)) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            stale = IsEmptyText(info->pDriverName) || IsEmptyText(info->pPrintProcessor);
        }
    }
    // Information that cannot be read at all keeps the entry.
    ClosePrinter(printer);
    return stale;
}

bool IsStaleNetworkEntry(HKEY entry)
{
    wchar_t name[kNameChars];
    // No attempt is made to reach the port, so a network printer that is switched off does not
    // lose its entry.
    return !ReadString(entry, kEntryNameValue, name, kNameChars) || name[0] == L'\0';
}

// Visits the entries of one base key and deletes the stale ones. After a
// deletion the same index is looked at again, since the following subkeys
// move up; an entry that stays (left alone, or its deletion failed) moves on.
int PurgeBaseKey(const wchar_t* basePath, bool network)
{
    KeyHolder base;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, basePath, 0, KEY_READ, base.Out()) != ERROR_SUCCESS) {
        return -1;
    }
    DWORD index = 0;
    wchar_t sub[kNameChars + 1];
    while (EnumSubkey(base.Get(), index, sub, kNameChars + 1)) {
        bool stale = false;
        {
            // The inner scope closes the entry before it is deleted below. Windows removes a
            // deleted key only once its last handle is closed, so an open one here would keep it
            // alive.
            KeyHolder entry;
            if (RegOpenKeyExW(base.Get(), sub, 0, KEY_READ, entry.Out()) != ERROR_SUCCESS) {
                ++index;   // cannot be looked at: left alone
                continue;
            }
            stale = network ? IsStaleNetworkEntry(entry.Get()) : IsStaleLocalEntry(entry.Get());
        }
        if (!stale) {
            ++index;
            continue;
        }
        wchar_t path[2 * kNameChars];
        if (!JoinKeyPath(path, 2 * kNameChars, basePath, sub)) {
            ++index;
            continue;
        }
        // Local entries are marked as being deleted first; network entries are removed directly.
        int deleted = network ? DeleteRegKeyTree(path) : DeleteTargetPrnKey(path);
        // With three entries of which the second is stale, index 1 is deleted and the former third
        // entry is then read at index 1. Advancing here after a success would skip it.
        if (deleted != 0) {
            ++index;
        }
    }
    return 0;
}

// The three digits of an item line "ITEMnnn=..." and the text after "=".
bool ParseItemLine(const wchar_t* line, wchar_t digits[4], const wchar_t** valueText)
{
    // "ITEM012=3" gives digits "012" and text "3", while "ITEM12=3" fails at the "=" in the third
    // digit's place. The tests run left to right and stop at a terminator, so a short line is not
    // read past its end.
    if (_wcsnicmp(line, L"ITEM", 4) != 0) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (line[4 + i] < L'0' || line[4 + i] > L'9') {
            return false;
        }
        digits[i] = line[4 + i];
    }
    digits[3] = L'\0';
    if (line[7] != L'=') {
        return false;
    }
    *valueText = line + 8;
    return true;
}

// A decimal number with an optional sign, saturating at the DWORD range;
// anything after the digits is ignored.
DWORD ParseDecimal(const wchar_t* text)
{
    while (*text == L' ' || *text == L'\t') {
        ++text;
    }
    bool negative = false;
    if (*text == L'-' || *text == L'+') {
        negative = *text == L'-';
        ++text;
    }
    unsigned long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + static_cast<unsigned>(*text - L'0');
        // Clamping at each digit keeps the next multiplication far inside 64 bits, however long
        // the number is. "5000000000" ends as 4294967295.
        if (value > 0xFFFFFFFFull) {
            value = 0xFFFFFFFFull;
        }
    }
    DWORD result = static_cast<DWORD>(value);
    // The negative value wraps as in two's complement: "-1" becomes 0xFFFFFFFF.
    return negative ? static_cast<DWORD>(0u - result) : result;
}

} // namespace

// Scans the entries in enumeration order and returns the first match. Entries that cannot be
// opened or have no readable Name are passed over, so one damaged entry does not hide the others.
int GetTargetPrnKey(const wchar_t* name, BOOL network, wchar_t* keyPath, int keyPathSize)
{
    if (keyPath != nullptr && keyPathSize > 0) {
        keyPath[0] = L'\0';
    }
    if (IsEmptyText(name) || keyPath == nullptr || keyPathSize <= 0) {
        return 4;
    }
    const wchar_t* basePath = BaseKeyPath(network);
    KeyHolder base;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, basePath, 0, KEY_READ, base.Out()) != ERROR_SUCCESS) {
        return 4;
    }
    wchar_t sub[kNameChars + 1];
    for (DWORD index = 0; EnumSubkey(base.Get(), index, sub, kNameChars + 1); ++index) {
        KeyHolder entry;
        if (RegOpenKeyExW(base.Get(), sub, 0, KEY_READ, entry.Out()) != ERROR_SUCCESS) {
            continue;
        }
        wchar_t entryName[kNameChars];
        if (!ReadString(entry.Get(), kEntryNameValue, entryName, kNameChars)) {
            continue;
        }
        // An ordinal comparison does not depend on the user's locale, so the same name matches the
        // same entry under any language setting.
        if (CompareStringOrdinal(entryName, -1, name, -1, TRUE) != CSTR_EQUAL) {
            continue;
        }
        if (!JoinKeyPath(keyPath, static_cast<size_t>(keyPathSize), basePath, sub)) {
            keyPath[0] = L'\0';
            return 5;
        }
        return 0;
    }
    return 1;
}

int CreateTargetPrnKey(const wchar_t* name, BOOL network, wchar_t* keyPath, int keyPathSize)
{
    if (keyPath != nullptr && keyPathSize > 0) {
        keyPath[0] = L'\0';
    }
    if (IsEmptyText(name) || keyPath == nullptr || keyPathSize <= 0) {
        return 2;
    }
    const wchar_t* basePath = BaseKeyPath(network);
    {
        // The base key is made on its own so that its failure can be told apart (4) from that of
        // an entry (3). The handle can close at once because entries are created by their full
        // path.
        KeyHolder base;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, basePath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, base.Out(), nullptr) != ERROR_SUCCESS) {
            return 4;
        }
    }
    // Indexes up to the largest the 16-digit format can express as an int.
    for (int index = 0; index >= 0; ++index) {
        wchar_t path[MAX_PATH];
        // Index 0 gives a subkey named P0000000000000000. Unlike the caller's buffer, this local
        // one has a fixed size, hence the separate result 6.
        int n = _snwprintf(path, MAX_PATH, L"%s\\P%016d", basePath, index);
        if (n < 0 || n >= MAX_PATH) {
            return 6;
        }
        KeyHolder entry;
        DWORD disposition = 0;
        // Create-or-open in one call is what claims an index: if two processes try the same one,
        // just one is told that it created the key, and the other moves on. Gaps are reused, so
        // with indexes 0 and 2 taken the new entry gets 1.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            entry.Out(), &disposition) != ERROR_SUCCESS) {
            // A failing create fails again at the next index: stop here.
            return 3;
        }
        if (disposition == REG_OPENED_EXISTING_KEY) {
            continue;
        }
        // The size of a REG_SZ value is in bytes and includes the terminator.
        const DWORD nameBytes = static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t));
        if (RegSetValueExW(entry.Get(), kEntryNameValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           nameBytes) != ERROR_SUCCESS) {
            return 2;
        }
        // n does not count the terminator, so the output needs n + 1 characters.
        if (static_cast<size_t>(n) + 1 > static_cast<size_t>(keyPathSize)) {
            return 5;
        }
        wcscpy(keyPath, path);
        WriteDword(entry.Get(), kEntrySettingValue, 0);
        WriteDword(entry.Get(), kEntryTimerValue, kDefaultTimer);
        DWORD setting = 1;
        // The two writes above are not checked one by one. Success is judged by reading Setting
        // back, so a failed Timer write does not change the result.
        return ReadDword(entry.Get(), kEntrySettingValue, setting) && setting == 0 ? 0 : 1;
    }
    return 3;
}

int GetOrCreateTargetPrnKey(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId,
                            BOOL* network, wchar_t* keyPath, int keyPathSize, int* created)
{
    // With both names empty this is FALSE, and the empty name is then refused by the lookup and by
    // the creation, giving result 1.
    const BOOL isNetwork = IsEmptyText(printerName) && !IsEmptyText(portName);
    if (network != nullptr) {
        *network = isNetwork;
    }
    const wchar_t* name = isNetwork ? portName : printerName;
    // Any nonzero result leads to registration, including a base key that does not exist yet,
    // which CreateTargetPrnKey then makes.
    if (GetTargetPrnKey(name, isNetwork, keyPath, keyPathSize) == 0) {
        return 0;
    }
    int result = RegisterTargetPrinter(printerName, portName, modelId, isNetwork, keyPath, keyPathSize);
    if (created != nullptr) {
        *created = result == 0 ? 1 : 0;
    }
    return result;
}

int RegisterTargetPrinter(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId,
                          BOOL network, wchar_t* keyPath, int keyPathSize)
{
    // The result is ignored because it is -1 whenever either list is missing, as on first use.
    // Purging before creating lets the new entry take an index that has just become free.
    PurgeTargetPrnKeys();
    const wchar_t* name = network ? portName : printerName;
    if (CreateTargetPrnKey(name, network, keyPath, keyPathSize) != 0) {
        return 1;
    }
    // Copies: the engine that is called may be the caller's own library,
    // and storing its new printer may replace the texts the caller passed.
    const std::wstring printerText = printerName != nullptr ? printerName : L"";
    const std::wstring portText = portName != nullptr ? portName : L"";
    const std::wstring modelText = modelId != nullptr ? modelId : L"";
    const wchar_t* printer = printerText.c_str();
    const wchar_t* port = portText.c_str();
    const wchar_t* model = modelText.c_str();
    wchar_t driver[MAX_PATH] = L"";
    GetPrinterDriverName(printer, driver, MAX_PATH);
    wchar_t library[MAX_PATH] = L"";
    // Only a full path from the model profile is loaded, never a bare name.
    if (!GetPrnDllPath(library, MAX_PATH, driver, model, printer) || !IsFileExist(library)) {
        return 4;
    }
    HMODULE module = LoadLibraryW(library);
    if (module == nullptr) {
        return 4;
    }
    auto setDefaults =
        reinterpret_cast<PrSetRegDefaultValueProc>(reinterpret_cast<void*>(GetProcAddress(module, "PrSetRegDefaultValue")));
    // Stands as the result when the library lacks the export.
    int result = 5;
    if (setDefaults != nullptr) {
        result = setDefaults(printer, driver, port, model, nullptr);
    }
    // Must follow the call, as setDefaults points into the library's code. The result is a plain
    // int and stays valid afterwards.
    FreeLibrary(module);
    return result;
}

int DeleteTargetPrnKey(const wchar_t* keyPath)
{
    if (IsEmptyText(keyPath)) {
        return -1;
    }
    {
        KeyHolder entry;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, entry.Out()) != ERROR_SUCCESS) {
            return -1;
        }
        // The mark comes before the deletion so that another process reading the entry meanwhile
        // can see it is going away. Its own failure does not stop the deletion.
        WriteDword(entry.Get(), kEntrySettingValue, kSettingDeleting);
    }
    return DeleteRegKeyTree(keyPath);
}

// Recurses into subkeys first because RegDeleteKeyW refuses a key that still has any. On failure
// the walk stops, and subkeys removed until then stay removed.
int DeleteRegKeyTree(const wchar_t* keyPath)
{
    if (IsEmptyText(keyPath) || wcslen(keyPath) > MAX_PATH) {
        return -1;
    }
    {
        // This scope ends before RegDeleteKeyW, so the key's own handle does not delay its
        // removal.
        KeyHolder key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
            return -1;
        }
        // Always the first remaining subkey: each one is gone when its own
        // tree has been deleted. One that stays ends the walk as a failure.
        wchar_t sub[MAX_PATH + 1];
        wchar_t previous[MAX_PATH + 1] = L"";
        while (EnumSubkey(key.Get(), 0, sub, MAX_PATH + 1)) {
            // A subkey can report success yet still be listed, for example while another process
            // holds it open. Without this comparison the loop would keep returning to it without
            // end.
            if (CompareStringOrdinal(sub, -1, previous, -1, TRUE) == CSTR_EQUAL) {
                return -1;
            }
            wchar_t path[MAX_PATH + 1];
            if (!JoinKeyPath(path, MAX_PATH + 1, keyPath, sub)) {
                return -1;
            }
            if (DeleteRegKeyTree(path) != 0) {
                return -1;
            }
            wcscpy(previous, sub);
        }
    }
    return RegDeleteKeyW(HKEY_CURRENT_USER, keyPath) == ERROR_SUCCESS ? 0 : -1;
}

int PurgeTargetPrnKeys()
{
    // Both lists are visited even when the first one is missing.
    const int local = PurgeBaseKey(kLocalTargetKey, false);
    const int network = PurgeBaseKey(kNetworkTargetKey, true);
    // The result is -1 if either list could not be opened, even though the other one has been
    // purged.
    return local == 0 && network == 0 ? 0 : -1;
}

bool SetNotifyDefaults(const wchar_t* keyPath, const wchar_t* section, const wchar_t* profilePath)
{
    if (IsEmptyText(keyPath) || IsEmptyText(section) || IsEmptyText(profilePath)) {
        return false;
    }
    wchar_t notifyPath[MAX_PATH];
    if (!JoinKeyPath(notifyPath, MAX_PATH, keyPath, kEntryNotifyKey)) {
        return false;
    }
    KeyHolder notify;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, notifyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        notify.Out(), &disposition) != ERROR_SUCCESS) {
        return false;
    }
    const bool existed = disposition == REG_OPENED_EXISTING_KEY;
    // A missing ITEMNUM reads as 0 and ends the work. The Notify key has been created by then and
    // stays; a later call still fills it, since its values are missing.
    const int itemCount = static_cast<int>(GetPrivateProfileIntW(section, L"ITEMNUM", 0, profilePath));
    if (itemCount <= 0) {
        return false;
    }
    std::vector<wchar_t> text(kSectionChars, L'\0');
    DWORD length = GetPrivateProfileSectionW(section, text.data(), kSectionChars, profilePath);
    // A section that does not fit is reported as the buffer size less 2, here 32765.
    if (length == 0 || length >= kSectionChars - 2) {
        return false;   // missing, or filled the buffer: cut off somewhere
    }
    // The section comes as terminated lines followed by one more terminator, and length leaves out
    // that last one. The loop relies on it: the empty line found there ends the walk.
    text[length] = L'\0';
    int handled = 0;
    // ITEMNUM limits how many item lines are taken, in file order: with ITEMNUM=2 and three items,
    // the third is ignored. The ITEMNUM line itself is skipped, because "N" is not a digit.
    for (const wchar_t* line = text.data(); *line != L'\0' && handled < itemCount; line += wcslen(line) + 1) {
        wchar_t digits[4];
        const wchar_t* valueText = nullptr;
        if (!ParseItemLine(line, digits, &valueText)) {
            continue;
        }
        // Counts kept values as well, so the limit refers to lines in the profile and not to
        // values written.
        ++handled;
        DWORD current = 0;
        if (existed && ReadDword(notify.Get(), digits, current)) {
            continue;   // the user's choice stays
        }
        WriteDword(notify.Get(), digits, ParseDecimal(valueText));
    }
    return true;
}

bool IsJovInvalid(const wchar_t* printerName)
{
    if (IsEmptyText(printerName)) {
        return false;
    }
    HANDLE printer = nullptr;
    const PrinterPresence presence = OpenPrinterIfPresent(printerName, &printer);
    if (presence != PrinterPresence::Present) {
        return presence == PrinterPresence::Gone;
    }
    // Zeroed so that a value shorter than four bytes still gives a defined number: a single byte 1
    // reads as 1. A longer value makes the query fail and counts as not set.
    BYTE data[4] = {};
    DWORD type = 0;
    DWORD needed = 0;
    DWORD result = GetPrinterDataW(printer, const_cast<wchar_t*>(kJovSettingValue), &type, data, sizeof(data), &needed);
    // Closed before the result is examined, so both outcomes below release the printer.
    ClosePrinter(printer);
    if (result != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    memcpy(&value, data, sizeof(value));
    return value == 1;
}
