#include "InkTankViewLink.h"

CInkTankViewBase* CreateStatusInkTankView() { return nullptr; }
