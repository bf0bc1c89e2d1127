#include "AgentTestEnv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

const char kTestJobScript[] =
    "# two jobs on the simulated printer\n"
    "printer = JOV Sim Printer\n"
    "job 41\n"
    "  id = 7\n"
    "  document = Quarterly report.pdf\n"
    "  paperids = 1 2 0x103\n"
    "  papersource = Rear tray\n"
    "  mediatype = Plain paper\n"
    "  papersize = A4\n"
    "  status = 0x4\n"
    "  sheets = 2 5\n"
    "  progress = 0 100\n"
    "  value104 = 9\n"
    "  wait = 0x2008\n"
    "  hostinfo = 3 0x21 0x41 0x42 0x43\n"
    "  inkset = 2 0x11 0x22\n"
    "  steps = 2\n"
    "job 42\n"
    "  document = Second\n"
    "  steps = 1\n";

namespace {
std::wstring g_journal;

std::wstring TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH * 2];
    _snwprintf(path, MAX_PATH * 2, L"%sjov_test_progressagent_%lu_%s", folder,
               static_cast<unsigned long>(GetCurrentProcessId()), name);
    path[MAX_PATH * 2 - 1] = L'\0';
    return path;
}

void WriteText(const std::wstring& path, const char* text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}
} // namespace

void PrepareAgentFiles()
{
    if (!g_journal.empty())
        return;
    std::wstring script = TempFile(L"jobs.txt");
    WriteText(script, kTestJobScript);
    g_journal = TempFile(L"journal.txt");
    DeleteFileW(g_journal.c_str());
    SetEnvironmentVariableW(L"JOVSIM_JOBS_FILE", script.c_str());
    SetEnvironmentVariableW(L"JOVSIM_AGENT_JOURNAL", g_journal.c_str());
}

void ClearJournal()
{
    PrepareAgentFiles();
    DeleteFileW(g_journal.c_str());
}

std::vector<JournalLine> ReadJournal()
{
    std::vector<JournalLine> lines;
    HANDLE file = CreateFileW(g_journal.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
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
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        JournalLine line;
        std::istringstream words(text);
        words >> line.op;
        std::string word;
        while (words >> word) {
            if (word.compare(0, 4, "job=") == 0) line.job = strtoul(word.c_str() + 4, nullptr, 10);
            else if (word.compare(0, 3, "id=") == 0) line.id = strtoul(word.c_str() + 3, nullptr, 10);
            else if (word.compare(0, 5, "size=") == 0) line.size = strtoul(word.c_str() + 5, nullptr, 10);
            else if (word.compare(0, 5, "data=") == 0) line.hex = word.substr(5);
            else if (word.compare(0, 5, "text=") == 0) {
                line.text = text.substr(text.find("text=") + 5);
                break;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<JournalLine> JournalOf(const char* op)
{
    std::vector<JournalLine> out;
    for (const JournalLine& line : ReadJournal())
        if (line.op == op)
            out.push_back(line);
    return out;
}

std::string Hex(const void* data, size_t size)
{
    std::string out;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        char h[4];
        snprintf(h, sizeof(h), "%02X", p[i]);
        out += h;
    }
    return out;
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

CAgentServerProcess::CAgentServerProcess(const std::wstring& service, bool pipeOnly)
{
    PrepareAgentFiles();
    std::wstring eventName = L"Local\\JovSimAgentReady_" + service;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring exe = ProgramFolder() + L"jovsim_agentsrv.exe";
    std::wstring command = L"\"" + exe + L"\" /service:" + service + L" /ready:" + eventName +
                           L" /lifetime:120" + (pipeOnly ? L" /pipeonly" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (ready && CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &m_process)) {
        HANDLE waits[2] = {ready, m_process.hProcess};
        m_listening = WaitForMultipleObjects(2, waits, FALSE, 15000) == WAIT_OBJECT_0;
    }
    if (ready)
        CloseHandle(ready);
}

CAgentServerProcess::~CAgentServerProcess()
{
    Kill();
}

void CAgentServerProcess::Kill()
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
