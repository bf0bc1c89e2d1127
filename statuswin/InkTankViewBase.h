// CInkTankViewBase: what the composite view asks of the band of ink meters
// beside the operations of every view. The ink tank view derives from it;
// until it is linked in, the composite view uses CEmptyInkTankView.
#pragma once

#include "MonitorView.h"

struct StatusBuff;

class CInkTankViewBase : public CMonitorView {
public:
    // 1 pop-up, 2 detailed, 4 hidden progress (the progress form uses 1);
    // returns 1 when the form changed.
    virtual int SetForm(int form) = 0;
    // Returns the non-genuine-group flag of the previous call and records
    // the current one.
    virtual int TakeGroupChange() = 0;
    // 1 while the non-genuine text is set.
    virtual int GetGroupFlag() const = 0;
    // Updates the non-genuine text from a status record (null: none): 1 the
    // text appeared, 0 it stays, -1 it disappeared, -2 there was none.
    virtual int SetInkNonGenuineStr(const StatusBuff* record) = 0;
};
