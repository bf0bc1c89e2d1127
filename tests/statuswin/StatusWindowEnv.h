// The status window of the simulated printer run on the test's thread: the
// monitor state of the installed simulated driver, the simulated printer
// with a description of the test's own, and a script of steps that a thread
// timer checks while the window's own loop runs.
#pragma once

#include "Detail.h"
#include "SimPrinterSetup.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace swin {

// A printer description: the simulated printer in one state held for ever.
std::string Printer(const std::string& state);
extern const char kEightInks[]; // the ink lines of the model's eight cartridges
extern const char kReady[];     // status 4, no error
extern const char kPaperOut[];  // status 0, error 6 (paper out, notification class 12)

// Runs this thread's window messages for a while (inside a step).
void Pump(DWORD ms);

class StatusWindowTest {
public:
    StatusWindowTest();
    ~StatusWindowTest();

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
    // closes the window. The window's result.
    int Run(CDetail& window, int type, std::vector<Step> steps, DWORD timeoutMs = 15000);
    // Milliseconds since Run started.
    DWORD Elapsed() const;

    static std::wstring Text(CDetail& window, int id);
    static std::wstring Caption(CDetail& window);
    static int RealStatusNo(CDetail& window);

private:
    std::unique_ptr<CSimPrinterSetup> m_sim;
    std::wstring m_printerFile;
    std::wstring m_entry;
    DWORD m_start;
    int m_serial;
};

} // namespace swin
