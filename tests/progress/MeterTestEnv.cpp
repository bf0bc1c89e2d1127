#include "MeterTestEnv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {
std::wstring TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH * 2];
    _snwprintf(path, MAX_PATH * 2, L"%sjov_test_progress_%lu_%s", folder,
               static_cast<unsigned long>(GetCurrentProcessId()), name);
    path[MAX_PATH * 2 - 1] = L'\0';
    return path;
}

std::wstring JournalPath()
{
    return TempFile(L"journal.txt");
}
} // namespace

void WriteJobScript(const char* text)
{
    std::wstring script = TempFile(L"jobs.txt");
    HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        CloseHandle(file);
    }
    DeleteFileW(JournalPath().c_str());
    SetEnvironmentVariableW(L"JOVSIM_JOBS_FILE", script.c_str());
    SetEnvironmentVariableW(L"JOVSIM_AGENT_JOURNAL", JournalPath().c_str());
}

std::vector<MeterJournalLine> ReadMeterJournal(const char* op)
{
    std::vector<MeterJournalLine> lines;
    HANDLE file = CreateFileW(JournalPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    std::string all;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0)
        all.append(chunk, got);
    CloseHandle(file);
    std::istringstream in(all);
    std::string text;
    while (std::getline(in, text)) {
        MeterJournalLine line;
        std::istringstream words(text);
        words >> line.op;
        std::string word;
        while (words >> word) {
            if (word.compare(0, 4, "job=") == 0) line.job = strtoul(word.c_str() + 4, nullptr, 10);
            else if (word.compare(0, 3, "id=") == 0) line.id = strtoul(word.c_str() + 3, nullptr, 10);
            else if (word.compare(0, 5, "size=") == 0) line.size = strtoul(word.c_str() + 5, nullptr, 10);
            else if (word.compare(0, 5, "data=") == 0) line.hex = word.substr(5);
        }
        if (!op || line.op == op)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SetJobInfoValues(unsigned long id)
{
    std::vector<std::string> out;
    for (const MeterJournalLine& line : ReadMeterJournal("SetJobInfo"))
        if (line.id == id)
            out.push_back(line.hex);
    return out;
}

std::string DwordHex(DWORD value)
{
    char hex[12];
    snprintf(hex, sizeof(hex), "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
             (value >> 24) & 0xFF);
    return hex;
}

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring TestServiceName(const wchar_t* suffix)
{
    return L"JovSimMeterTest_" + std::to_wstring(GetCurrentProcessId()) + suffix;
}

std::wstring LowerCaseComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return std::wstring();
    std::wstring lower(name);
    CharLowerW(&lower[0]);
    return lower == name ? std::wstring() : lower;
}

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (pred())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

CMeterAgentServer::CMeterAgentServer(const std::wstring& service, bool pipeOnly)
{
    std::wstring eventName = L"Local\\JovSimMeterAgentReady_" + service;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring exe = TestProgramFolder() + L"jovsim_agentsrv.exe";
    std::wstring command = L"\"" + exe + L"\" /service:" + service + L" /ready:" + eventName +
                           L" /lifetime:120" + (pipeOnly ? L" /pipeonly" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (ready && CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &m_process)) {
        HANDLE waits[2] = {ready, m_process.hProcess};
        m_listening = WaitForMultipleObjects(2, waits, FALSE, 15000) == WAIT_OBJECT_0;
    }
    if (ready)
        CloseHandle(ready);
}

CMeterAgentServer::~CMeterAgentServer()
{
    Kill();
}

void CMeterAgentServer::Kill()
{
    if (m_process.hProcess) {
        TerminateProcess(m_process.hProcess, 0);
        WaitForSingleObject(m_process.hProcess, 5000);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = PROCESS_INFORMATION{};
    }
    m_listening = false;
}

CNoticeWindow::CNoticeWindow()
{
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &CNoticeWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"JovTestProgressNotice";
        atom = RegisterClassW(&wc);
    }
    m_hwnd = CreateWindowExW(0, L"JovTestProgressNotice", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
}

CNoticeWindow::~CNoticeWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

LRESULT CALLBACK CNoticeWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CNoticeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= WM_PROGRESSIF_STATUS && msg <= WM_NOTIFY_JOBINIT) {
        {
            std::lock_guard<std::mutex> hold(self->m_lock);
            self->m_messages.push_back(NoticeMessage{msg, wParam, lParam});
        }
        if (self->onMessage)
            self->onMessage(msg, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::vector<NoticeMessage> CNoticeWindow::Messages()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_messages;
}

int CNoticeWindow::Count(UINT msg, LPARAM lParam)
{
    std::lock_guard<std::mutex> hold(m_lock);
    int n = 0;
    for (const NoticeMessage& m : m_messages)
        if (m.msg == msg && m.lParam == lParam)
            ++n;
    return n;
}

int CTestMeter::AgentsCreated()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_agents;
}

std::vector<DWORD> CTestMeter::Pauses()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pauses;
}

void CTestMeter::ClearPauses()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pauses.clear();
}

CProgressAgent* CTestMeter::CreateAgent()
{
    if (onWorkerStart)
        onWorkerStart();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_agents;
    }
    return new CMeterTestAgent(emfAnswer);
}

void CTestMeter::Pause(DWORD ms)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pauses.push_back(ms);
    }
    // Fifty times faster than the real pauses, same order of events.
    CProgressMeter::Pause(ms >= 50 ? ms / 50 : 1);
}
