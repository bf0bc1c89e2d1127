// The track bar ("QDTrackBarLIB"): a horizontal slider. The owner sets the
// range, page size, tick marks and position with WM_USER requests; the user
// moves the thumb with the mouse or the keyboard, and every move that
// changes the position is reported to the parent with WM_HSCROLL.
#pragma once

#include <windows.h>

class CTrackBar {
public:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static CTrackBar* FromWindow(HWND window);

    void Paint(HDC target);

private:
    CTrackBar(HWND window, HINSTANCE module);
    ~CTrackBar();

    static LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam);

    LRESULT Request(WPARAM request, LPARAM value);
    void SetRange(int minimum, int maximum);
    int XOf(int position) const;
    int NearestPosition(int x) const;
    bool InThumb(int x, int y) const;

    void MoveTo(int position);
    void Step(bool up);
    void Page(bool up);
    void Notify();
    void InvalidateInParent();

    void OnKeyDown(WPARAM key, LPARAM flags);
    void OnArrowDown(WPARAM key, LPARAM flags);
    void OnKeyUp(WPARAM key);
    void StopRepeat();
    void OnLeftButtonDown(int x, int y);
    void OnMouseMove(WPARAM keys, int x);
    void OnLeftButtonUp();

    HWND m_window;
    int m_thumbX = 0;
    int m_thumbY = 0;
    int m_maximum = 1;
    int m_minimum = 0;
    int m_page = 1;
    int m_ticks = 0;
    int m_focusShown = 0;
    int m_dragging = 0;
    int m_special = 0;
    int m_tickFrequency = 1;
    int m_offset = 0;
    int m_keyboardMove = 0;
    HHOOK m_hook = nullptr;
    RECT m_client = {};
    int m_trackWidth = 0;
    // Layout by client height.
    int m_offsets[3] = {};
    int m_thumbWidth = 14;
    int m_rightMargin = 10;
    int m_leftMargin = 12;
    int m_position = 0;
    int m_previous = 0;
    int m_enabled = 1;
    // Arrow-key auto-repeat: 0 none, 1 key down, 2 repeating, 3 a second key.
    int m_repeatState = 0;
    WPARAM m_repeatKey = 0;
    WPARAM m_lastKey = 0;
    int m_style = 0;
};
