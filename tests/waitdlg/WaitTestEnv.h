// Shared set-up of the wait-dialog tests: the resource module, a stand-in
// of the status window that records what the dialogs tell it, a progress
// meter that follows a scripted job of the simulated agent until the job
// waits, the simulated printer for status channels, and a stepper that acts
// from inside whatever message loop the thread is running.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "SimFixture.h"
#include "TestFile.h"
#include "MeterTestEnv.h"

namespace waitdlg {

extern const wchar_t kPrinter[];
extern const DWORD kJob;

// A file in the temporary folder unique to this test program.
std::wstring TempPath(const wchar_t* name);

struct Recorded {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A top-level window standing in for the status window.
class CStatusStandIn {
public:
    CStatusStandIn(int x, int y, bool visible);
    ~CStatusStandIn();
    HWND Handle() const { return m_hwnd; }
    std::vector<Recorded> Of(UINT message) const;
    std::vector<Recorded> All() const { return m_messages; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
    std::vector<Recorded> m_messages;
};

// A meter following job kJob of "JOV Sim Printer" through the agent's
// library, its notices going to the stand-in until a dialog takes them.
class CWaitingJob {
public:
    explicit CWaitingJob(CStatusStandIn& status);
    ~CWaitingJob();
    // Writes the script, adds the job and waits (bounded) until the meter
    // reports the wait to the stand-in.
    bool Start(const std::string& script);
    CProgressMeter* Meter() { return m_meter.get(); }
    HWND NoticeWindow();
    // The values the agent was given for a job-information id.
    std::vector<std::string> AgentSets(unsigned long id) { return SetJobInfoValues(id); }

private:
    CStatusStandIn& m_status;
    std::unique_ptr<CTestMeter> m_meter;
};

// A job script for kJob that waits for the given reasons (and the ink set,
// when given) for a long time.
std::string WaitScript(DWORD waitFlags, const char* inkSet = nullptr);

// Runs step every 20 ms inside the thread's message loop (whichever loop
// that is) until it returns true; when timeoutMs passes first, rescue runs
// once so that the loop can end, and TimedOut becomes true.
class CStepper {
public:
    CStepper(std::function<bool()> step, DWORD timeoutMs, std::function<void()> rescue);
    ~CStepper();
    bool TimedOut() const { return m_timedOut; }
    bool Done() const { return m_done; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void OnTick();
    std::function<bool()> m_step;
    std::function<void()> m_rescue;
    DWORD m_start;
    DWORD m_timeout;
    UINT_PTR m_timer;
    bool m_timedOut = false;
    bool m_done = false;
    bool m_inStep = false;
};

// Records every window of this thread that became visible.
class CShowWatch {
public:
    CShowWatch();
    ~CShowWatch();
    bool WasShown(HWND window) const;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook;
};

} // namespace waitdlg
