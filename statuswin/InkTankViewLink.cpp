/*
 * Hides the concrete ink tank view behind its base class.
 */
#include "InkTankViewLink.h"

#include "InkTankView.h"

CInkTankViewBase* CreateStatusInkTankView() { return new CInkTankView; }
