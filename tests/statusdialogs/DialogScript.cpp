/*
 * Runs a queue of steps against a modal dialog from a thread timer, whose callbacks are dispatched
 * by the dialog's own message loop. Arm makes one script the active one, and the static timer
 * callback forwards to it, so a thread's dialog is driven by the script armed last. Steps must be
 * added before the dialog appears.
 */
#include "DialogScript.h"

namespace {

CDialogScript* g_active = nullptr;

BOOL CALLBACK FindDialogProc(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

CDialogScript::CDialogScript(DWORD limitMs)
    : m_next(0), m_limitMs(limitMs), m_start(0), m_timer(0), m_timedOut(false), m_inStep(false)
{
}

CDialogScript::~CDialogScript()
{
    if (m_timer) KillTimer(nullptr, m_timer);
    if (g_active == this) g_active = nullptr;
}

CDialogScript& CDialogScript::Then(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

void CDialogScript::Arm()
{
    g_active = this;
    m_start = GetTickCount();
    // Without a window the system picks the timer id, so the returned value is the one KillTimer
    // needs.
    m_timer = SetTimer(nullptr, 0, 30, &CDialogScript::TimerProc);
}

HWND CDialogScript::FindDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring CDialogScript::WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring CDialogScript::ItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? WindowText(item) : L"<no item>";
}

bool CDialogScript::ItemVisible(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool CDialogScript::ItemEnabled(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item && IsWindowEnabled(item);
}

void CDialogScript::Click(HWND dialog, int id)
{
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void CALLBACK CDialogScript::TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_active) g_active->Tick();
}

void CDialogScript::Tick()
{
    HWND dialog = FindDialog();
    // A step that pumps messages (a redraw) must not see the next step
    // run inside it.
    if (m_inStep) return;
    if (dialog && m_next < m_steps.size()) {
        // The index moves on before the step runs, so StepsRun includes a step that closes the
        // dialog.
        Step step = m_steps[m_next++];
        m_inStep = true;
        step(dialog);
        m_inStep = false;
        return;
    }
    // Measured from Arm, not from the last step, and reached only when no dialog is up or no step
    // is left.
    if (GetTickCount() - m_start > m_limitMs) {
        if (dialog) {
            m_timedOut = true;
            // Posted, so this callback returns before the dialog handles the close.
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
        KillTimer(nullptr, m_timer);
        m_timer = 0;
    }
}
