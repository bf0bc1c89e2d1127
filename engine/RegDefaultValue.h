// The per-printer defaults of a monitored-printer entry, taken from the
// model profile: the sound and tray-icon switches and the notification
// classes.
#pragma once

// Opens the entry key (below HKEY_CURRENT_USER, full access) and writes the
// DWORD values SoundNotifyEnable, TrayIconEnable and TrayIconSelected from
// the profile values of the same names in the model's section (default 0),
// then the notification defaults. 0 done; 1 the key is not open; 4 the
// notification defaults could not be read.
int SetRegDefaultValue(const wchar_t* profilePath, const wchar_t* modelSection, const wchar_t* keyPath);
