/*
 * Collects what the progress tests check. Script writing and journal reading go through one shared
 * journal object, while the window and the meter each keep their own records behind their own
 * mutex. Messages and pauses are appended as they happen, and readers get a copy or a count, so a
 * test can look while a worker is still running. Test hooks are called with the mutex released.
 */
#include "MeterTestEnv.h"

namespace {
CAgentJournal& Journal()
{
    static CAgentJournal journal(L"progress");
    return journal;
}
} // namespace

void WriteJobScript(const char* text)
{
    Journal().WriteJobScript(text);
}

std::vector<AgentJournalLine> ReadMeterJournal(const char* op)
{
    return Journal().Read(op);
}

std::vector<std::string> SetJobInfoValues(unsigned long id)
{
    std::vector<std::string> out;
    // Journal order and repeated values are kept, so tests can compare whole command sequences.
    for (const AgentJournalLine& line : ReadMeterJournal("SetJobInfo"))
        if (line.id == id)
            out.push_back(line.hex);
    return out;
}

std::wstring TestServiceName(const wchar_t* suffix)
{
    return L"JovSimMeterTest_" + std::to_wstring(GetCurrentProcessId()) + suffix;
}

CNoticeWindow::CNoticeWindow()
{
    static ATOM atom = 0;
    // A class name can be registered only once per module, so later windows reuse the first
    // registration.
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
    // Still null for messages that arrive before WM_NCCREATE has stored the pointer; those go to
    // the default procedure.
    auto* self = reinterpret_cast<CNoticeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= WM_PROGRESSIF_STATUS && msg <= WM_NOTIFY_JOBINIT) {
        {
            // Released before onMessage runs: a hook calling Count or Messages would otherwise
            // lock this non-recursive mutex twice.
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

// Records the requested time, not the shortened one: 1000 is logged but waits 20 ms, and 10 is
// logged but waits 1 ms. An exception from onPause leaves the entry recorded and skips the wait.
void CTestMeter::Pause(DWORD ms)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pauses.push_back(ms);
    }
    if (onPause)
        onPause(ms);
    // Fifty times faster than the real pauses, same order of events.
    CProgressMeter::Pause(ms >= 50 ? ms / 50 : 1);
}
