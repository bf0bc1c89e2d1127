/*
 * Gives a test its own printer description and call journal in a private temp folder, publishes
 * both paths as process environment variables and points CZxApiBase at the chosen library;
 * destruction undoes this. The variables and the override belong to the whole process, so only one
 * setup should be alive at a time. The journal is read from disk afresh on each request, so a
 * count covers what has been written by then. The result window works apart from that: Pump
 * dispatches the thread's messages, the window procedure records them, and Of filters the record.
 */
#include "StatSimSetup.h"

#include "ZxApiBase.h"
#include "ZxStatChannel.h"

#include <sstream>

namespace {
int g_serial = 0;

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

const wchar_t kWindowClass[] = L"JovTestStatThreadsResult";
} // namespace

std::wstring StatSimSetup::BinFile(const wchar_t* name)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    // Keeps the backslash: C:\bin\test.exe becomes C:\bin\. With no backslash, npos + 1 wraps to 0
    // and the bare name is returned.
    path.erase(path.find_last_of(L'\\') + 1);
    return path + name;
}

StatSimSetup::StatSimSetup(const char* description, const wchar_t* library)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_folder = std::wstring(temp) + L"jovtest_statthreads_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++g_serial);
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_printerFile = m_folder + L"\\printers.txt";
    m_journalFile = m_folder + L"\\journal.txt";
    WriteFileBytes(m_printerFile, description ? description : "");
    // Process ids are reused, so a folder left by an earlier run may come up again; its old lines
    // would be counted.
    DeleteFileW(m_journalFile.c_str());
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", m_printerFile.c_str());
    SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", m_journalFile.c_str());
    CZxApiBase::SetLibraryPathOverride(BinFile(library).c_str());
}

StatSimSetup::~StatSimSetup()
{
    CZxApiBase::SetLibraryPathOverride(nullptr);
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", nullptr);
    SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", nullptr);
    DeleteFileW(m_printerFile.c_str());
    DeleteFileW(m_journalFile.c_str());
    // Removes only an empty folder, so both files must be deleted first.
    RemoveDirectoryW(m_folder.c_str());
}

std::string StatSimSetup::Journal() const
{
    std::string text;
    // Sharing write and delete lets this open succeed while a writer still holds the journal.
    HANDLE h = CreateFileW(m_journalFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

int StatSimSetup::CountStatusReads() const
{
    std::istringstream lines(Journal());
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.compare(0, 12, "ZXGetStatus ") == 0 && line.find(" buffer=1") != std::string::npos)
            ++count;
    return count;
}

ResultWindow::ResultWindow() : m_hwnd(nullptr)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &ResultWindow::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc); // fails harmlessly when already registered
    m_hwnd = CreateWindowExW(0, kWindowClass, L"status results", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, wc.hInstance, nullptr);
    // Messages sent during creation arrive before this pointer is set, hence the null check in
    // WndProc.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ResultWindow::~ResultWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    // Drop what may still be queued for the window.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

LRESULT CALLBACK ResultWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_RESULT_ZXDEVICEID && message <= WM_RESULT_ZXSTATUS) {
        auto* self = reinterpret_cast<ResultWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && lParam == 0)
            self->m_results.push_back({message, static_cast<int>(static_cast<LONG_PTR>(wParam)), GetTickCount()});
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ResultWindow::Pump(DWORD ms, size_t count)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Counts all results since construction, not just those of this call.
        if (count && m_results.size() >= count)
            return;
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

std::vector<ResultMessage> ResultWindow::Of(UINT message) const
{
    std::vector<ResultMessage> out;
    for (const auto& r : m_results)
        if (r.message == message)
            out.push_back(r);
    return out;
}
