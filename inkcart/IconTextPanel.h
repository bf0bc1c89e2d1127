// IconTextPanel: the level panel of the ink-order dialog's panel display, a
// progress bar (left to right) with an optional icon of the bitmap module
// drawn centred at its top. Nothing sets the icon yet, so it shows its bar.
//
// Virtual operations, in order: destructor, Draw, OnSize.
#pragma once

#include "ProgressBar.h"

class IconTextPanel : public CProgressBar {
public:
    IconTextPanel();
    ~IconTextPanel() override;

    void Draw() override;
    void OnSize(UINT sizeType, int width, int height) override;

    // The icon (resource id of the bitmap module), its top and size, and
    // whether it is shown.
    void SetIcon(UINT iconId, int top, int width, int height, int shown);

private:
    UINT m_iconId;
    int m_iconTop;
    int m_iconWidth;
    int m_iconHeight;
    int m_iconShown;
};
