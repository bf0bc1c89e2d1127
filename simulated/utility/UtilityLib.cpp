// jovuty.dll: stand-in of the printer model's utility library. Every entry
// point takes four wide texts (printer name and three more) with the
// stdcall convention and returns 1. Each call, and each load and unload of
// the library, is appended as one UTF-16LE line to the journal file named by
// the environment variable JOVSIM_UTILITY_JOURNAL of the calling process:
//   "attach" / "detach"
//   "<entry>|<thread id>|<printer>|<arg 2>|<arg 3>|<arg 4>"
// When JOVSIM_UTILITY_GATE names an event, an entry point sets the event
// named by JOVSIM_UTILITY_ENTERED (when given) and then waits until the gate
// is set (10 seconds at most), so that a test can hold a call running.
#include <windows.h>

#include <string>

namespace {

std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH] = L"";
    DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return (n > 0 && n < MAX_PATH) ? std::wstring(buffer, n) : std::wstring();
}

void Journal(const std::wstring& line)
{
    std::wstring path = Environment(L"JOVSIM_UTILITY_JOURNAL");
    if (path.empty()) {
        return;
    }
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::wstring text = line + L"\n";
    DWORD written = 0;
    WriteFile(file, text.c_str(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

const wchar_t* Text(const wchar_t* text)
{
    return text != nullptr ? text : L"(null)";
}

int Call(const wchar_t* entry, const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d)
{
    Journal(std::wstring(entry) + L"|" + std::to_wstring(GetCurrentThreadId()) + L"|" + Text(a) + L"|" + Text(b) +
            L"|" + Text(c) + L"|" + Text(d));
    std::wstring gate = Environment(L"JOVSIM_UTILITY_GATE");
    if (!gate.empty()) {
        std::wstring entered = Environment(L"JOVSIM_UTILITY_ENTERED");
        if (!entered.empty()) {
            HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, entered.c_str());
            if (event != nullptr) {
                SetEvent(event);
                CloseHandle(event);
            }
        }
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, gate.c_str());
        if (event != nullptr) {
            WaitForSingleObject(event, 10000);
            CloseHandle(event);
        }
    }
    return 1;
}

} // namespace

#define UTILITY_WIDEN2(text) L##text
#define UTILITY_WIDEN(text) UTILITY_WIDEN2(text)
#define UTILITY_ENTRY(name)                                                                                  \
    extern "C" __declspec(dllexport) int WINAPI name(wchar_t* a, wchar_t* b, wchar_t* c, wchar_t* d)          \
    {                                                                                                        \
        return Call(UTILITY_WIDEN(#name), a, b, c, d);                                                       \
    }

UTILITY_ENTRY(UtPrintNozzleTestPatternW)
UTILITY_ENTRY(UtCleanHeadW)
UTILITY_ENTRY(UtAlignGapW)
UTILITY_ENTRY(WndInkReplacementW)
UTILITY_ENTRY(UtInkReplacementW)
UTILITY_ENTRY(UtSetupW)
UTILITY_ENTRY(UtAbsInkRepW)
UTILITY_ENTRY(UtSetupfromJovW)
UTILITY_ENTRY(UtAlignCutterW)
UTILITY_ENTRY(UtCleanCutterW)
UTILITY_ENTRY(UtAutoCleanHeadW)
UTILITY_ENTRY(UtSetupAutoCleanHeadW)
UTILITY_ENTRY(WndMaintenanceTankReplacementW)

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        Journal(L"attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Journal(L"detach");
    }
    return TRUE;
}
