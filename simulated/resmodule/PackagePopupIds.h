// Ids of the ink pop-up windows in the simulated model resource module
// (included from ResIds.h). The templates, items, strings and the ink table
// use the numbers the pop-up asks for, written out in PackagePopup.rc.
#pragma once

#define IDB_PACKAGE_CL     31199
#define IDB_PACKAGE_BK     31200
#define IDB_PACKAGE_C      31201
#define IDB_PACKAGE_M      31202
#define IDB_PACKAGE_Y      31203
#define IDB_PACKAGE_LC     31204
#define IDB_PACKAGE_LM     31205
#define IDB_PACKAGE_DY     31206
#define IDB_PACKAGE_GR     31207
#define IDB_PACKAGE_PH     31208
#define IDB_PACKAGE_MB     31209
#define IDB_PACKAGE_RD     31210
#define IDB_PACKAGE_BL     31221
#define IDB_PACKAGE_CLR    31222
#define IDB_PACKAGE_LGY    31223

// Ink texts of the ink table's rows.
#define IDS_PACKAGE_INK_FIRST  31160
