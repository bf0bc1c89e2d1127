// A stand-in model engine for the monitored-printer tests: its only export,
// PrSetRegDefaultValue, appends its arguments as one line
// "printer|driver|port|model|profile" (a null profile as "(null)") to the
// UTF-16 file named by MONPRN_RECORD_FILE and returns the decimal number in
// MONPRN_RECORD_RESULT (0 when unset).
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Env(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = L"";
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value) : std::wstring();
}

std::wstring Text(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(L"(null)"); }

} // namespace

extern "C" int __cdecl PrSetRegDefaultValue(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                            const wchar_t* model, const wchar_t* profile)
{
    const std::wstring file = Env(L"MONPRN_RECORD_FILE");
    if (!file.empty()) {
        std::wstring line = Text(printer) + L"|" + Text(driver) + L"|" + Text(port) + L"|" + Text(model) + L"|" +
                            Text(profile) + L"\n";
        HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(h, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
            CloseHandle(h);
        }
    }
    const std::wstring result = Env(L"MONPRN_RECORD_RESULT");
    return result.empty() ? 0 : _wtoi(result.c_str());
}
