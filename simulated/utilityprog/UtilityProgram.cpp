// Stand-in of a model utility program (started with "/P printer /D driver
// /O port /M model ... /H window"). It appends one record to the file named
// by the environment variable JOVSIM_UTILITY_RECORD (nothing when it is not
// set), as UTF-8 text:
//   CMDLINE <the whole command line>
//   WINDOW <the /H value> exists=<0|1> visible=<0|1>
//   END
// When JOVSIM_UTILITY_HOLD names an event, the program waits for that event
// (10 seconds at most) after the WINDOW line, so that a test can look at
// the starting program's windows while it runs. The exit code is 7.
#include <windows.h>

#include <string>

namespace {

std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH] = L"";
    DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return (n > 0 && n < MAX_PATH) ? std::wstring(buffer, n) : std::wstring();
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

void Append(const std::wstring& path, const std::wstring& line)
{
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string bytes = ToUtf8(line) + "\r\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The quoted number after "/H" (or the word after it), 0 when absent.
long long WindowSwitch(const std::wstring& commandLine)
{
    size_t at = commandLine.rfind(L"/H ");
    if (at == std::wstring::npos) return 0;
    size_t p = at + 3;
    if (p < commandLine.size() && commandLine[p] == L'"') ++p;
    return _wtoi64(commandLine.c_str() + p);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    std::wstring record = Environment(L"JOVSIM_UTILITY_RECORD");
    std::wstring commandLine = GetCommandLineW();
    Append(record, L"CMDLINE " + commandLine);

    long long value = WindowSwitch(commandLine);
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(value));
    bool exists = window && IsWindow(window);
    bool visible = exists && IsWindowVisible(window);
    Append(record, L"WINDOW " + std::to_wstring(value) + L" exists=" + (exists ? L"1" : L"0") + L" visible=" +
                       (visible ? L"1" : L"0"));

    std::wstring hold = Environment(L"JOVSIM_UTILITY_HOLD");
    if (!hold.empty()) {
        if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold.c_str())) {
            WaitForSingleObject(event, 10000);
            CloseHandle(event);
        }
    }
    Append(record, L"END");
    return 7;
}
