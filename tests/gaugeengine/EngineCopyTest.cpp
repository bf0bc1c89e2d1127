// The copy of the ink meter that the engine links: colour codes 13 and 14
// lie outside its 12 level slots.
#include "GaugeClasses.h"
#include "InkMeterData.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Rows of the column at x in the meter's picture that have the colour.
int RowsOf(HWND meter, int x, COLORREF colour)
{
    RECT client;
    GetClientRect(meter, &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(meter, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    int rows = 0;
    for (int y = 0; y < client.bottom; ++y)
        rows += GetPixel(dc, x, y) == colour;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return rows;
}

TEST(GaugeEngineCopy, CodesAboveTwelveFillBlackAndKeepTheirLevel)
{
    HINSTANCE self = GetModuleHandleW(nullptr);
    ASSERT_EQ(RegisterGaugeClasses(self), 1);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = self;
    wc.lpszClassName = L"GaugeEngineTestParent";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                  self, nullptr);
    HWND meter = CreateWindowExW(0, kInkMeterClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 60, 120, parent, nullptr,
                                 self, nullptr);
    ASSERT_TRUE(parent && meter);

    struct Case { int code; COLORREF fill; bool keptWhenDisabled; } cases[] = {
        {12, 0xC4C4C4, false}, {13, 0x000000, true}, {14, 0x000000, true},
    };
    for (const Case& c : cases) {
        InkMeterData d;
        std::memset(&d, 0, sizeof d);
        d.code = c.code;
        SendMessageW(meter, WM_USER, 9, reinterpret_cast<LPARAM>(&d));
        d.level[c.code - 1] = 60;
        SendMessageW(meter, WM_USER, 10, reinterpret_cast<LPARAM>(&d));
        const int rows = RowsOf(meter, 24, c.fill);
        EXPECT_GT(rows, 40) << "code " << c.code;
        // Disabling empties the 12 slots only; a kind that reads no record
        // re-enables the meter with what is left.
        EnableWindow(meter, FALSE);
        EnableWindow(meter, TRUE);
        SendMessageW(meter, WM_USER, 10, 0);
        EXPECT_EQ(RowsOf(meter, 24, c.fill) > 40, c.keptWhenDisabled) << "code " << c.code;
    }
    DestroyWindow(parent);
    UnregisterGaugeClasses(self);
}

}  // namespace
