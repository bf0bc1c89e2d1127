// Ids of the tray menu test's resource module (jovres_traymenu.dll): the
// extended items its set-up data describes, each with its string and, for
// most, a picture of one colour.
#pragma once

#include "ResIds.h" // the tray program's menu 801, items 900 and 901, icons 700-702

#define IDM_TEST_UTILITY       920  // a maintenance utility ("/U1")
#define IDM_TEST_ORDER         921  // the ink-order item (names the ordering program and MENU)
#define IDM_TEST_ORDER_ONLINE  922  // the ink-order item when HKLM's menu key says so
#define IDM_TEST_NO_TEXT       925  // a value without a string: no item
#define IDM_TEST_UPDATE        930  // the driver-update item (shield)
#define IDM_TEST_TOOL          935  // a program with arguments: a command file
#define IDM_TEST_PLAIN         940  // a program without arguments
#define IDM_TEST_SHELL_BAR     950  // program "|" arguments
#define IDM_TEST_SHELL_SLASH   960  // program " /" arguments
#define IDM_TEST_SHELL_WHOLE   998  // the whole value is the program
