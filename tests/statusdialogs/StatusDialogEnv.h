// Shared pieces of the status dialogs' tests: the test driver's set-up data,
// HKLM keys that a test writes and removes again, and the monitor state's
// printer pointed at the test printer.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace sdt {

using Values = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring Quoted(const std::wstring& text);
// HKLM "Software\KAVRI\JOV3\Driver\" + the test driver.
std::wstring DriverKeyPath();
extern const wchar_t kZxApiInfoKey[];

// An HKLM key made for one test and deleted with everything below it when
// the object goes (also when the key existed before: tests own these keys).
class CMachineKey {
public:
    explicit CMachineKey(const std::wstring& path);
    ~CMachineKey();
    CMachineKey(const CMachineKey&) = delete;
    CMachineKey& operator=(const CMachineKey&) = delete;
    bool IsOpen() const { return m_key != nullptr; }
    void SetString(const wchar_t* name, const std::wstring& value);
    void SetDword(const wchar_t* name, DWORD value);
    static void Remove(const std::wstring& path);

private:
    std::wstring m_path;
    HKEY m_key;
};

// The monitor state's printer: the test printer and driver with a model id.
void UseTestPrinter(const wchar_t* modelId);
// A file in the test's temporary folder holding the text (ANSI).
std::wstring WriteTempFile(const wchar_t* name, const std::string& text);

} // namespace sdt
