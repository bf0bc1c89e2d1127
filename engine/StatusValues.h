// The per-printer status values that the engine keeps in the printer's
// monitored-printer key below HKEY_CURRENT_USER (the last raw reply, its
// channel, the communication state) and the notification decision read from
// the same key. The status window and the status thread of other processes
// share these values without a lock.
//
// A printer's entry is found by its printer name, or, when that is empty
// and a port name is given, by the port name among the network entries.
#pragma once

#include <windows.h>

#include <string>

// Communication states (value `ComStatus`).
enum ComStatusValue : DWORD {
    COMSTATUS_ERROR_SILENT = 0,   // communication error, not reported
    COMSTATUS_NEW_REPLY = 1,      // a new reply was stored
    COMSTATUS_REPLY_TAKEN = 2,    // the stored reply was taken (also when missing)
    COMSTATUS_FORCED_16 = 3,      // written by other programs: StatusNo 16
    COMSTATUS_ERROR_REPORTED = 4, // communication error, reported
    COMSTATUS_OFFLINE = 5,        // the printer is offline
};

// Writes `Status` (REG_BINARY) and `Channel`. 0 ok; 1 no entry found; 2 the
// key does not open (or a value cannot be written).
int SetStatusToRegistry(const wchar_t* printer, const wchar_t* port, const BYTE* reply, DWORD size, DWORD channel);

// Writes `ComStatus` when the entry's key opens.
void SetComStatus(const wchar_t* printer, const wchar_t* port, DWORD value);

// The `ComStatus` value (2 when missing); 1 when no entry is found or the
// key does not open.
DWORD GetComStatus(const wchar_t* printer, const wchar_t* port);

// Pop-up and sound for a notification class: popup := the class's value in
// the entry's "Notify" subkey (named "%03d"), sound := `SoundNotifyEnable`
// AND popup. 0 with both flags; 1 when the entry or its "Notify" subkey
// cannot be read (both flags 0). Either out pointer may be null.
int CheckSoundNotify(const wchar_t* printer, const wchar_t* port, int notifyClass, int* sound, int* popup);

// A printer's entry held from the start of a monitoring or a status thread
// to its end, for polls that store their reply each time: the entry's key
// stays open, and the entry is looked up again only when an entry was added
// to or removed from the printer list since the last poll (a change
// notification on the list's key), when another printer or port is asked
// for, or after the held key failed. Without a change notification (no
// list key yet) every poll looks the entry up. One thread at a time.
class CHeldStatusEntry {
public:
    CHeldStatusEntry();
    ~CHeldStatusEntry();
    CHeldStatusEntry(const CHeldStatusEntry&) = delete;
    CHeldStatusEntry& operator=(const CHeldStatusEntry&) = delete;

    // The entry's open key (read and set-value access) for this poll; null
    // when the printer has no entry.
    HKEY Key(const wchar_t* printer, const wchar_t* port);
    const wchar_t* KeyPath() const { return m_keyPath; }
    // The entry's "Notify" subkey, opened at its first use and held with
    // the entry (null when it does not open; tried again next time).
    HKEY NotifyKey();
    void DropNotifyKey();
    // The key failed: the next poll looks the entry up again.
    void Drop();
    // How many change notifications were armed on the list so far.
    unsigned ArmedNotifications() const { return m_arms; }

private:
    void Reset();

    std::wstring m_printer; // printer and port of the held entry
    std::wstring m_port;
    HKEY m_list;                // the list's base key, watched for added and removed entries
    HANDLE m_listChanged;
    bool m_listNetwork;
    bool m_armed;    // a notification on m_list is pending (not yet fired)
    unsigned m_arms;
    HKEY m_key;
    HKEY m_notify;
    bool m_watched; // m_key stays valid until the list changes
    wchar_t m_keyPath[520];
};

// One printer's entry for the few reads and writes of one poll: the entry
// is looked up once, at construction, and its key opened once, at the first
// use, and closed at destruction. Each operation behaves as the free
// function of the same name.
class CStatusEntry {
public:
    CStatusEntry(const wchar_t* printer, const wchar_t* port);
    // The entry whose key path (below HKEY_CURRENT_USER) was just found.
    struct AtKeyPath {};
    CStatusEntry(AtKeyPath, const wchar_t* keyPath);
    // The held entry's key for this poll (found again when it was deleted).
    explicit CStatusEntry(CHeldStatusEntry& held, const wchar_t* printer, const wchar_t* port);
    ~CStatusEntry();
    CStatusEntry(const CStatusEntry&) = delete;
    CStatusEntry& operator=(const CStatusEntry&) = delete;

    bool IsFound() const { return m_found; }
    int SetStatus(const BYTE* reply, DWORD size, DWORD channel);
    void SetComStatus(DWORD value);
    DWORD GetComStatus();
    int CheckSoundNotify(int notifyClass, int* sound, int* popup);

private:
    static const int kKeyPathChars = 520;
    // The key for reading and writing; `create` makes a missing key anew.
    bool Open(bool create);

    // After a call through a held key that was deleted meanwhile: true when
    // the entry was found again (the call is repeated once).
    bool FoundAgain(LONG rc);

    wchar_t m_keyPath[kKeyPathChars];
    bool m_found;
    HKEY m_key;
    bool m_writable;
    CHeldStatusEntry* m_held; // owner of m_key when set
    const wchar_t* m_printer;
    const wchar_t* m_port;
};

// Items of the notification list of the preferences: string 1000 of the
// module is the item count. 0 with the item at *index (its text, up to 260
// characters with the terminator, and its class) and *index grown by one;
// 1 and *index := 0 after the last item.
int GetNextNotifyItem(HINSTANCE module, int* index, wchar_t* text, int* notifyClass);

// The entry's key path below HKEY_CURRENT_USER: true when found.
bool FindPrinterEntryKey(const wchar_t* printer, const wchar_t* port, wchar_t* keyPath, int keyPathSize);
