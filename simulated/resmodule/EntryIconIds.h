// Ids of the tray-icon entry dialog in the simulated model resource module.
#pragma once

#define IDD_ENTRY_ICON            145
#define IDC_ENTRY_ICON_IMAGE      245   // 105 x 80 picture, two bitmaps in turn
#define IDC_ENTRY_ICON_TEXT       246
#define IDS_ENTRY_ICON_TEXT       247
#define IDB_ENTRY_ICON_SECOND     500   // 105 x 80, solid orange
#define IDB_ENTRY_ICON_FIRST      501   // 105 x 80, solid, the colour of icon 700
