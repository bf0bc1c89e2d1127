/*
 * Registers the two gauge window classes and routes a paint request to the object behind a window.
 * Each window keeps its object's pointer in the first slot of its extra bytes; PaintGauge picks
 * the type by class name, reads that slot and paints nothing when it is empty. Registration must
 * come before the first gauge window is created.
 */
#include "GaugeClasses.h"

#include "InkMeter.h"
#include "TrackBar.h"

const wchar_t kInkMeterClassName[] = L"QDInkMeterLIB";
const wchar_t kTrackBarClassName[] = L"QDTrackBarLIB";

namespace {

// 40 bytes of window data; the first pointer-sized slot holds the state.
const int kWindowExtraBytes = 40;
static_assert(kWindowExtraBytes >= static_cast<int>(sizeof(LONG_PTR)), "state pointer fits");

void RegisterOne(HINSTANCE module, const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = kWindowExtraBytes;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

}  // namespace

int RegisterGaugeClasses(HINSTANCE module)
{
    RegisterOne(module, kInkMeterClassName, CInkMeter::WindowProc);
    RegisterOne(module, kTrackBarClassName, CTrackBar::WindowProc);
    return 1;
}

void UnregisterGaugeClasses(HINSTANCE module)
{
    UnregisterClassW(kInkMeterClassName, module);
    UnregisterClassW(kTrackBarClassName, module);
}

bool IsTrackBarWindow(HWND window)
{
    // A longer class name is cut to 19 characters and still cannot equal the 13 characters
    // compared below.
    wchar_t name[20] = {};
    if (GetClassNameW(window, name, 20) <= 0)
        return false;
    return lstrcmpW(name, kTrackBarClassName) == 0;
}

void PaintGauge(HWND window, HDC target)
{
    if (IsTrackBarWindow(window)) {
        if (CTrackBar* bar = CTrackBar::FromWindow(window))
            bar->Paint(target);
    } else if (CInkMeter* meter = CInkMeter::FromWindow(window)) {
        meter->Paint(target);
    }
}
