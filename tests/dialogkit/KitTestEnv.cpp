/*
 * Moves the test thread to a private desktop during static initialization, then gives dialog tests
 * what they share: one resource library, message pumping and pixel readback. A test usually points
 * the monitor state at the library, creates a host dialog, whose creation ends with a pump, and
 * reads its controls through client shots. Shots are plain copies of pixels, so they stay valid
 * after the window changes or goes away.
 */
#include "KitTestEnv.h"

#include "MonitorState.h"
#include "SimFixture.h"
#include "WideString.h"

#include <algorithm>

namespace {

// The test windows live on a desktop of their own, drawn inside one window
// of the display: without a window manager, hiding or destroying a window
// of the display itself waits seconds for an answer that never comes. The
// desktop is set before any window exists (tests run on the main thread).
struct COwnDesktop {
    COwnDesktop()
    {
        const wchar_t* name = L"jovkit_test_desktop";
        HKEY key = nullptr;
        // The size is written before the desktop is created, because Wine looks it up under the
        // desktop's name when it starts that desktop.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const wchar_t size[] = L"1024x768";
            // The byte count of a REG_SZ value includes the terminator: 8 characters and the null,
            // 2 bytes each, make 18.
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(size), sizeof(size));
            RegCloseKey(key);
        }
        if (HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr)) SetThreadDesktop(desktop);
    }
} g_ownDesktop;

} // namespace

namespace kit {

HINSTANCE ResModule()
{
    // The handle from the first call is kept, even a null one, so a failed load is not tried
    // again.
    static HINSTANCE module = LoadLibraryW(CSimFixture::BinFile(L"jovres.dll").c_str());
    return module;
}

std::wstring ResText(UINT id)
{
    // LoadStringW writes at most 511 characters and a terminator. For an unknown id the zeroed
    // buffer gives the empty string.
    wchar_t text[512] = {};
    LoadStringW(ResModule(), id, text, 512);
    return text;
}

void UseResModule()
{
    GetMonitorState().SetResourceModule(ResModule());
    GetMonitorState().SetBitmapModule(nullptr);
    SetStringResourceModule(ResModule());
}

void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is posted again for the loop outside. Returning at once matters: the
        // next peek would fetch it again, without end.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void PumpFor(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < milliseconds) {
        PumpPending();
        // Sleeps until input arrives, at most 5 ms, so the time limit is checked even when no
        // message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    PumpPending();
}

CClientShot::CClientShot(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    m_width = client.right;
    m_height = client.bottom;
    // An empty client area leaves no pixels, and At then answers CLR_INVALID everywhere.
    if (m_width <= 0 || m_height <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes row 0 the top one, as At expects when it computes y * width + x.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC windowDc = GetDC(window);
    HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(windowDc);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, m_width, m_height, windowDc, 0, 0, SRCCOPY);
    // GDI may batch drawing calls; the pixels must be complete before they are read directly
    // through the pointer.
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits);
    m_pixels.assign(px, px + static_cast<size_t>(m_width) * m_height);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
    ReleaseDC(window, windowDc);
}

COLORREF CClientShot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
    // The bitmap holds 0x00RRGGBB and COLORREF the reverse: 0x00FF8000 becomes 0x000080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

CClientShot Redraw(HWND window)
{
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    PumpPending();
    return CClientShot(window);
}

DrawnColumns DrawnColumnsOf(HWND window, COLORREF background)
{
    const CClientShot shot(window);
    // These start values give right < left if no column differs. With width 100 and origin 10 the
    // result is 110 and 9.
    DrawnColumns columns = {shot.Width(), -1};
    for (int x = 0; x < shot.Width(); ++x) {
        for (int y = 0; y < shot.Height(); ++y) {
            if (shot.At(x, y) != background) {
                columns.left = std::min(columns.left, x);
                columns.right = x;
                break;
            }
        }
    }
    POINT origin = {0, 0};
    MapWindowPoints(window, GetParent(window), &origin, 1);
    columns.left += origin.x;
    columns.right += origin.x;
    return columns;
}

int SpaceWidth(HWND window)
{
    HDC dc = GetDC(window);
    // WM_GETFONT answers null for the system font; the selection then fails and the device context
    // keeps its default font.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32W(dc, L" ", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

CHostDialog::CHostDialog(UINT templateId) : CDialogBase(templateId, nullptr) {}

CHostDialog::~CHostDialog()
{
    // The window is destroyed while the handler members still exist, since messages arrive during
    // destruction. A test may have destroyed it earlier, hence the check.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

bool CHostDialog::Create()
{
    // Messages sent during creation find only handlers set before Create is called.
    HWND dialog = CreateDialogParamW(ResModule(), MAKEINTRESOURCEW(m_templateId), nullptr,
                                     &CDialogBase::StaticDialogProc, reinterpret_cast<LPARAM>(this));
    if (!dialog) return false;
    PumpPending();
    return true;
}

void CHostDialog::BindControls(HWND hDlg)
{
    if (onBind) onBind(hDlg);
}

INT_PTR CHostDialog::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    return onMessage ? onMessage(message, wParam, lParam) : 0;
}

void SizeItem(HWND item, int width, int height)
{
    SetWindowPos(item, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kit
