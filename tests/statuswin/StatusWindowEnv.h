// The status window of the simulated printer run on the test's thread: the
// monitor state of the installed simulated driver, the simulated printer
// with a description of the test's own, and a script of steps that a thread
// timer checks while the window's own loop runs.
#pragma once

#include "Detail.h"
#include "SimPrinterSetup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace swin {

// A printer description: the simulated printer in one state held for ever.
std::string Printer(const std::string& state);
// The same for the printer of the second driver's model of four inks.
std::string FourInkPrinter(const std::string& state);
extern const char kEightInks[]; // the ink lines of the model's eight cartridges
extern const char kReady[];     // status 4, no error
extern const char kPaperOut[];  // status 0, error 6 (paper out, notification class 12)

// Runs this thread's window messages for a while (inside a step).
void Pump(DWORD ms);
// Runs this thread's window messages until the condition holds or ms pass;
// whether it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);

// A status of the status table by its number on the local status channel
// (the row's own buttons and trouble-shooting action), optionally reported
// through a print server.
CPrinterStatus* TableStatus(int statusNo, int printServerPath = 0);
// The row of a status number with other buttons or another trouble-shooting
// action: what a model whose rows name them shows.
CPrinterStatus* RowStatus(int statusNo, int mainButton, int subButton);
CPrinterStatus* TroubleStatus(int statusNo, int type, const std::wstring& text, HRSRC resource, WORD param);
// Stops the window's polls: from here on only the test changes its status.
void StopPolling(CDetail& window);
// Shows a status (owned by the window from here on) in a form, as a poll
// would after the condition table picked that form.
void ShowStatus(CDetail& window, CPrinterStatus* status, int form);

// Message boxes (and, when asked, other dialogs) that a command opens on
// this thread while the object lives: each is recorded and answered with
// the button given (OK when it has no such button; WM_CLOSE for a dialog
// without either).
class CBoxCatcher {
public:
    struct Box {
        std::wstring caption;
        std::wstring text; // a message box's text; empty for other dialogs
        HWND owner;
        bool messageBox;
    };
    explicit CBoxCatcher(HWND statusWindow, int answer = IDOK, bool dialogsToo = false);
    ~CBoxCatcher();
    CBoxCatcher(const CBoxCatcher&) = delete;
    CBoxCatcher& operator=(const CBoxCatcher&) = delete;
    std::vector<Box> boxes;
    // Runs on each caught window before it is answered.
    std::function<void(HWND)> onWindow;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    static BOOL CALLBACK Visit(HWND window, LPARAM self);
    HWND m_skip;
    int m_answer;
    bool m_dialogs;
    UINT_PTR m_timer;
    std::vector<HWND> m_answered;
};

class StatusWindowTest {
public:
    StatusWindowTest();
    ~StatusWindowTest();

    // From here on the window is that of the second driver's model of four
    // inks: its printer, model profile and resource module (jovres2).
    // Called before SetNotify, SetPrinter and Run.
    void UseFourInkModel();
    // Writes the printer description (the simulated printer reloads it).
    void SetPrinter(const std::string& description);
    // The simulated printer's journal of calls.
    std::string Journal() const { return m_sim->Journal(); }
    // The printer's monitored-printer entry below HKEY_CURRENT_USER.
    const std::wstring& EntryKey() const { return m_entry; }
    // Switches a notification class's pop-up (and the sound switch).
    void SetNotify(int notifyClass, DWORD popup, DWORD sound = 0);

    struct Step {
        std::function<bool(CDetail&)> until; // checked every 50 ms
        std::function<void(CDetail&)> then;  // run once it holds
        const char* what;
    };
    // Runs the window until it closes; each step waits for its condition.
    // A step that does not come true within timeoutMs fails the test and
    // closes the window. jobBlock: the job data the window starts with (a
    // host's progress request for a print job). The window's result.
    int Run(CDetail& window, int type, std::vector<Step> steps, DWORD timeoutMs = 15000,
            const std::vector<BYTE>& jobBlock = {});
    // Milliseconds since Run started.
    DWORD Elapsed() const;

    static std::wstring Text(CDetail& window, int id);
    static std::wstring Caption(CDetail& window);
    static int RealStatusNo(CDetail& window);

private:
    void UseModel(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId, int driverNo,
                  const wchar_t* resourceDll);

    std::unique_ptr<CSimPrinterSetup> m_sim;
    const wchar_t* m_printer = nullptr;
    const wchar_t* m_modelId = nullptr;
    std::wstring m_profile;
    HINSTANCE m_resModule = nullptr; // the window's resource module
    HMODULE m_ownResModule = nullptr; // a resource module loaded here, freed at the end
    std::wstring m_printerFile;
    std::wstring m_entry;
    DWORD m_start;
    int m_serial;
};

// The fixture of the window tests: the simulated driver must be installed,
// and env sets up the window's printer. The steps every test shares.
class StatusWindowSuite : public ::testing::Test {
protected:
    void SetUp() override;
    // Waits until the window shows the status number.
    static StatusWindowTest::Step Shows(int realStatusNo, const char* what);
    // Ends the window (its result IDABORT).
    static StatusWindowTest::Step Finish();
    // Runs the window in the detailed form: once it shows the ready
    // printer, body runs (the step named what), then the window ends. The
    // window's result.
    int RunReady(CDetail& window, const char* what, std::function<void(CDetail&)> body, DWORD timeoutMs = 15000);

    StatusWindowTest env;
};

} // namespace swin
