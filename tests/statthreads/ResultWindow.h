// A real window that records the status result messages of the status
// threads, and this thread's message loop to receive them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One result message as the owner received it.
struct ResultMessage {
    UINT message;
    int code;
    DWORD tick;
};

// A real top-level window that records the status result messages posted
// to it; Pump runs this thread's message loop.
class ResultWindow {
public:
    ResultWindow();
    ~ResultWindow();
    HWND Handle() const { return m_hwnd; }
    // Runs the message loop for `ms` milliseconds, or until `count` result
    // messages have arrived (0: the whole time).
    void Pump(DWORD ms, size_t count = 0);
    std::vector<ResultMessage> Results() const { return m_results; }
    std::vector<ResultMessage> Of(UINT message) const;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd;
    std::vector<ResultMessage> m_results;
};
