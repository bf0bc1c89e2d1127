// jovgokavri.dll: stands in for the maker's URL module. GK_GetURLW answers
// an address for a category, model name and extra text; GK_freeW frees it.
//
// The answer is "https://gokavri.example.invalid/<category>/<model>", with
// "?<extra>" when an extra text is given; the environment variable
// JOVSIM_GOKAVRI_URL, when set, is the answer instead (set but empty: no
// address, result 0). JOVSIM_GOKAVRI_LENGTH, when set, is the length the
// module claims instead of the text's own: a decimal number, or "+N" for N
// characters more than the text holds. The text then ends right before a
// page that cannot be read, so that a caller reading past it faults. When JOVSIM_GOKAVRI_JOURNAL names a file, each call
// appends one UTF-8 line to it:
//   GK_GetURLW category=<n> model="<text>" extra="<text>"|(null) result=<n>
//   GK_freeW known=1|0
#include <windows.h>

#include <cwchar>
#include <string>

#include "SimInstall.h"

namespace {

bool Setting(const wchar_t* name, std::wstring& value)
{
    wchar_t buffer[2048];
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return false;
    if (n >= 2048)
        return false;
    value.assign(buffer, n);
    return true;
}

void Journal(const std::wstring& line)
{
    std::wstring path;
    if (!Setting(JovSim::kGoKavriJournalEnv, path) || path.empty())
        return;
    std::wstring text = line + L"\r\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

// The last address handed out, so that GK_freeW can tell its own texts.
wchar_t* g_lastUrl = nullptr;
// Set when that text lies before an unreadable page (own allocation).
void* g_guardedBlock = nullptr;

// The claimed length of the length setting; false when it is not set.
bool ClaimedLength(int actual, int& claimed)
{
    std::wstring text;
    if (!Setting(JovSim::kGoKavriLengthEnv, text) || text.empty())
        return false;
    if (text[0] == L'+')
        claimed = actual + static_cast<int>(wcstol(text.c_str() + 1, nullptr, 10));
    else
        claimed = static_cast<int>(wcstoul(text.c_str(), nullptr, 10));
    return true;
}

// The text with its terminator placed so that it ends at a page boundary,
// followed by a page without access.
wchar_t* GuardedCopy(const std::wstring& answer)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t bytes = (answer.size() + 1) * sizeof(wchar_t);
    const size_t pages = (bytes + page - 1) / page;
    BYTE* block = static_cast<BYTE*>(VirtualAlloc(nullptr, (pages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!block)
        return nullptr;
    DWORD old = 0;
    VirtualProtect(block + pages * page, page, PAGE_NOACCESS, &old);
    wchar_t* text = reinterpret_cast<wchar_t*>(block + pages * page - bytes);
    memcpy(text, answer.c_str(), bytes);
    g_guardedBlock = block;
    return text;
}

} // namespace

extern "C" {

int GK_GetURLW(int category, const wchar_t* model, const wchar_t* extra, wchar_t** url)
{
    if (url)
        *url = nullptr;
    std::wstring answer;
    if (!Setting(JovSim::kGoKavriUrlEnv, answer)) {
        answer = L"https://gokavri.example.invalid/" + std::to_wstring(category) + L"/" + (model ? model : L"");
        if (extra)
            answer += std::wstring(L"?") + extra;
    }
    int result = 0;
    int claimed = 0;
    if (url && model && !answer.empty() && ClaimedLength(static_cast<int>(answer.size()), claimed)) {
        *url = GuardedCopy(answer);
        g_lastUrl = *url;
        result = *url ? claimed : 0;
    } else if (url && model && !answer.empty()) {
        HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (answer.size() + 1) * sizeof(wchar_t));
        if (memory) {
            memcpy(memory, answer.c_str(), answer.size() * sizeof(wchar_t));
            *url = static_cast<wchar_t*>(memory);
            g_lastUrl = *url;
            result = static_cast<int>(answer.size());
        }
    }
    Journal(L"GK_GetURLW category=" + std::to_wstring(category) + L" model=\"" + (model ? model : L"") +
            L"\" extra=" + (extra ? L"\"" + std::wstring(extra) + L"\"" : std::wstring(L"(null)")) +
            L" result=" + std::to_wstring(result));
    return result;
}

void GK_freeW(wchar_t* url)
{
    bool known = url && url == g_lastUrl;
    Journal(std::wstring(L"GK_freeW known=") + (known ? L"1" : L"0"));
    if (known && g_guardedBlock) {
        VirtualFree(g_guardedBlock, 0, MEM_RELEASE);
        g_guardedBlock = nullptr;
        g_lastUrl = nullptr;
    } else if (known) {
        GlobalFree(url);
        g_lastUrl = nullptr;
    }
}

} // extern "C"
