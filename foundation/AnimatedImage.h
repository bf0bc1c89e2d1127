// CAnimatedImage: a dialog item (a static) that shows a bitmap of the
// model's bitmap module, optionally a sequence of bitmaps in turn, a
// blinking icon over it and an icon overlay that may blink. The item takes
// the bitmap's size. Transparent drawing leaves the magenta pixels of the
// bitmap showing the background.
#pragma once

#include "WindowBase.h"

#include <cstdint>

// An icon drawn over the picture: the icon id (0 = no overlay), its place
// and size, and whether it blinks at the animation period.
struct AnimOverlay {
    int32_t iconId;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t blink;
};
static_assert(sizeof(AnimOverlay) == 24, "AnimOverlay is six 32-bit words");

class CAnimatedImage : public CWindowBase {
public:
    enum { TimerId = 20, DefaultPeriod = 500 };

    CAnimatedImage();
    ~CAnimatedImage() override;

    // Stores the flag; binds to the item (null keeps the bound one) and
    // paints it from now on.
    void Attach(HWND item, int transparent);
    // Module of the bitmaps and icons; null = the bitmap module of the
    // user-interface modules.
    void SetModule(HINSTANCE module) { m_module = module; }
    int SetSize(int width, int height);
    void SetPeriod(UINT milliseconds) { m_period = milliseconds; }
    void SetBackBrush(HBRUSH brush) { m_backBrush = brush; }

    int SetBitmap(UINT bitmapId);
    // One id: shown without a timer; several: shown in turn at the period.
    // 0 for no ids, else 1.
    int SetFrames(int count, const UINT* ids);
    void Stop();
    // An icon drawn over the picture on every other tick (0 = none).
    int SetBlinkIcon(UINT iconId, int restart);
    // Null clears the overlay.
    void SetOverlay(const AnimOverlay* overlay);
    // While suspended (a hidden picture) the timer does not run: frames,
    // blinking icon and overlay stay as they are, and a timer started in
    // the meantime runs from the end of the suspension.
    void SetSuspended(bool suspended);

    UINT GetBitmapId() const { return m_bitmapId; }
    bool IsAnimating() const { return m_frames != nullptr; }
    // Whether the timer runs now (never while suspended).
    bool IsTimerRunning() const { return m_timerId != 0; }
    int GetBlinkPhase() const { return m_blinkPhase; }
    bool IsOverlayVisible() const { return m_overlayVisible != 0; }

    // Whether a picture of that many colours needs a palette on a screen
    // of that depth and raster capabilities.
    static bool NeedsPalette(unsigned colourCount, int screenBitsPerPixel, int rasterCaps);
    // The colour table that a palette for a packed bitmap (header, colour
    // table and bits in size bytes) is built from, and its colour count;
    // null when the picture has none (core headers, 24-bit pictures) or is
    // damaged.
    static const RGBQUAD* PaletteColours(const void* packed, DWORD size, unsigned* count);

private:
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallPrevious(UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE Module() const;
    void StartTimer();
    void KillAnimationTimer();
    void FreeFrames();
    void Repaint();
    void OnTimer();
    // True when the item was resized to the picture.
    bool Paint();
    void DrawTransparent(HDC target, HDC picture);

    int m_width;
    int m_height;
    UINT m_bitmapId;
    const BITMAPINFOHEADER* m_lockedBitmap;
    LOGPALETTE* m_palette;
    UINT* m_frames;
    int m_frameIndex;
    int m_frameCount;
    UINT_PTR m_timerId;  // the window's timer; 0 when none runs
    bool m_timerWanted;  // frames, a blinking icon or overlay need the timer
    bool m_suspended;
    HINSTANCE m_module;
    AnimOverlay m_overlay;
    int m_overlayVisible;
    UINT m_blinkIconId;
    int m_blinkPhase;
    HICON m_blinkIcon;
    int m_transparent;
    HBRUSH m_backBrush;
    UINT m_period;
    WNDPROC m_previousProc;
};
