// Points the engine's binder at a stand-in library beside the test program
// (the simulated printer by default) with a printer description and a call
// journal of the test's own; helpers to pump a real window's messages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class StatSimSetup {
public:
    StatSimSetup(const char* description, const wchar_t* library = L"zxapi.dll");
    ~StatSimSetup();

    static std::wstring BinFile(const wchar_t* name);
    // Journal lines of an entry point that read a status (a buffer given).
    int CountStatusReads() const;
    std::string Journal() const;

private:
    std::wstring m_folder;
    std::wstring m_printerFile;
    std::wstring m_journalFile;
};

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
