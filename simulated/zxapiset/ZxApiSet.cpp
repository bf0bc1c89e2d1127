// Stand-in of the communication library's set-up program. Of its command
// line it understands "/Agt=On" or "/Agt=Off" (the status agent for shared
// printers) and "/Ret=WM:<window>;<message>" (both hexadecimal): when done it
// posts that message (wParam and lParam 0) to that window. Environment:
//   JOVSIM_ZXAPISET_RECORD    file to which one UTF-8 line is appended:
//                             "<own path>|<whole command line>"
//   JOVSIM_ZXAPISET_DELAY_MS  milliseconds to wait before answering
//   JOVSIM_ZXAPISET_SILENT    when set, no answer is posted
// Tests set them in the environment of the program that starts it.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Env(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

void AppendRecord(const std::wstring& file, const std::wstring& line)
{
    std::wstring text = line + L"\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string utf8(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(handle);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const wchar_t* commandLine = GetCommandLineW();
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring record = Env(L"JOVSIM_ZXAPISET_RECORD");
    if (!record.empty()) AppendRecord(record, std::wstring(self) + L"|" + commandLine);

    std::wstring delay = Env(L"JOVSIM_ZXAPISET_DELAY_MS");
    if (!delay.empty()) Sleep(static_cast<DWORD>(wcstoul(delay.c_str(), nullptr, 10)));
    if (!Env(L"JOVSIM_ZXAPISET_SILENT").empty()) return 0;

    const wchar_t* ret = wcsstr(commandLine, L"/Ret=WM:");
    if (!ret) return 1;
    wchar_t* end = nullptr;
    unsigned long long window = wcstoull(ret + 8, &end, 16);
    if (!end || *end != L';') return 1;
    unsigned long message = wcstoul(end + 1, nullptr, 16);
    if (window == 0 || message == 0) return 1;
    HWND target = reinterpret_cast<HWND>(static_cast<UINT_PTR>(window));
    return PostMessageW(target, message, 0, 0) ? 0 : 2;
}
