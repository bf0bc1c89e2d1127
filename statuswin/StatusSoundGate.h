// CStatusSoundGate: when the status window sounds a status. A sound plays
// only while the printer is printing, once per change of the status's
// SimpleStatusNo, and only when the user has sound on (SoundNotifyEnable)
// and the status's notification class switched on in the printer's
// monitored-printer entry ("Notify" subkey, value "%03d" of the class).
#pragma once

#include "StatusTables.h"

#include <windows.h>

class CStatusSound;

// Reads the notification flags of a class from a monitored-printer entry
// (key path below HKEY_CURRENT_USER): popup := the class value of "Notify",
// sound := SoundNotifyEnable and popup. 0 read; 1 when the entry or its
// "Notify" subkey does not open (both flags 0).
int ReadEntryNotifyFlags(const wchar_t* entryKeyPath, int notifyClass, int* sound, int* popup);

class CStatusSoundGate {
public:
    CStatusSoundGate() : m_lastSounded(-1) {}

    // One decoded status: plays the row's sound through the player when the
    // rules allow it. 1 when a sound was started, else 0.
    int Update(bool printing, const wchar_t* entryKeyPath, const StatusInfoEntry& row, CStatusSound* player);

    int GetLastSounded() const { return m_lastSounded; }

private:
    int m_lastSounded;
};
