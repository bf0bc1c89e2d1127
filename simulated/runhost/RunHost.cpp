// Stand-in of the status-window host program. It appends one record to the
// file named by the environment variable JOVSIM_RUN_RECORD (nothing when it
// is not set), as UTF-8 text:
//   CMDLINE <the whole command line>
//   FILE <each line of the "/FU" command file, when one is named and read>
//   END
// and then deletes the command file, as the real host program does. Tests
// set the variable in the environment of the program that starts it.
#include <windows.h>

#include <string>

namespace {

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

// The quoted path after "/FU" (or the word after it when unquoted).
std::wstring CommandFileName(const std::wstring& commandLine)
{
    size_t at = commandLine.find(L"/FU");
    if (at == std::wstring::npos) return std::wstring();
    size_t p = at + 3;
    while (p < commandLine.size() && commandLine[p] == L' ') ++p;
    if (p < commandLine.size() && commandLine[p] == L'"') {
        size_t end = commandLine.find(L'"', p + 1);
        if (end == std::wstring::npos) return std::wstring();
        return commandLine.substr(p + 1, end - p - 1);
    }
    size_t end = commandLine.find(L' ', p);
    return commandLine.substr(p, end == std::wstring::npos ? std::wstring::npos : end - p);
}

// The file's UTF-16LE text (a byte-order mark dropped), empty when unreadable.
bool ReadCommandFile(const std::wstring& name, std::wstring& text)
{
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size < 0x100000;
    std::wstring data;
    if (ok) {
        data.assign(size / 2, L'\0');
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, &data[0], size & ~1u, &read, nullptr) && read == (size & ~1u));
    }
    CloseHandle(file);
    if (!ok) return false;
    if (!data.empty() && data[0] == 0xFEFF) data.erase(0, 1);
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    text = data;
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    std::wstring commandLine = GetCommandLineW();
    std::string record = "CMDLINE " + ToUtf8(commandLine) + "\n";

    std::wstring fileName = CommandFileName(commandLine);
    std::wstring text;
    if (!fileName.empty() && ReadCommandFile(fileName, text)) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(L'\n', start);
            std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            if (!line.empty() || end != std::wstring::npos) record += "FILE " + ToUtf8(line) + "\n";
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        DeleteFileW(fileName.c_str());
    }
    record += "END\n";

    wchar_t recordPath[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"JOVSIM_RUN_RECORD", recordPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    // Several starts may append at once: retry while another one holds the file.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE out = CreateFileW(recordPath, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(out, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            CloseHandle(out);
            return 0;
        }
        Sleep(20);
    }
    return 1;
}
