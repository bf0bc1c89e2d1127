/*
 * Keeps the status values of a monitored printer in its registry entry under HKEY_CURRENT_USER,
 * and reads back the flags that decide on sound and popup. FindPrinterEntryKey turns a printer
 * name or a port into the path of the entry, and CStatusEntry reads and writes the values there. A
 * CStatusEntry either opens its own key for one use or borrows the one that CHeldStatusEntry keeps
 * open between polls. The held key is reused only while a change notification on the list of
 * entries is pending, and a write that meets a deleted key looks the entry up once more. The free
 * functions at the end do a fresh look-up on each call.
 */
#include "StatusValues.h"

#include "MonitoredPrinterEntry.h"

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t kStatusValue[] = L"Status";
const wchar_t kChannelValue[] = L"Channel";
const wchar_t kComStatusValue[] = L"ComStatus";
const wchar_t kSoundNotifyValue[] = L"SoundNotifyEnable";
const wchar_t kNotifySubkey[] = L"Notify";
// Size in characters, terminator included, that a text buffer given to GetNextNotifyItem must
// have.
const int kNotifyTextChars = 260;

struct NotifyItem {
    int textId;
    int notifyClass;
};
// The row order is the order of enumeration. The classes are those of the notification class
// column in StatusInfoTable; its classes 1, 14 and 999 are not offered here.
const NotifyItem kNotifyItems[] = {
    {1001, 12}, {1002, 11}, {1003, 9}, {1004, 501}, {1005, 13},
};
const int kNotifyItemRows = sizeof(kNotifyItems) / sizeof(kNotifyItems[0]);

bool IsEmptyText(const wchar_t* text) { return !text || !text[0]; }

// Reads a DWORD value; false when it is missing or not a DWORD.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value)
{
    // The result goes through a local, so on failure *value keeps what the caller put there. The
    // size test refuses a value marked REG_DWORD that holds fewer than four bytes.
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    *value = data;
    return true;
}

} // namespace

// The name takes precedence and the port counts only when the name is null or empty; with both
// empty nothing is looked up and the result is false. The path is relative to HKEY_CURRENT_USER.
bool FindPrinterEntryKey(const wchar_t* printer, const wchar_t* port, wchar_t* keyPath, int keyPathSize)
{
    if (!keyPath || keyPathSize <= 0)
        return false;
    keyPath[0] = L'\0';
    int result = 1;
    if (!IsEmptyText(printer))
        result = GetTargetPrnKey(printer, FALSE, keyPath, keyPathSize);
    else if (!IsEmptyText(port))
        result = GetTargetPrnKey(port, TRUE, keyPath, keyPathSize);
    // An empty path counts as not found even when the look-up reports success, because opening an
    // empty subkey name would give HKEY_CURRENT_USER itself.
    return result == 0 && keyPath[0];
}

CHeldStatusEntry::CHeldStatusEntry()
    : m_list(nullptr), m_listChanged(nullptr), m_listNetwork(false), m_armed(false), m_arms(0), m_key(nullptr),
      m_notify(nullptr), m_watched(false)
{
    m_keyPath[0] = L'\0';
}

CHeldStatusEntry::~CHeldStatusEntry()
{
    // Reset leaves the list watch alone, so the list and its event are closed here. The list goes
    // first, since closing a key with a pending notification signals the event, which must still
    // exist then.
    Reset();
    if (m_list)
        RegCloseKey(m_list);
    if (m_listChanged)
        CloseHandle(m_listChanged);
}

void CHeldStatusEntry::Reset()
{
    // The subkey belongs to the entry being let go; kept, it would answer for the next printer.
    DropNotifyKey();
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
    m_watched = false;
    m_keyPath[0] = L'\0';
}

void CHeldStatusEntry::Drop() { Reset(); }

