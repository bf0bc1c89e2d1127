// A real window on the test's thread that collects the messages posted to
// it, with a message loop that waits for them up to a time limit.
#pragma once

#include <windows.h>

#include <vector>

class CResultWindow {
public:
    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    CResultWindow();
    ~CResultWindow();
    CResultWindow(const CResultWindow&) = delete;
    CResultWindow& operator=(const CResultWindow&) = delete;

    HWND Handle() const { return m_window; }
    // Runs the message loop until `count` messages have come or the time is
    // up; true when they came.
    bool WaitFor(size_t count, DWORD timeoutMs);
    // Runs the message loop for the given time (to see that nothing comes).
    void Pump(DWORD ms);
    const std::vector<Posted>& Received() const { return m_received; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window;
    std::vector<Posted> m_received;
};
