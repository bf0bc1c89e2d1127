/*
 * Turns the user's registry switches and the change of status number into a decision to play.
 * Update reads the flags for the row's class, then compares simpleStatusNo with m_lastSounded, the
 * one value kept between calls, and asks the player only when they differ.
 */
#include "StatusSoundGate.h"

#include "RegistryKey.h"
#include "StatusSound.h"
#include "TraceLog.h"

#include <cwchar>

int ReadEntryNotifyFlags(const wchar_t* entryKeyPath, int notifyClass, int* sound, int* popup)
{
    int soundFlag = 0, popupFlag = 0, result = 1;
    if (entryKeyPath && entryKeyPath[0]) {
        CRegistryKey entry(HKEY_CURRENT_USER, entryKeyPath, 0, KEY_READ);
        if (entry.IsOpen()) {
            DWORD enable = entry.GetDword(L"SoundNotifyEnable", 0);
            wchar_t notifyPath[MAX_PATH + 8];
            _snwprintf(notifyPath, MAX_PATH + 7, L"%s\\Notify", entryKeyPath);
            // _snwprintf writes no terminator when the text fills the buffer, so it is set by
            // hand.
            notifyPath[MAX_PATH + 7] = L'\0';
            CRegistryKey notify(HKEY_CURRENT_USER, notifyPath, 0, KEY_READ);
            if (notify.IsOpen()) {
                wchar_t name[16];
                // Class 7 reads the value "007".
                _snwprintf(name, 15, L"%03d", notifyClass);
                name[15] = L'\0';
                popupFlag = notify.GetDword(name, 0) ? 1 : 0;
                soundFlag = enable && popupFlag ? 1 : 0;
                result = 0;
            }
        }
    }
    if (sound)
        *sound = soundFlag;
    if (popup)
        *popup = popupFlag;
    return result;
}

int CStatusSoundGate::Update(bool printing, const wchar_t* entryKeyPath, const StatusInfoEntry& row,
                             CStatusSound* player)
{
    if (!printing || !player) {
        // Forgetting the number when printing stops lets the next job sound a status again even if
        // it is the same one.
        m_lastSounded = -1;
        return 0;
    }
    int sound = 0;
    ReadEntryNotifyFlags(entryKeyPath, row.notifyClass, &sound, nullptr);
    if (row.simpleStatusNo == m_lastSounded)
        return 0;
    int started = 0;
    if (sound) {
        CTraceLog trace(L"CDetail::SetSoundStatus");
        trace.Printf(L"PlaySound : No.%d\n", row.simpleStatusNo);
        started = player->Play(row.soundId) ? 1 : 0;
    }
    // Remembered even when sound is off or the player fails, so switching sound on during a status
    // stays silent until the number changes.
    m_lastSounded = row.simpleStatusNo;
    return started;
}
