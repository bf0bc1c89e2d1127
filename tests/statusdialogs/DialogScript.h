// Drives a modal dialog that the code under test shows on this thread:
// while the dialog's own loop runs, a thread timer finds the dialog window
// and runs the script's steps one per tick. A dialog still open when the
// steps are done (or that never shows its steps' effect) is closed after a
// time limit, so a faulty dialog fails its test instead of hanging it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CDialogScript {
public:
    typedef std::function<void(HWND dialog)> Step;

    explicit CDialogScript(DWORD limitMs = 8000);
    ~CDialogScript();
    CDialogScript(const CDialogScript&) = delete;
    CDialogScript& operator=(const CDialogScript&) = delete;

    CDialogScript& Then(Step step);
    // Starts watching; call just before the call that shows the dialog.
    void Arm();
    // Steps that ran, and whether the dialog had to be closed by the limit.
    size_t StepsRun() const { return m_next; }
    bool TimedOut() const { return m_timedOut; }

    // The visible dialog (class "#32770") of this thread; null when none.
    static HWND FindDialog();
    static std::wstring ItemText(HWND dialog, int id);
    static std::wstring WindowText(HWND window);
    static bool ItemVisible(HWND dialog, int id);
    static bool ItemEnabled(HWND dialog, int id);
    // Clicks a button of the dialog as the user would (BM_CLICK).
    static void Click(HWND dialog, int id);

private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
    void Tick();

    std::vector<Step> m_steps;
    size_t m_next;
    DWORD m_limitMs;
    DWORD m_start;
    UINT_PTR m_timer;
    bool m_timedOut;
    bool m_inStep;
};
