/*
 * Starts the server as a child process and learns that it is ready through a named event passed on
 * its command line. A failed start throws nothing, so callers check IsListening.
 */
#include "AgentServerProcess.h"

#include "SimFixture.h"
#include "ProcessWatch.h"

CAgentServerProcess::CAgentServerProcess(const std::wstring& service, bool pipeOnly)
{
    std::wstring eventName = L"Local\\JovSimAgentReady_" + service;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring exe = CSimFixture::BinFile(L"jovsim_agentsrv.exe");
    std::wstring command = L"\"" + exe + L"\" /service:" + service + L" /ready:" + eventName +
                           L" /lifetime:120" + (pipeOnly ? L" /pipeonly" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (ready && StartTestProcess(exe.c_str(), &command[0], FALSE, 0, &startup, &m_process)) {
        // Waiting on the process too ends the wait at once when the server exits early.
        HANDLE waits[2] = {ready, m_process.hProcess};
        m_listening = WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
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
        // TerminateProcess returns before the process is gone, hence the bounded wait.
        WaitForSingleObject(m_process.hProcess, 5000);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        // Cleared handles make a second Kill, such as the destructor's, harmless.
        m_process = PROCESS_INFORMATION{};
    }
    m_listening = false;
}

std::wstring CAgentServerProcess::LowerCaseComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return std::wstring();
    std::wstring lower(name);
    CharLowerW(&lower[0]);
    // "PC1" gives "pc1"; "pc1" gives an empty string.
    return lower == name ? std::wstring() : lower;
}
