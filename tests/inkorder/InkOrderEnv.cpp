/*
 * Gives each ink-ordering test a known registry and monitor state. SetUp installs replacement
 * base-info services first, then creates an empty entry key, resets the driver's ordering key and
 * only then stores the printer, so the services are in place when the printer information is set.
 * The tests change single values through the small setters, which all build their paths from
 * EntryKey() or DriverOrderKey(). TearDown puts the ordering key back and removes the per-process
 * tree.
 */
#include "InkOrderEnv.h"

#include "OrderKeyHelpers.h"

namespace {

int NoRedirect(int, const wchar_t*) { return 0; }
void NoTerminate() {}
int TestEntry(const wchar_t*, const wchar_t*, const wchar_t*, int* network, wchar_t* keyPath, int size, int* created)
{
    *network = 0;
    std::wstring path = InkOrderEnv::EntryKey();
    // The comparison leaves room for the closing NUL: a path of 259 characters fits a size of 260,
    // one of 260 does not. On the error return keyPath is not written.
    if (static_cast<int>(path.size()) >= size)
        return 5;
    wcscpy(keyPath, path.c_str());
    return 0;
}

// Called from both SetUp and TearDown, so a run that was cut short does not pass its values on to
// the next one.
void RestoreOrderKey()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, InkOrderEnv::DriverOrderKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, L"BorderLine");
    DWORD one = 1;
    RegSetValueExW(key, L"EnablePopup", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    const std::wstring url = JovSim::kInkOrderUrl;
    // REG_SZ data is counted in bytes and includes the closing NUL, hence size plus one, times
    // two.
    RegSetValueExW(key, L"INK_OrderURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                   static_cast<DWORD>((url.size() + 1) * 2));
    RegCloseKey(key);
}

} // namespace

// The process id keeps test programs running at the same time out of each other's keys.
std::wstring InkOrderEnv::TestRoot()
{
    return L"Software\\JovTests\\inkorder_" + std::to_wstring(GetCurrentProcessId());
}

std::wstring InkOrderEnv::EntryKey() { return TestRoot() + L"\\P0000000000000007"; }

std::wstring InkOrderEnv::DriverOrderKey()
{
    return std::wstring(L"Software\\KAVRI\\") + JovSim::kDriverName + L" IO_URL";
}

void InkOrderEnv::SetUp()
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    BaseInfoServices services = {&NoRedirect, &NoTerminate, &TestEntry};
    SetBaseInfoServices(&services);
    RegDeleteTreeW(HKEY_CURRENT_USER, TestRoot().c_str());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, EntryKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegCloseKey(key);
    RestoreOrderKey();
    UsePrinter(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId);
}

// GoogleTest runs this even when an assertion in SetUp or in the test fails, so the shared HKLM
// values are reset in that case too.
void InkOrderEnv::TearDown()
{
    RestoreOrderKey();
    RegDeleteTreeW(HKEY_CURRENT_USER, TestRoot().c_str());
    SetOrderUrlServices(nullptr);
    SetBaseInfoServices(nullptr);
}

void InkOrderEnv::UsePrinter(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId,
                             const wchar_t* profile)
{
    GetMonitorState().GetBaseInfo().SetPrinterInformation(printer, driver, JovSim::kPortName, modelId, profile,
                                                          nullptr, nullptr);
}

// Opens the key without creating it, relying on SetUp having done so. An empty string is stored as
// a value; only null deletes.
void InkOrderEnv::SetDriverString(const wchar_t* name, const wchar_t* value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverOrderKey().c_str(), 0, KEY_ALL_ACCESS, &key));
    if (value)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * 2));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// Takes a pointer so that a stored 0 and a deleted value can be told apart.
void InkOrderEnv::SetDriverDword(const wchar_t* name, const DWORD* value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverOrderKey().c_str(), 0, KEY_ALL_ACCESS, &key));
    if (value)
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof *value);
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

void InkOrderEnv::SetEntryDword(const wchar_t* name, DWORD value)
{
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, EntryKey().c_str(), name, REG_DWORD, &value,
                                             sizeof value));
}

void InkOrderEnv::DeleteEntryValue(const wchar_t* name)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, EntryKey().c_str(), name);
}

// False means the value is absent or not a DWORD.
bool InkOrderEnv::EntryDword(const wchar_t* name, DWORD* value)
{
    DWORD size = sizeof *value;
    return RegGetValueW(HKEY_CURRENT_USER, EntryKey().c_str(), name, RRF_RT_REG_DWORD, nullptr, value, &size) ==
           ERROR_SUCCESS;
}
