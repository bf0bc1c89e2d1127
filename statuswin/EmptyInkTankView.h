// CEmptyInkTankView: the ink tank band without ink levels. It keeps the
// band's place (marker 385 to marker 381) so that the other bands stack as
// they will with the meters, keeps the band's controls hidden and moves
// them with the band, and never reports a non-genuine cartridge.
#pragma once

#include "InkTankViewBase.h"

#include <vector>

class CEmptyInkTankView : public CInkTankViewBase {
public:
    CEmptyInkTankView();
    ~CEmptyInkTankView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;

    int SetForm(int form) override;
    int TakeGroupChange() override { return 0; }
    int GetGroupFlag() const override { return 0; }
    int SetInkNonGenuineStr(const StatusBuff* record) override;

private:
    int m_form;
    std::vector<int> m_controls;
};
