// The ink tank band of the status window. Until the ink tank view is linked
// in, the window shows the band without ink levels.
#pragma once

class CInkTankViewBase;

// A new ink tank view for the status window (owned by the caller), or null
// for the band without ink levels.
CInkTankViewBase* CreateStatusInkTankView();
