/*
 * Gives the gauge tests a host for real controls and a way to look at what they draw. Each CParent
 * borrows one top-level window that lives for the whole run, and controls are created as its
 * children. Their notifications reach ParentProc, which stores them in one list shared by the
 * whole process. CPicture has a control draw into memory and copies the pixels, so it can still be
 * queried after the control is gone. Use one CParent at a time: constructing or destroying one
 * clears the shared list, and destroying it also removes all children of the shared window.
 */
#include "GaugeTestEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace gaugetest {
namespace {

// Global because the window procedure is a plain function that has no CParent to store into.
std::vector<Notice> g_notices;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_HSCROLL) {
        g_notices.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t kParentClass[] = L"GaugeTestParent";

}  // namespace

HMODULE GaugeLibrary()
{
    // The static runs the load once and keeps its result, also a null one, so a failed load is not
    // tried again. The library is not freed here.
    static HMODULE module = [] {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dir(path, n);
        dir.resize(dir.find_last_of(L'\\') + 1);
        return LoadLibraryW((dir + L"gaugectl64.dll").c_str());
    }();
    return module;
}

HMODULE BitmapModule()
{
    return GetModuleHandleW(nullptr);
}

CParent::CParent(int width, int height)
{
    // Registered once per process, since a second RegisterClassW with the same name would fail.
    static bool registered = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kParentClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    // One top-level window for the whole run (destroying a visible
    // top-level window costs Wine a wait for the display), resized per test.
    static HWND shared = CreateWindowExW(0, kParentClass, L"gauge test", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_window = shared;
    // The shared window has the size asked for by the first CParent, so later ones must set their
    // own here.
    SetWindowPos(m_window, HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
    // Pump first, then clear: notices that arrive while leftover messages are handled must not
    // count for the new test.
    PumpPendingMessages();
    g_notices.clear();
}

CParent::~CParent()
{
    // Handles are collected first, because destroying windows during the enumeration would change
    // what is being enumerated. The list also holds deeper descendants, which go with their
    // parent, hence the IsWindow and GetParent checks below.
    std::vector<HWND> children;
    EnumChildWindows(
        m_window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
        if (IsWindow(child) && GetParent(child) == m_window)
            DestroyWindow(child);
    PumpPendingMessages();
    g_notices.clear();
}

std::vector<Notice>& CParent::Notices()
{
    return g_notices;
}

// For a child window the menu argument carries the control's id, which comes back in its
// WM_COMMAND. A null module means the loaded control library.
HWND CParent::Child(const wchar_t* className, int x, int y, int width, int height, int id, HINSTANCE module) const
{
    return CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, m_window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module ? module : GaugeLibrary(),
                           nullptr);
}

CPicture::CPicture(HWND window, COLORREF under)
{
    RECT client;
    GetClientRect(window, &client);
    m_width = client.right;
    m_height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the rows run from the top down, so pixel (x, y) lies at y * width +
    // x; rows of 32-bit pixels have no padding.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    RECT all = {0, 0, m_width, m_height};
    // Whatever the control leaves unpainted keeps this colour, which is how tests recognise
    // transparent areas.
    HBRUSH brush = CreateSolidBrush(under);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // GDI may batch drawing calls, so they must be finished before the bits are read directly.
    GdiFlush();
    const DWORD* px = static_cast<const DWORD*>(bits);
    m_pixels.resize(static_cast<size_t>(m_width) * m_height);
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        DWORD p = px[i];
        // The bitmap stores red in the high byte and COLORREF in the low one: pixel 0xFF0000
        // becomes 0x0000FF, which is RGB(255, 0, 0).
        m_pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // The section must leave the DC before it can be deleted; its bits go with it, which is why
    // the pixels were copied.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
}

COLORREF CPicture::At(int x, int y) const
{
    // CLR_INVALID equals no RGB colour, so a column outside the picture simply counts 0 for such a
    // colour.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    return m_pixels[static_cast<size_t>(y) * m_width + x];
}

int CPicture::Count(COLORREF colour) const
{
    int n = 0;
    for (COLORREF p : m_pixels)
        n += p == colour;
    return n;
}

int CPicture::CountInColumn(int x, COLORREF colour) const
{
    int n = 0;
    for (int y = 0; y < m_height; ++y)
        n += At(x, y) == colour;
    return n;
}

int CPicture::FirstRow(int x, COLORREF colour) const
{
    for (int y = 0; y < m_height; ++y)
        if (At(x, y) == colour)
            return y;
    return -1;
}

int CPicture::LastRow(int x, COLORREF colour) const
{
    for (int y = m_height - 1; y >= 0; --y)
        if (At(x, y) == colour)
            return y;
    return -1;
}

void CPicture::Keep(const char* name) const
{
    char folder[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("GAUGE_TEST_PICTURES", folder, MAX_PATH);
    // 0 means the variable is unset or empty; a result of MAX_PATH or more is the size needed, and
    // the buffer then holds no usable path.
    if (n == 0 || n >= MAX_PATH)
        return;
    std::string path = std::string(folder) + "\\" + name + ".bmp";
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = m_width;
    info.biHeight = -m_height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::vector<DWORD> px(m_pixels.size());
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (GetRValue(m_pixels[i]) << 16) | (GetGValue(m_pixels[i]) << 8) | GetBValue(m_pixels[i]);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels follow both headers, at 14 + 40 = 54 bytes. A picture of 60 by 120 adds 7200 * 4
    // bytes, 28854 in all.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + px.size() * 4);
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info, sizeof info, &written, nullptr);
    WriteFile(out, px.data(), static_cast<DWORD>(px.size() * 4), &written, nullptr);
    CloseHandle(out);
}

// SendMessageW returns only after the meter has handled the message, so the record may live on the
// caller's stack.
LRESULT SendKind(HWND meter, WPARAM kind, const InkMeterData* data)
{
    return SendMessageW(meter, WM_USER, kind, reinterpret_cast<LPARAM>(data));
}

InkMeterData Record()
{
    InkMeterData d;
    std::memset(&d, 0, sizeof d);
    return d;
}

}  // namespace gaugetest
