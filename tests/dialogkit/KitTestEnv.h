// Shared pieces of the dialog-kit tests: the resource module with the test
// templates, message pumping, and reading back what a window drew.
#pragma once

#include "DialogBase.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// jovres.dll beside the test program (loaded once, kept).
HINSTANCE ResModule();
// Makes the resource module the monitor state's user-interface module (the
// default of every dialog and image) and the string module.
void UseResModule();
// A string of the resource module ("" when it has none).
std::wstring ResText(UINT id);

// Dispatches every message waiting on this thread.
void PumpPending();
// Dispatches messages for the given time.
void PumpFor(DWORD milliseconds);

// The client area of a window as drawn (read back from its device context).
class CClientShot {
public:
    explicit CClientShot(HWND window);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 0x00BBGGRR like COLORREF; CLR_INVALID outside.
    COLORREF At(int x, int y) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

// Paints a window now (invalidate, update) and reads it back.
CClientShot Redraw(HWND window);

// The first and last column, in the parent's client coordinates, where a
// window as drawn differs from the background colour; right < left when
// it shows nothing but the background.
struct DrawnColumns {
    int left;
    int right;
};
DrawnColumns DrawnColumnsOf(HWND window, COLORREF background);
// How wide a space is in the window's font.
int SpaceWidth(HWND window);

// A dialog of the kit made without a loop of its own (CreateDialogParamW
// with the base's procedure), for the control tests; destroyed by the
// destructor. Handlers may be added for any message.
class CHostDialog : public CDialogBase {
public:
    explicit CHostDialog(UINT templateId);
    ~CHostDialog() override;

    // Creates the dialog; false when it could not be made.
    bool Create();
    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }

    std::function<void(HWND)> onBind;
    std::function<INT_PTR(UINT, WPARAM, LPARAM)> onMessage;

    void BindControls(HWND hDlg) override;
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Resizes a child window in pixels (client size equals window size for
// items without borders).
void SizeItem(HWND item, int width, int height);

} // namespace kit
