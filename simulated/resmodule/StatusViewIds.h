// Resource ids of the status window: its dialog template, the controls of
// its views, their captions and texts, and their pictures. The numbers are
// those the status window asks for.
#pragma once

// Dialog template of the status window
#define IDD_STATUS_WINDOW         102

// Message band
#define IDC_MSG_STATUS_PICTURE    210
#define IDC_MSG_SUBMESSAGE        212
#define IDC_TROUBLE_SHOOT_BTN     215
#define IDC_MSG_TROUBLE_ICON      241
#define IDC_MSG_DOCUMENT          307
#define IDC_MSG_HEADER            377
#define IDC_MSG_MESSAGE           384
#define IDC_MARK_MESSAGE_END      380

// Progress band
#define IDC_PRG_DOCUMENT          300
#define IDC_PRG_SHEETS            301
#define IDC_PRG_REMAINING         302
#define IDC_PRG_PRINTER           304
#define IDC_PRG_BAR               305
#define IDC_PRG_PAPER             306
#define IDC_PRNSTOP_BTN           308
#define IDC_PRNPAUSE_BTN          309
#define IDC_PRG_HEADER            378
#define IDC_PRG_BUY               389
#define IDC_PRG_QUEUE             411
#define IDC_MARK_PROGRESS_TOP     382

// Tip band
#define IDC_TIP_LINE              216
#define IDC_TIP_BTN               317
#define IDC_TIP_TEXT              318
#define IDC_TIP_ICON              319
#define IDC_TIP_HELP_BTN          320
#define IDC_MARK_TIP_TOP          379

// Button band
#define IDC_SUB_BTN               325
#define IDC_BTN_BUY               388
#define IDC_BTN_QUEUE             410
#define IDC_MARK_BUTTON_TOP       381

// Support band
#define IDC_SUPPORT_BTN           386
#define IDC_INKTANK_VIEW_BTN      387
#define IDC_MARK_SUPPORT_END      385

// Ink tank band (meters 390-397 of class "QDInkMeterLIB", labels 359-366)
#define IDC_INK_METER_FIRST       390
#define IDC_INK_LABEL_FIRST       359
#define IDC_INK_GROUP             311
#define IDC_INK_NG_GROUP          30600
#define IDC_INK_NG_TEXT           30601
#define IDC_INK_NG_FRAME          30602
#define IDC_MARK_INK_NG_END       30603

// Maintenance tank band
#define IDC_MT_LABEL              451
#define IDC_MT_TANK1              452
#define IDC_MT_TANK1_LABEL        453
#define IDC_MT_TANK1_LEVEL        454
#define IDC_MT_TANK2              455
#define IDC_MT_TANK2_LABEL        456
#define IDC_MT_TANK2_LEVEL        457
#define IDC_MARK_TANK_END         450

// Texts of the views
#define IDS_PAPER_SIZE            1500
#define IDS_MEDIA_TYPE            1560
#define IDS_BTN_OK                1600
#define IDS_STOP                  1601
#define IDS_PAUSE                 1602
#define IDS_RESUME                1603
#define IDS_DISCHARGE_PAPER       1605
#define IDS_INK_CANCEL            1606
#define IDS_INK_RETURN            1608
#define IDS_INK_STOPRESET         1612
#define IDS_INK_OFFLINE_CANCEL    1614
#define IDS_PRINT                 1616
#define IDS_SHOW_INK_TANKS        1618
#define IDS_HIDE_INK_TANKS        1619
#define IDS_SHEETS                1700
#define IDS_REMAINING_MINUTES     1702
#define IDS_REMAINING_SECONDS     1703
#define IDS_TIP_COUNT             2200
#define IDS_TIP_INK_LOW           2201
#define IDS_TIP_INK_LOW_HELP      2202
#define IDS_TIP_FIRST             2300
#define IDS_TIP_NON_GENUINE       2304
#define IDS_TIP_HELP_FIRST        2400
#define IDS_TIP_NON_GENUINE_HELP  2404
#define IDS_NON_GENUINE_TEXT      30695
#define IDS_BUY_INK               31299

// Pictures of the views
#define IDB_STATUS_OK             511
#define IDB_STATUS_WARN           510
#define IDB_STATUS_ERROR          512
#define IDI_JOB_PAUSED            640
#define IDI_TROUBLE_BLINK_A       772
#define IDI_TROUBLE_BLINK_B       810