// Opened on first use and kept with the entry, so the caller must not close it. A failed open is
// not remembered: a missing subkey is tried again at the next call.
HKEY CHeldStatusEntry::NotifyKey()
{
    if (!m_notify && m_key && RegOpenKeyExW(m_key, kNotifySubkey, 0, KEY_QUERY_VALUE, &m_notify) != ERROR_SUCCESS)
        m_notify = nullptr;
    return m_notify;
}

void CHeldStatusEntry::DropNotifyKey()
{
    if (m_notify)
        RegCloseKey(m_notify);
    m_notify = nullptr;
}

// Returns a key that this object owns, or null when the printer has no entry. A null name or port
// is treated as empty.
HKEY CHeldStatusEntry::Key(const wchar_t* printer, const wchar_t* port)
{
    const std::wstring printerText = printer ? printer : L"";
    const std::wstring portText = port ? port : L"";
    // A notification that fired is used up (the event resets itself).
    const bool changed = m_armed && WaitForSingleObject(m_listChanged, 0) != WAIT_TIMEOUT;
    // Marks the watch as used up, so that it is set again further down.
    if (changed)
        m_armed = false;
    if (m_key && m_watched && !changed && printerText == m_printer && portText == m_port)
        return m_key;
    Reset();
    m_printer = printerText;
    m_port = portText;
    // The list the entry is in: by port among the network entries when the
    // printer name is empty.
    const bool network = m_printer.empty() && !m_port.empty();
    // A watch covers one list only, so changing between the local and the network list needs a new
    // key and a new notification.
    if (m_list && network != m_listNetwork) {
        RegCloseKey(m_list);
        m_list = nullptr;
        m_armed = false;
    }
    if (!m_list && RegOpenKeyExW(HKEY_CURRENT_USER, network ? kNetworkTargetKey : kLocalTargetKey, 0, KEY_NOTIFY,
                                 &m_list) != ERROR_SUCCESS)
        m_list = nullptr;
    m_listNetwork = network;
    if (!m_listChanged)
        m_listChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Armed before the look-up, so that no change after it goes unseen.
    // One pending notification is enough: while a printer has no entry the
    // look-up runs at every poll, but the list is armed again only once
    // the notification has fired.
    if (!m_armed && m_list && m_listChanged) {
        // Only subkeys added to or removed from the list itself fire this. The values written into
        // the entries do not, so storing a status does not cost a new look-up.
        m_armed = RegNotifyChangeKeyValue(m_list, FALSE, REG_NOTIFY_CHANGE_NAME, m_listChanged, TRUE) ==
                  ERROR_SUCCESS;
        if (m_armed)
            ++m_arms;
    }
    const bool watched = m_armed;
    // Closing a list that could not be watched makes the next call open it afresh.
    if (!watched && m_list) {
        RegCloseKey(m_list);
        m_list = nullptr;
    }
    HKEY key = nullptr;
    if (!FindPrinterEntryKey(printer, port, m_keyPath, 520) ||
        RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        m_keyPath[0] = L'\0';
        return nullptr;
    }
    // Without a watch the key serves this poll only: the next one looks again.
    m_key = key;
    m_watched = watched;
    return m_key;
}

CStatusEntry::CStatusEntry(const wchar_t* printer, const wchar_t* port)
    : m_found(FindPrinterEntryKey(printer, port, m_keyPath, kKeyPathChars)), m_key(nullptr), m_writable(false),
      m_held(nullptr), m_printer(printer), m_port(port)
{
}

// The borrowed key was opened with write access, so it counts as writable at once. Open then
// returns before it would use the path, which stays empty here.
CStatusEntry::CStatusEntry(CHeldStatusEntry& held, const wchar_t* printer, const wchar_t* port)
    : m_found(false), m_key(nullptr), m_writable(false), m_held(&held), m_printer(printer), m_port(port)
{
    m_keyPath[0] = L'\0';
    m_key = held.Key(printer, port);
    m_found = m_key != nullptr;
    m_writable = m_found;
}

