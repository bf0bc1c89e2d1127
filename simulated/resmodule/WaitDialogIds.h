// Ids of the status window's wait dialogs (manual double-sided printing,
// ink set, a utility program running) in the simulated model resource
// module.
#pragma once

// Dialog templates
#define IDD_DBSIDE_WAIT           105
#define IDD_INKSET_WAIT           110
#define IDD_RUN_WAIT              111   // kept up, invisible, while a utility program runs (the agent-switch wait template)
// Double-sided printing wait dialog
#define IDC_DBSIDE_CANCEL         308
#define IDC_DBSIDE_CONTINUE       309
#define IDC_DBSIDE_TEXT           390
#define IDC_DBSIDE_PICTURE        391
#define IDS_DBSIDE_TEXT           4000
#define IDB_DBSIDE_PICTURE        30500  // 418 x 102: left half teal, right half amber
// Ink-set wait dialog
#define IDC_INKSET_RESUME         341
#define IDC_INKSET_STOP           342
#define IDC_INKSET_MESSAGE        30588  // also the string: a format with the black ink's text
#define IDC_INKSET_DETAIL         30589  // also the string
