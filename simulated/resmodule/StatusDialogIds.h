// Resource ids of the status window's small dialogs in the simulated model
// resource module: the version dialog, the trouble-shooting guides and the
// agent-switch wait dialog. The numbers are those the dialogs ask for.
#pragma once

// Version dialog (template IDD_VERSION, 104, in ResIds.h)
#define IDC_VERSION_HOST          290
#define IDC_VERSION_ENGINE        291
#define IDC_VERSION_ZXAPI         292
#define IDC_VERSION_RECEIVER      293
#define IDC_VERSION_OLD_ZXAPI1    294
#define IDC_VERSION_OLD_ZXAPI2    295
#define IDC_VERSION_ZXAPI_LABEL   296
#define IDC_VERSION_RECV_LABEL    297

// Trouble-shooting guide dialog
#define IDD_TROUBLE_GUIDE         103
#define IDC_GUIDE_IMAGE           230
#define IDC_GUIDE_TEXT            231
#define IDC_GUIDE_BACK            232
#define IDC_GUIDE_NEXT            233
#define IDC_GUIDE_FINISH          234

// Agent-switch wait dialog
#define IDD_AGENT_WAIT            111
#define IDC_AGENT_WAIT_TEXT       222
#define IDS_AGENT_WAIT_CAPTION    1360
#define IDS_AGENT_WAIT_TEXT       3003  // shared with the status texts (StatusTexts.rc)

// Guides (RCDATA) and their texts and pictures
#define IDR_GUIDE_PAPER_JAM       5101  // three pages: next / back and next / back and OK
#define IDR_GUIDE_FINISH          5102  // two pages with the finish button, the second with neither next nor OK
#define IDR_GUIDE_SHORT           5103  // claims four pages, holds one and no title
#define IDR_GUIDE_EMPTY           5104  // no page
#define IDS_GUIDE_PAGE1           5201
#define IDS_GUIDE_PAGE2           5202
#define IDS_GUIDE_PAGE3           5203
#define IDS_GUIDE_FINISH1         5211
#define IDS_GUIDE_FINISH2         5212
#define IDB_GUIDE_RED             720   // 160 x 120, solid colours
#define IDB_GUIDE_GREEN           721
#define IDB_GUIDE_BLUE            722
#define IDB_GUIDE_YELLOW          723
