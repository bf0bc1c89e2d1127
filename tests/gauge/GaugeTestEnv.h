// Windows for the gauge tests: the control library loaded by full path, a
// parent window that records the notifications it gets, and rendering of
// a control into a DIB section.
#pragma once

#include "InkMeterData.h"

#include <windows.h>

#include "MessagePump.h"

#include <vector>

namespace gaugetest {

const COLORREF kUnder = 0x123456;  // what lies under a transparent meter in a rendering

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// gaugectl64.dll beside the test program, loaded once.
HMODULE GaugeLibrary();
// The test program itself: its resources hold the warning bitmaps.
HMODULE BitmapModule();

// A visible top-level window that records WM_COMMAND and WM_HSCROLL.
class CParent {
public:
    CParent(int width = 400, int height = 300);
    ~CParent();
    HWND Handle() const { return m_window; }
    std::vector<Notice>& Notices();
    HWND Child(const wchar_t* className, int x, int y, int width, int height, int id = 100,
               HINSTANCE module = nullptr) const;

private:
    HWND m_window;
};

// The client area of a control as drawn into a DIB section first filled
// with `under`.
class CPicture {
public:
    CPicture(HWND window, COLORREF under = kUnder);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const;
    int Count(COLORREF colour) const;
    int CountInColumn(int x, COLORREF colour) const;
    int FirstRow(int x, COLORREF colour) const;  // -1 when absent
    int LastRow(int x, COLORREF colour) const;   // -1 when absent
    // Writes the picture as a BMP file into the folder named by the
    // environment variable GAUGE_TEST_PICTURES, when it is set (for looking
    // at what a test saw).
    void Keep(const char* name) const;

private:
    int m_width = 0, m_height = 0;
    std::vector<COLORREF> m_pixels;
};

LRESULT SendKind(HWND meter, WPARAM kind, const InkMeterData* data);
InkMeterData Record();  // all zero

}  // namespace gaugetest
