// Resource ids of the cartridge checks: the wait dialog of the checks, the
// four non-genuine warning dialogs with their items and strings, and the
// ink colour names.
#pragma once

// Wait dialog of the cartridge checks
#define IDD_CARTRIDGE_WAIT        107
#define IDC_CARTRIDGE_WAIT_TEXT   1070

// Non-genuine warnings: templates of the four variants
#define IDD_DOLK_WARNING1         132
#define IDD_DOLK_WARNING2         133
#define IDD_DOLK_WARNING3         134
#define IDD_DOLK_WARNING4         135
// Their items
#define IDC_DOLK_OK               32102
#define IDC_DOLK_HELP             32103
#define IDC_DOLK_HOWTOBUY         32104
#define IDC_DOLK_MAIN             32110
#define IDC_DOLK_EXTRA            32111
#define IDC_DOLK_TEXT1            32112
#define IDC_DOLK_TEXT2            32113
#define IDC_DOLK_TEXT3            32114
#define IDC_DOLK_TEXT4            32115
#define IDC_DOLK_INK1             32900   // 32900..32907
// Strings and icons shared by the variants
#define IDS_DOLK_CAPTION          32122
#define IDS_DOLK_HOWTOBUY         33012
#define IDI_DOLK_WARNING          32125   // resource module
#define IDI_DOLK_WARNING_BMP      32124   // bitmap module
// Base ids of the variants' strings (B+0 main text, B+2.. texts, help and
// icon position ids, B+10 icon size, B+11 background, B+100.. fonts)
#define IDS_DOLK_BASE1            33000
#define IDS_DOLK_BASE2            33200
#define IDS_DOLK_BASE3            33400
#define IDS_DOLK_BASE4            33600

// Ink colour names of the ink types (34100 + type; 34199 the unknown type)
#define IDS_INK_COLOR_FIRST       34100
