// The simulated progress agent's RPC server (jovsim_agentsrv.exe beside the
// test program) in a child process of its own, ended by Kill or the
// destructor.
#pragma once

#include <windows.h>

#include <string>

class CAgentServerProcess {
public:
    // Starts the server for the end point `service` (named pipe only when
    // pipeOnly) and waits until it listens (a safety net of 60 s: the server
    // waits for the endpoint mapper to come up for up to 30 s).
    CAgentServerProcess(const std::wstring& service, bool pipeOnly);
    ~CAgentServerProcess();
    CAgentServerProcess(const CAgentServerProcess&) = delete;
    CAgentServerProcess& operator=(const CAgentServerProcess&) = delete;

    bool IsListening() const { return m_listening; }
    void Kill();

    // The computer name in lower case, empty when that changes nothing: a
    // server name that is not written as this computer's.
    static std::wstring LowerCaseComputerName();

private:
    PROCESS_INFORMATION m_process = {};
    bool m_listening = false;
};