// True means that m_key is a new key and the caller should repeat its call. After a failed second
// look-up m_key is null and m_found false, so the old key must not be used any more.
bool CStatusEntry::FoundAgain(LONG rc)
{
    if (!m_held || rc != ERROR_KEY_DELETED)
        return false;
    m_held->Drop();
    m_key = m_held->Key(m_printer, m_port);
    m_found = m_writable = m_key != nullptr;
    return m_found;
}

// Found means only that the path is not empty and fits with its terminator; whether the key exists
// shows in Open. A path that is too long is refused, not cut off.
CStatusEntry::CStatusEntry(AtKeyPath, const wchar_t* keyPath)
    : m_found(false), m_key(nullptr), m_writable(false), m_held(nullptr), m_printer(nullptr), m_port(nullptr)
{
    m_keyPath[0] = L'\0';
    if (keyPath && keyPath[0] && wcslen(keyPath) < static_cast<size_t>(kKeyPathChars)) {
        wcscpy(m_keyPath, keyPath);
        m_found = true;
    }
}

CStatusEntry::~CStatusEntry()
{
    // A borrowed key stays open for the next poll.
    if (m_key && !m_held)
        RegCloseKey(m_key);
}

bool CStatusEntry::Open(bool create)
{
    if (!m_found)
        return false;
    // A key opened without create is opened again when create is asked for; any other open key is
    // reused.
    if (m_key && (m_writable || !create))
        return true;
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath, 0, nullptr, 0, KEY_READ | KEY_SET_VALUE, nullptr,
                                       &key, nullptr)
                     : RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath, 0, KEY_READ | KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return false;
    if (m_key)
        RegCloseKey(m_key);
    m_key = key;
    m_writable = m_writable || create;
    return true;
}

// Returns 0 when both values were written, 1 without an entry and 2 when opening or writing
// failed. A null reply stores an empty Status value, whatever size says.
int CStatusEntry::SetStatus(const BYTE* reply, DWORD size, DWORD channel)
{
    if (!m_found)
        return 1;
    if (!Open(true))
        return 2;
    static const BYTE kNothing = 0;
    LONG statusResult = RegSetValueExW(m_key, kStatusValue, 0, REG_BINARY, reply ? reply : &kNothing,
                                       reply ? size : 0);
    if (FoundAgain(statusResult))
        statusResult = RegSetValueExW(m_key, kStatusValue, 0, REG_BINARY, reply ? reply : &kNothing, reply ? size : 0);
    else if (m_held && !m_found)
        return 1;
    // Written even when Status failed, and into the new key if the entry was found again.
    LONG channelResult =
        RegSetValueExW(m_key, kChannelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&channel), sizeof(channel));
    return (statusResult == ERROR_SUCCESS && channelResult == ERROR_SUCCESS) ? 0 : 2;
}

