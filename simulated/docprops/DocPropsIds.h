// Ids of the simulated driver's document-settings dialog.
#pragma once

#define IDD_SIM_DOCPROPS 100
#define IDC_SIM_COPIES 101
