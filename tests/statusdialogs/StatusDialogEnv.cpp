/*
 * Puts the machine and the monitor state into a known condition for the dialog tests. A key object
 * empties its HKLM path when it is built and deletes it when it goes, so values last as long as
 * the object. The printer helper changes the shared monitor state and restores nothing; the file
 * helper leaves its file behind.
 */
#include "StatusDialogEnv.h"

#include "AgentTestDriver.h"
#include "MonitorState.h"

namespace sdt {

const wchar_t kZxApiInfoKey[] = L"Software\\KAVRI\\ZXAPIInfo";

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring DriverKeyPath()
{
    return std::wstring(L"Software\\KAVRI\\JOV3\\Driver\\") + CAgentTestDriver::DriverName();
}

CMachineKey::CMachineKey(const std::wstring& path) : m_path(path), m_key(nullptr)
{
    Remove(path);
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr) !=
        ERROR_SUCCESS)
        m_key = nullptr;
}

CMachineKey::~CMachineKey()
{
    // Closed before the delete, because a deleted key lingers until its last handle is closed.
    if (m_key) RegCloseKey(m_key);
    Remove(m_path);
}

void CMachineKey::SetString(const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and includes the terminator: "5.0" gives (3 + 1) * 2 = 8.
    RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void CMachineKey::SetDword(const wchar_t* name, DWORD value)
{
    RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void CMachineKey::Remove(const std::wstring& path)
{
    // RegDeleteKeyW refuses a key that has subkeys, so the tree goes first. A missing key is no
    // problem, as both results are ignored.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

void UseTestPrinter(const wchar_t* modelId)
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    info.SetPrinterName(CAgentTestDriver::PrinterName());
    info.SetDriverName(CAgentTestDriver::DriverName());
    info.SetPortName(L"FILE:");
    info.SetModelID(modelId);
}

std::wstring WriteTempFile(const wchar_t* name, const std::string& text)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    return path;
}

} // namespace sdt
