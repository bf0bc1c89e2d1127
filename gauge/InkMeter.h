// The ink meter ("QDInkMeterLIB"): draws a cartridge's level as a small
// three-dimensional tank (one colour or several colour bands) or as a flat
// bar, with an optional warning bitmap and percent label. The owner drives
// it with WM_USER (wParam the kind of update, lParam an InkMeterData); a
// click is reported to the parent as WM_COMMAND.
#pragma once

#include "InkMeterData.h"

#include <windows.h>

// Level slots that the clamp, the disable and the fill-colour table cover:
// 14 colour codes, or 12 in the engine's linked copy.
#ifndef JOV_GAUGE_LEVEL_SLOTS
#define JOV_GAUGE_LEVEL_SLOTS 14
#endif

class CInkMeter {
public:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static CInkMeter* FromWindow(HWND window);

    // Paints the meter into the DC (a window DC or a WM_PRINTCLIENT DC).
    void Paint(HDC target);

private:
    struct TankFrame;
    struct Placement;

    explicit CInkMeter(HWND window);
    ~CInkMeter();

    void Update(WPARAM kind, const InkMeterData* data);
    void Clamp();
    void Invalidate();
    void OnEnable(bool enabled);

    int Level(int code) const;
    void SetLevel(int code, int value);
    void CopyLevel(const InkMeterData& data, int code);
    void CopyBandLevels(const InkMeterData& data, int count);
    void SetBandLevels(int count, int value);

    int ShownLevel() const;
    int BandLowest() const;
    bool TwoBandLayout() const { return m_code == 2 || m_code == 3; }
    COLORREF FillColour(int code) const;
    COLORREF OutlineColour() const;
    int WarningFamily(bool* low) const;
    bool ShownConditionHolds() const;

    void DrawTank(HDC dc, const RECT& client, TankFrame* frame);
    void DrawBands(HDC dc, const TankFrame& frame);
    void DrawBar(HDC dc, const RECT& client, TankFrame* frame);
    void DrawWarning(HDC dc, HDC target, const RECT& client, const TankFrame& frame);
    void DrawLabel(HDC dc, HDC target, const RECT& client, const TankFrame& frame, int labelY, bool afterP0);
    void CopyToWindow(HDC target, HDC memory, int width, int height);

    static const int kLevelSlots = 63;  // the record's D[1..63]

    HWND m_window;
    int m_code = 0;
    int m_level[kLevelSlots + 1] = {};  // index = colour code; [0] unused
    int m_type = 0;
    int m_enabled = 1;
    RECT m_createRect = {};
    HMODULE m_bitmapModule = nullptr;
    int m_slot = 0;
    int m_heightPercent = 0;
    int m_labelFlag = 1;
    int m_command = -1;
    int m_bottomAlign = 0;
    int m_bitmapKind = 0;
    int m_bitmapShown = 0;
    HPALETTE m_palette = nullptr;
    COLORREF m_background = 0x808000;
    int m_opaque = 0;
    int m_grey = 0;
};
