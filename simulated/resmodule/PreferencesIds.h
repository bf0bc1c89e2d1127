// Ids of the monitoring preferences (templates 100 and 101) in the
// simulated model resource module.
#pragma once

#define IDD_PREFERENCES           100
#define IDD_PREFERENCES_ORDER     101
#define IDC_PREF_NOTIFY_LIST      200
#define IDC_PREF_SOUND_ICON       201
#define IDC_PREF_SOUND            202
#define IDC_PREF_DEFAULTS         203
#define IDC_PREF_TRAY_ICON        204
#define IDC_PREF_TRAY_SELECTOR    205
#define IDC_PREF_TRAY_ENABLE      206
#define IDC_PREF_PREVIEW          207
#define IDC_PREF_SHARED           208
#define IDC_PREF_NOTIFY_GROUP     220
#define IDC_PREF_TRAY_GROUP       221
#define IDC_PREF_TRAY_TEXT1       222
#define IDC_PREF_TRAY_TEXT2       223
#define IDC_PREF_HELP             9
#define IDC_PREF_ORDER_POPUP      31036
#define IDC_PREF_BANNER           31037
#define IDC_PREF_ENV_CHECK        31038

#define IDS_PREF_HELP_MENU        244
#define IDS_PREF_BANNER           250
#define IDS_PREF_ENV_CHECK        260
#define IDS_PREF_COLUMN_ITEM      1120
#define IDS_PREF_COLUMN_STATE     1121
#define IDS_PREF_ON               1122
#define IDS_PREF_OFF              1123
#define IDS_PREF_SHARED_WARNING   1226

#define IDB_PREF_CHECKS           400   // 32 x 16: off and on, navy mask
// Previews of the tray icons: 501 (first), 502, 503 and 500 (no icon).
#define IDB_PREF_ICON_SECOND      502   // 105 x 80, solid, the colour of icon 701
#define IDB_PREF_ICON_THIRD       503   // 105 x 80, solid, the colour of icon 702
