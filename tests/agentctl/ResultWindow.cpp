/*
 * Creates a window that is never shown and stores the application messages that reach it.
 * WindowProc finds its object through the window's user data and appends to m_received, which
 * WaitFor watches while it pumps messages. The window belongs to the thread that built it, so
 * WaitFor must run there.
 */
#include "ResultWindow.h"

#include "MessagePump.h"

namespace {

const wchar_t kClassName[] = L"JovAgentCtlTestResultWindow";

} // namespace

CResultWindow::CResultWindow() : m_window(nullptr)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CResultWindow::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc); // a second registration fails harmlessly
    m_window = CreateWindowExW(0, kClassName, L"agent results", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, this);
}

CResultWindow::~CResultWindow()
{
    if (m_window) DestroyWindow(m_window);
}

LRESULT CALLBACK CResultWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CResultWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Keeps 0x400 to 0x7FFF, where private window messages lie; WM_USER + 10 = 0x40A is one.
    if (self && message >= WM_USER && message < 0x8000) {
        self->m_received.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool CResultWindow::WaitFor(size_t count, DWORD timeoutMs)
{
    return PumpMessagesUntil([&] { return m_received.size() >= count; }, timeoutMs);
}

void CResultWindow::Pump(DWORD ms)
{
    // No list can reach this count, so the wait lasts the full time.
    WaitFor(static_cast<size_t>(-1), ms);
}
