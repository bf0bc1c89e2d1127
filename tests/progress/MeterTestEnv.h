// Shared set-up of the progress-meter tests: the agent's job script and
// journal, a real notice window that records what it receives, and a meter
// whose pauses are short and recorded.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AgentJournal.h"
#include "AgentServerProcess.h"
#include "ProgressAgent.h"
#include "ProgressMeter.h"

// Writes the job script (read anew by the agent at every open) and points
// the agent at it and at a journal of this program; the journal is emptied.
void WriteJobScript(const char* text);
std::vector<AgentJournalLine> ReadMeterJournal(const char* op = nullptr);
// SetJobInfo calls of one id, as hex of the bytes received.
std::vector<std::string> SetJobInfoValues(unsigned long id);
std::wstring TestServiceName(const wchar_t* suffix);

struct NoticeMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A hidden top-level window on the creating thread that records the
// meter's messages; onMessage runs inside the window procedure.
class CNoticeWindow {
public:
    CNoticeWindow();
    ~CNoticeWindow();
    HWND Handle() const { return m_hwnd; }
    std::vector<NoticeMessage> Messages();
    int Count(UINT msg, LPARAM lParam);
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
    std::mutex m_lock;
    std::vector<NoticeMessage> m_messages;
};

// A client whose "start job despooled on the server" answer the test sets.
class CMeterTestAgent : public CProgressAgent {
public:
    explicit CMeterTestAgent(std::function<bool(DWORD)> emf) : m_emf(emf) {}

protected:
    bool IsServerEmfJob(const wchar_t*, DWORD job) override { return m_emf ? m_emf(job) : false; }

private:
    std::function<bool(DWORD)> m_emf;
};

// A meter with short, recorded pauses and a replaceable agent.
class CTestMeter : public CProgressMeter {
public:
    ~CTestMeter() override { Destroy(); }
    // The RPC answer for each worker's agent (none: the library road).
    std::function<bool(DWORD)> emfAnswer;
    // Runs at the start of each worker, before the agent is created.
    std::function<void()> onWorkerStart;
    // Runs on the worker at each of its pauses, before it pauses.
    std::function<void(DWORD)> onPause;
    int AgentsCreated();
    std::vector<DWORD> Pauses();
    void ClearPauses();
    using CProgressMeter::SetInterface;
    using CProgressMeter::SetServiceName;

protected:
    CProgressAgent* CreateAgent() override;
    void Pause(DWORD ms) override;

private:
    std::mutex m_lock;
    int m_agents = 0;
    std::vector<DWORD> m_pauses;
};
