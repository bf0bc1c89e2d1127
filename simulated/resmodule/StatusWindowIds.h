// Ids of the status window's own texts and pictures (the views' ids are in
// StatusViewIds.h).
#pragma once

#define IDS_VERSION_MENU_ITEM     1131  // system-menu item of the version dialog
#define IDS_SUPPORT_START_FAILED  1225  // followed by " 3" (program) or " 4" (web page)
#define IDS_ERR_RST_FREPLACE      1233
#define IDS_ERR_ZXAPI_IN_USE      1234
#define IDS_ERR_OTHERS            1235
#define IDS_SUPPORT_CAPTION       1609
#define IDS_SUPPORT_URL_QUESTION  1610
#define IDS_SUPPORT_URL_CAPTION   1611
#define IDI_STATUS_WINDOW         621   // bitmap module: the window's icon
