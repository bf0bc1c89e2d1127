// CMaintenanceTankView: the band of the printer's maintenance tanks (pop-up
// and detailed forms): one or two tank pictures, each with a label and a
// level text, a mark for a full or failed tank and a red level text while a
// tank is nearly full.
#pragma once

#include "MonitorView.h"

#include "AnimatedImage.h"

#include <cstdint>

class CMaintenanceTankView : public CMonitorView {
public:
    // The model's number of maintenance tanks.
    explicit CMaintenanceTankView(int tankCount);
    ~CMaintenanceTankView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;

    // WM_CTLCOLORSTATIC of the level texts: red while the tank is nearly
    // full, else the button text colour, on the white brush; null for any
    // other control.
    HBRUSH OnCtlColorStatic(HDC dc, HWND control);

    int GetTankCount() const { return m_tankCount; }
    int IsValid() const { return m_valid; }
    // 1 nearly full, 0 not, -1 no status yet (tank 0 or 1).
    int GetNearFull(int tank) const { return tank == 0 ? m_nearFull1 : m_nearFull2; }
    const AnimOverlay& GetOverlay(int tank) const { return m_overlay[tank == 0 ? 0 : 1]; }

private:
    int ControlIds(int* ids) const;
    void SetAll(bool enable);
    void ShowTank(int tank, uint8_t value, const struct StatusBuff& record);

    int m_tankCount;
    int m_valid;
    int m_nearFull1;
    int m_nearFull2;
    CAnimatedImage m_tank[2];
    AnimOverlay m_overlay[2];
};