void CStatusEntry::SetComStatus(DWORD value)
{
    // Does not create a missing key: without one the value is dropped silently.
    if (!Open(false))
        return;
    LONG rc = RegSetValueExW(m_key, kComStatusValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    if (FoundAgain(rc))
        RegSetValueExW(m_key, kComStatusValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

DWORD CStatusEntry::GetComStatus()
{
    if (!Open(false))
        return 1;
    DWORD value = COMSTATUS_REPLY_TAKEN;
    // A missing or malformed value reads as COMSTATUS_REPLY_TAKEN; only an entry that does not
    // open gives the 1 above.
    if (!ReadDword(m_key, kComStatusValue, &value))
        value = COMSTATUS_REPLY_TAKEN;
    return value;
}

int CStatusEntry::CheckSoundNotify(int notifyClass, int* sound, int* popup)
{
    int soundFlag = 0;
    int popupFlag = 0;
    int result = 1;
    if (Open(false)) {
        DWORD soundEnable = 0;
        if (!ReadDword(m_key, kSoundNotifyValue, &soundEnable))
            soundEnable = 0;
        wchar_t name[16];
        // The value name has at least three digits: class 9 reads "009" and class 501 reads "501".
        _snwprintf(name, 16, L"%03d", notifyClass);
        name[15] = L'\0';
        DWORD value = 0;
        if (m_held) {
            // The held subkey; one deleted meanwhile is opened again.
            for (int attempt = 0; attempt < 2; ++attempt) {
                HKEY notify = m_held->NotifyKey();
                if (!notify)
                    break;
                DWORD type = 0;
                DWORD data = 0;
                DWORD size = sizeof(data);
                LONG rc = RegQueryValueExW(notify, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
                if (rc == ERROR_KEY_DELETED) {
                    // The second attempt opens the subkey through the entry's key. If that fails
                    // or the subkey is deleted again, the result stays 1 and both flags 0.
                    m_held->DropNotifyKey();
                    continue;
                }
                value = (rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(data)) ? data : 0;
                popupFlag = static_cast<int>(value);
                // A bitwise and, so sound needs bits set in both values: 3 with SoundNotifyEnable
                // 1 gives popup 3 and sound 1. A missing class value gives 0 for both, still with
                // result 0.
                soundFlag = static_cast<int>(soundEnable & value);
                result = 0;
                break;
            }
        } else {
            HKEY notify = nullptr;
            if (RegOpenKeyExW(m_key, kNotifySubkey, 0, KEY_QUERY_VALUE, &notify) == ERROR_SUCCESS) {
                if (!ReadDword(notify, name, &value))
                    value = 0;
                popupFlag = static_cast<int>(value);
                soundFlag = static_cast<int>(soundEnable & value);
                RegCloseKey(notify);
                result = 0;
            }
        }
    }
    // Both outputs are written on failure too, as 0, and either pointer may be null.
    if (sound)
        *sound = soundFlag;
    if (popup)
        *popup = popupFlag;
    return result;
}

// The temporary entry closes its key at the end of the statement, so each call pays for a full
// look-up.
int SetStatusToRegistry(const wchar_t* printer, const wchar_t* port, const BYTE* reply, DWORD size, DWORD channel)
{
    return CStatusEntry(printer, port).SetStatus(reply, size, channel);
}

void SetComStatus(const wchar_t* printer, const wchar_t* port, DWORD value)
{
    CStatusEntry(printer, port).SetComStatus(value);
}

DWORD GetComStatus(const wchar_t* printer, const wchar_t* port)
{
    return CStatusEntry(printer, port).GetComStatus();
}

int CheckSoundNotify(const wchar_t* printer, const wchar_t* port, int notifyClass, int* sound, int* popup)
{
    return CStatusEntry(printer, port).CheckSoundNotify(notifyClass, sound, popup);
}

// Enumerates with *index as the cursor, starting at 0: the first call gives string 1001 and class
// 12 and leaves 1 in *index. A result of 1 marks the end and, unless index is null, sets it back
// to 0 for another round.
int GetNextNotifyItem(HINSTANCE module, int* index, wchar_t* text, int* notifyClass)
{
    if (!index)
        return 1;
    wchar_t countText[9] = {};
    int count = 0;
    // String 1000 holds the number of items as text. If it is missing the count stays 0 and the
    // first call already reports the end.
    if (LoadStringW(module, 1000, countText, 9) > 0)
        count = static_cast<int>(wcstol(countText, nullptr, 10));
    // Only the rows of the built-in table exist, whatever the module says.
    if (count > kNotifyItemRows)
        count = kNotifyItemRows;
    int at = *index;
    if (at < 0 || at >= count) {
        *index = 0;
        return 1;
    }
    const NotifyItem& item = kNotifyItems[at];
    int textId = item.textId > 0 ? item.textId : 1001 + at;
    if (text) {
        // Cleared first, so that a string missing from the module gives an empty text.
        text[0] = L'\0';
        LoadStringW(module, static_cast<UINT>(textId), text, kNotifyTextChars);
    }
    if (notifyClass)
        *notifyClass = item.notifyClass;
    *index = at + 1;
    return 0;
}
