/*
 * Collects the status result messages that other threads post to a hidden window, so that a test
 * can wait for them and look at them in order. Messages are handled on the thread that made the
 * window, so m_results needs no lock, but they arrive only while that thread runs Pump.
 */
#include "ResultWindow.h"

#include "MessagePump.h"
#include "ZxStatChannel.h"

namespace {
const wchar_t kWindowClass[] = L"JovTestStatThreadsResult";
} // namespace

ResultWindow::ResultWindow() : m_hwnd(nullptr)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &ResultWindow::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc); // fails harmlessly when already registered
    m_hwnd = CreateWindowExW(0, kWindowClass, L"status results", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ResultWindow::~ResultWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    // Drop what may still be queued for the window.
    MSG msg;
    // The null window takes every message of this thread, not only this window's, and drops them
    // undispatched.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

LRESULT CALLBACK ResultWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_RESULT_ZXDEVICEID && message <= WM_RESULT_ZXSTATUS) {
        auto* self = reinterpret_cast<ResultWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // A result message with a nonzero lParam is swallowed without being recorded.
        if (self && lParam == 0)
            self->m_results.push_back({message, static_cast<int>(static_cast<LONG_PTR>(wParam)), GetTickCount()});
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ResultWindow::Pump(DWORD ms, size_t count)
{
    PumpMessagesUntil([&] { return count && m_results.size() >= count; }, ms);
}

std::vector<ResultMessage> ResultWindow::Of(UINT message) const
{
    std::vector<ResultMessage> out;
    for (const auto& r : m_results)
        if (r.message == message)
            out.push_back(r);
    return out;
}
