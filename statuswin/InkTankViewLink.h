// The ink tank band of the status window: its ink meters with the cartridge
// labels and the non-genuine text.
#pragma once

class CInkTankViewBase;

// A new ink tank view for the status window (owned by the caller).
CInkTankViewBase* CreateStatusInkTankView();
