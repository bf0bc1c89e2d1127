/*
 * Copies three switch values from a model profile into an existing per-user registry key, then has
 * SetNotifyDefaults handle the same key path.
 */
#include "RegDefaultValue.h"

#include "MonitoredPrinterEntry.h"

#include <windows.h>

int SetRegDefaultValue(const wchar_t* profilePath, const wchar_t* modelSection, const wchar_t* keyPath)
{
    if (keyPath == nullptr || keyPath[0] == L'\0') {
        return 1;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return 1;
    }
    const wchar_t* const names[] = {L"SoundNotifyEnable", L"TrayIconEnable", L"TrayIconSelected"};
    for (const wchar_t* name : names) {
        DWORD value = 0;
        // With no profile path or section the value stays 0, and it is still written below.
        if (profilePath != nullptr && profilePath[0] != L'\0' && modelSection != nullptr) {
            value = GetPrivateProfileIntW(modelSection, name, 0, profilePath);
        }
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    // SetNotifyDefaults takes the path, not this handle.
    RegCloseKey(key);
    return SetNotifyDefaults(keyPath, modelSection, profilePath) ? 0 : 4;
}
