#include "WaitTestEnv.h"

#include "SimFixture.h"
#include "TestFile.h"
#include "ZxApiBase.h"

#include <set>

namespace waitdlg {

// WaitScript spells out this name and job number 41 in its text, so a change here has to be made
// there too.
const wchar_t kPrinter[] = L"JOV Sim Printer";
const DWORD kJob = 41;

namespace {
const wchar_t kStandInClass[] = L"JovTestWaitStatusWindow";
std::set<HWND> g_shown;
// The timer callback gets no pointer of ours, so the current stepper is found through this
// variable; null means that none is active.
CStepper* g_stepper = nullptr;
} // namespace

// GetTempPathW returns a path ending in a backslash, so the name is appended directly. For process
// 1234, model.ini becomes jov_test_waitdlg_1234_model.ini in that folder.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"jov_test_waitdlg_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

CStatusStandIn::CStatusStandIn(int x, int y, bool visible)
{
    // A window class can be registered once per process, so the atom is kept across instances and
    // the class stays until the process ends.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &CStatusStandIn::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kStandInClass;
        atom = RegisterClassW(&wc);
    }
    m_hwnd = CreateWindowExW(0, kStandInClass, L"Status", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, 300, 200,
                             nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

CStatusStandIn::~CStatusStandIn()
{
    // The members still exist at this point, so messages sent during destruction reach a complete
    // object.
    if (m_hwnd) DestroyWindow(m_hwnd);
}

LRESULT CALLBACK CStatusStandIn::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The object's pointer arrives with creation and is stored on the window; a message that came
    // earlier would find null and take the default path. This message itself also goes on to
    // DefWindowProcW, whose answer lets creation continue.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CStatusStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (msg == WM_PROGRESSIF_STATUS || msg == WM_PROGRESSIF_WAIT || msg == WM_USER + 70)) {
        self->m_messages.push_back(Recorded{msg, wParam, lParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Returns copies in order of arrival, so messages that come later do not change a list a test
// already holds.
std::vector<Recorded> CStatusStandIn::Of(UINT message) const
{
    std::vector<Recorded> out;
    for (const Recorded& r : m_messages)
        if (r.message == message) out.push_back(r);
    return out;
}

CWaitingJob::CWaitingJob(CStatusStandIn& status) : m_status(status), m_meter(new CTestMeter()) {}

CWaitingJob::~CWaitingJob()
{
    m_meter->Destroy();
}

bool CWaitingJob::Start(const std::string& script)
{
    WriteJobScript(script.c_str());
    if (m_meter->Initialize(kPrinter, L"FILE:") != 1) return false;
    m_meter->SetDebugFlag(1); // the job is not in the spooler
    m_meter->SetNoticeOption(1, reinterpret_cast<LONG_PTR>(m_status.Handle()));
    if (m_meter->AddPMJob(kJob, 1) != 1) return false;
    // Notices arrive as window messages, so this thread must keep dispatching while it waits, here
    // for up to 8 seconds.
    return PumpMessagesUntil([&] { return !m_status.Of(WM_PROGRESSIF_WAIT).empty(); }, 8000);
}

// Asks the meter each time instead of remembering the handle, so a test sees who receives the
// notices at that moment.
HWND CWaitingJob::NoticeWindow()
{
    LONG_PTR value = 0;
    m_meter->GetNoticeOption(1, &value);
    return reinterpret_cast<HWND>(value);
}

// The flags are written in hex, so 0x8 gives the line "wait = 0x8". Without an ink set the inkset
// line is left out altogether.
std::string WaitScript(DWORD waitFlags, const char* inkSet)
{
    char wait[32];
    snprintf(wait, sizeof(wait), "0x%lX", static_cast<unsigned long>(waitFlags));
    std::string script = "printer = JOV Sim Printer\n"
                         "job 41\n"
                         "  id = 7\n"
                         "  document = Two sides\n"
                         "  paperids = 1 2 3\n"
                         "  sheets = 1 4\n"
                         "  progress = 0 100000\n"
                         "  steps = 100000\n"
                         "  wait = ";
    script += wait;
    script += "\n";
    if (inkSet) script += std::string("  inkset = ") + inkSet + "\n";
    return script;
}

// The time limit runs from construction, not from the opening of a dialog. The timer belongs to no
// window, so its ticks are dispatched by any message loop of this thread.
CStepper::CStepper(std::function<bool()> step, DWORD timeoutMs, std::function<void()> rescue)
    : m_step(std::move(step)), m_rescue(std::move(rescue)), m_start(GetTickCount()), m_timeout(timeoutMs)
{
    g_stepper = this;
    m_timer = SetTimer(nullptr, 0, 20, &CStepper::Tick);
}

CStepper::~CStepper()
{
    if (m_timer) KillTimer(nullptr, m_timer);
    // A tick already queued may still be dispatched after KillTimer; with the pointer cleared,
    // Tick ignores it.
    g_stepper = nullptr;
}

void CALLBACK CStepper::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_stepper) g_stepper->OnTick();
}

void CStepper::OnTick()
{
    // A step that pumps messages itself must not be entered again from the
    // ticks it dispatches.
    if (m_done || m_inStep) return;
    m_inStep = true;
    bool finished = m_step && m_step();
    m_inStep = false;
    if (finished) {
        m_done = true;
        return;
    }
    // The flags are set before the rescue runs, so a rescue that dispatches messages cannot start
    // a second one. The unsigned difference survives a wrap of the tick count.
    if (GetTickCount() - m_start > m_timeout) {
        m_done = true;
        m_timedOut = true;
        if (m_rescue) m_rescue();
    }
}

CShowWatch::CShowWatch()
{
    // The set is shared by all watches and Windows reuses handles, so entries from an earlier
    // watch could otherwise be taken for a new window.
    g_shown.clear();
    m_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &CShowWatch::Hook, nullptr, GetCurrentThreadId());
}

CShowWatch::~CShowWatch()
{
    if (m_hook) UnhookWindowsHookEx(m_hook);
}

bool CShowWatch::WasShown(HWND window) const
{
    return g_shown.count(window) != 0;
}

// This kind of hook runs after the window has handled the message, so IsWindowVisible tells the
// outcome. That check also leaves out windows being hidden, or moved while hidden.
LRESULT CALLBACK CShowWatch::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        auto* call = reinterpret_cast<CWPRETSTRUCT*>(lParam);
        if ((call->message == WM_SHOWWINDOW || call->message == WM_WINDOWPOSCHANGED) && IsWindowVisible(call->hwnd))
            g_shown.insert(call->hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace waitdlg
