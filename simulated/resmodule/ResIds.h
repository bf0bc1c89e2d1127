// Resource ids of the simulated model resource module (jovres.dll) and
// bitmap module (jovbmp.dll). The numbers are those the engine and the tray
// program ask for; add new ones here with the id the asking code uses.
#pragma once

// Strings
#define IDS_NOTIFY_ITEM_COUNT     1000  // decimal number of notification classes
#define IDS_NOTIFY_ITEM_FIRST     1001  // 1001..1005: notification class names
#define IDS_MONITOR_CAPTION       1100  // caption of windows and message boxes
#define IDS_MAP_UNUSABLE          1202
#define IDS_VIEW_OPEN_FAILED      1223
#define IDS_LOCAL_POLL_SECONDS    1340  // status poll period of a local printer
#define IDS_LANGUAGE_CHECK        3000  // says which module answered (tests)

// Dialog templates
#define IDD_VERSION               104
#define IDC_VERSION_MONITOR       289

// Menu of the tray program
#define IDR_TRAY_MENU             801
#define IDM_TRAY_STATUS           900
#define IDM_TRAY_PREFERENCES      901

// Bitmaps
#define IDB_TANK                  460   // 73 x 42
#define IDB_ANIM_FIRST            589   // 589, 590, 591: 111 x 88
#define IDB_HEADER                595   // 120 x 42

// Icons
#define IDI_PREF_INFO             611
#define IDI_PREF_SOUND            612
#define IDI_VIEW_INFO             631
#define IDI_TRAY_OK               700   // 700, 701, 702: tray icon choices
#define IDI_TRAY_WARN             701
#define IDI_TRAY_ERROR            702
#define IDI_TANK                  15110
#define IDI_TANK_FULL             15113

// Extended tray menu items (string, bitmap and set-up data value of that
// name under the driver's "\Menu" key path share the id): the ink-order
// item, which starts the driver's ordering program with the printer's data
// in mode "MENU", and the read-me, opened by the shell.
#define IDM_TRAY_INK_ORDER        920
#define IDM_TRAY_README           950

// Dialogs, pictures and texts for the tests of the dialog kit (ids 9200 and
// up; no part of the monitor asks for them).
#define IDD_KIT_CONTROLS          9200  // every control kind; MS Sans Serif 8
#define IDD_KIT_SANS9             9201  // MS Sans Serif 9
#define IDD_KIT_OTHER_FACE        9202  // Tahoma 8
#define IDD_KIT_HELV8             9203  // Helv 8
#define IDC_KIT_LABEL             9210
#define IDC_KIT_BAR               9211
#define IDC_KIT_IMAGE             9212
#define IDC_KIT_BUTTON            9213
#define IDC_KIT_ELLIPSIS          9214
#define IDC_KIT_LABEL2            9215
#define IDB_KIT_RED               9300  // 24 x 24, solid colours
#define IDB_KIT_GREEN             9301
#define IDB_KIT_BLUE              9302
#define IDB_KIT_INDEXED           9303  // 24 x 24, 256 colours, orange
#define IDB_KIT_KEYED             9304  // 24 x 24, left half magenta, right green
#define IDB_KIT_TRUNCATED         9305  // header larger than its pixels
#define IDI_KIT_YELLOW            9350  // 16 and 32 pixels, solid yellow
#define IDS_KIT_BUTTON            9400

// The cartridge checks and their warnings.
#include "CartridgeIds.h"
// The status window and its views.
#include "StatusViewIds.h"
// The status window's dialogs.
#include "StatusDialogIds.h"
#include "UrlIds.h"
// The ink-order dialog and the ink sector graph.
#include "InkOrderIds.h"
// The ink meters' warning marks.
#include "InkMeterIds.h"
// The status window's wait dialogs.
#include "WaitDialogIds.h"
#include "StatusWindowIds.h"
// The tray-icon entry dialog.
#include "EntryIconIds.h"
// The ink pop-up windows.
#include "PackagePopupIds.h"
// The monitoring preferences.
#include "PreferencesIds.h"
