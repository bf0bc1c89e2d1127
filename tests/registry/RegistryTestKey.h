// A scratch key HKCU "Software\JovTest\registry\<process id>" for one test,
// removed with everything below it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <string>

// Ordinals of the registry-redirect stand-in's routed entry points, as its
// call counter names them.
enum { kCreate = 2, kOpen = 4, kClose = 7, kQuery = 11 };

// A derived fixture that overrides SetUp or TearDown has to call these versions: SetUp first,
// because it opens m_root, and TearDown last, because it deletes the key.
class RegistryTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = L"Software\\JovTest\\registry\\" + std::to_wstring(GetCurrentProcessId());
        // Clears what an interrupted run with the same process id may have left. Its result is
        // ignored, since normally there is nothing to delete.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &m_root, nullptr));
    }

    void TearDown() override
    {
        if (m_root)
            RegCloseKey(m_root);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        // RegDeleteKeyW refuses a key that has subkeys, so another test process keeps its scratch
        // key. The inner key goes first.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\JovTest\\registry"); // only when empty
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\JovTest");
    }

    std::wstring Sub(const wchar_t* name) const { return m_path + L"\\" + name; }

    bool KeyExists(const std::wstring& path) const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // The size is in bytes and stored as given. A failed ASSERT leaves only this helper, not the
    // calling test.
    void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_root, name, 0, type, static_cast<const BYTE*>(data), size));
    }

    std::wstring m_path;
    HKEY m_root = nullptr;
};

inline std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    // Cuts before the last backslash, so C:\out\tests.exe gives C:\out and callers add the
    // separator.
    return text.substr(0, text.find_last_of(L'\\'));
}
