/*
 * Turns a decoded printer status record into a status number, and that number into what the user
 * is shown, by constant rows and two small look-ups. The number at the end of a code row is the
 * key into the info rows, and the trouble id there is the key for FindTroubleInfo. For example,
 * status 0x00 with error 0x04 gives number 6, whose row carries message 3510 and trouble id 4, and
 * that id leads to picture 512 and text 752. JOV_ALT_FAMILY selects rows at compile time, so the
 * code rows, the info rows and IsMaintenanceTankStatus have to agree on the numbers.
 */
#include "StatusTables.h"

// Match order matters: the first matching row wins.
const StatusCodeEntry StatusCodeTable[] = {
    {0x00, 0xFF, 0xFFFF, 0xFFFE, 0, 0, 21, {}},
    {0x00, 0x00, 0xFFFE, 0xFFFE, 0, 0, 14, {}},
    {0x00, 0x01, 0xFFFE, 0xFFFE, 0, 0, 18, {}},
    {0x00, 0x02, 0xFFFE, 0xFFFE, 0, 0, 34, {}},
    {0x00, 0x03, 0xFFFE, 0xFFFE, 0, 0, 7, {}},
    {0x00, 0x04, 0xFFFE, 0xFFFE, 0, 0, 6, {}},
    {0x00, 0x05, 0xFFFE, 0xFFFE, 0x44444444, 0x4, 25, {}},
    {0x00, 0x05, 0xFFFE, 0xFFFE, 0x22222222, 0x2, 76, {}},
    {0x00, 0x05, 0xFFFE, 0xFFFE, 0x11111111, 0x1, 2, {}},
    {0x00, 0x05, 0xFFFE, 0xFFFE, 0x88888888, 0x8, 77, {}},
    {0x00, 0x06, 0xFFFE, 0xFFFE, 0, 0, 5, {}},
    {0x00, 0x07, 0xFFFE, 0xFFFE, 0, 0, 59, {}},
    {0x00, 0x09, 0xFFFE, 0xFFFE, 0, 0, 35, {}},
    {0x00, 0x0A, 0xFFFE, 0xFFFE, 0, 0, 67, {}},
    {0x00, 0x0E, 0xFFFE, 0xFFFE, 0, 0, 36, {}},
#if !JOV_ALT_FAMILY
    {0x00, 0x10, 0xFFFE, 0xFFFE, 0, 0, 31, {}},
#endif
    {0x00, 0x14, 0xFFFE, 0xFFFE, 0, 0, 37, {}},
    {0x00, 0x15, 0xFFFE, 0xFFFE, 0, 0, 38, {}},
    {0x00, 0x16, 0xFFFE, 0xFFFE, 0, 0, 39, {}},
    {0x00, 0x17, 0xFFFE, 0xFFFE, 0, 0, 40, {}},
    {0x00, 0x18, 0xFFFE, 0xFFFE, 0, 0, 41, {}},
    {0x00, 0x20, 0xFFFE, 0xFFFE, 0, 0, 60, {}},
#if !JOV_ALT_FAMILY
    {0x00, 0x22, 0xFFFE, 0xFFFE, 0, 0, 62, {}},
#endif
    {0x00, 0x24, 0xFFFE, 0xFFFE, 0, 0, 63, {}},
    {0x00, 0x25, 0xFFFE, 0xFFFE, 0, 0, 68, {}},
    {0x00, 0x26, 0xFFFE, 0xFFFE, 0, 0, 69, {}},
    {0x00, 0x27, 0xFFFE, 0xFFFE, 0, 0, 70, {}},
    {0x00, 0x28, 0xFFFE, 0xFFFE, 0, 0, 71, {}},
#if JOV_ALT_FAMILY
    {0x00, 0x2D, 0xFFFE, 0xFFFE, 0, 0, 62, {}},
#else
    {0x00, 0x2D, 0xFFFE, 0xFFFE, 0, 0, 90, {}},
#endif
#if JOV_ALT_FAMILY
    {0x00, 0x2E, 0xFFFE, 0xFFFE, 0, 0, 31, {}},
#else
    {0x00, 0x2E, 0xFFFE, 0xFFFE, 0, 0, 91, {}},
#endif
    {0x00, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 9, {}},
    {0x05, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 50, {}},
    {0x06, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 45, {}},
    {0x0B, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 47, {}},
    {0x0C, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 47, {}},
    {0xFFFE, 0xFFFE, 0x00, 0x00, 0, 0, 82, {}},
    {0xFFFE, 0xFFFE, 0x00, 0x01, 0, 0, 83, {}},
    {0xFFFE, 0xFFFE, 0x00, 0x02, 0, 0, 84, {}},
    {0xFFFE, 0xFFFE, 0x30, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x31, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x32, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x33, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x34, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x35, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x36, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x37, 0xFFFE, 0, 0, 51, {}},
    {0xFFFE, 0xFFFE, 0x10, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x11, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x12, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x13, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x14, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x15, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x16, 0xFFFE, 0, 0, 20, {}},
    {0xFFFE, 0xFFFE, 0x17, 0xFFFE, 0, 0, 20, {}},
#if !JOV_ALT_FAMILY
    {0xFFFE, 0xFFFE, 0x20, 0xFFFE, 0, 0, 32, {}},
#endif
    {0xFFFE, 0xFFFE, 0x21, 0xFFFE, 0, 0, 64, {}},
#if JOV_ALT_FAMILY
    {0xFFFE, 0xFFFE, 0x22, 0xFFFE, 0, 0, 32, {}},
#else
    {0xFFFE, 0xFFFE, 0x22, 0xFFFE, 0, 0, 65, {}},
#endif
    {0x02, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 11, {}},
    {0x03, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 11, {}},
    {0x04, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 1, {}},
    {0x07, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 10, {}},
    {0x0F, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 102, {}},
    {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0, 0, 21, {}},
};
// Where rows overlap, their order decides. Status 0x00 with an unlisted error such as 0x08 ends at
// number 9, so a new error row has to stand before that one. The warning rows accept any status
// and stand after the rows for 0x05, 0x06, 0x0B and 0x0C, but before those for 0x02, 0x03, 0x04,
// 0x07 and 0x0F: status 0x04 with warning 0x13 gives 20, not 1. The last row accepts anything and
// gives 21, so it has to stay last. Taking the count from the array keeps it right for both row
// sets.
const int StatusCodeTableRows = static_cast<int>(sizeof(StatusCodeTable) / sizeof(StatusCodeTable[0]));

// Columns: category, RealStatusNo, SimpleStatusNo, notification class,
// message, sub-message, trouble id, utility parameter, topic, 0, sound,
// main button, sub button.
const StatusInfoEntry StatusInfoTable[] = {
    {1, 14, 12, 12, 3506, 3006, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 18, 999, 12, 3507, 3007, 1, kNoUtility, 0, 0, 0, 1601, 0},
    {1, 34, 6, 12, 3508, 3008, 12, kNoUtility, 0, 0, 16004, 1601, 0},
    {1, 7, 12, 12, 3509, 3009, 13, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 6, 5, 12, 3510, 3010, 4, kNoUtility, 2, 0, 16003, 1606, 0},
    {1, 2, 10, 12, 3524, 3024, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 25, 10, 12, 3533, 3029, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 76, 10, 12, 3536, 3032, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 77, 10, 12, 3597, 3103, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 49, 12, 12, 3566, 3062, 2, kNoUtility, 1, 0, 16010, 1612, 0},
    {1, 5, 3, 12, 3512, 3012, 3, kNoUtility, 0, 0, 16001, 1601, 0},
    {1, 59, 12, 12, 3513, 3013, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 35, 12, 12, 3542, 3038, 9, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 67, 12, 12, 3577, 3073, 15, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 36, 3, 12, 3543, 3039, 15, kNoUtility, 0, 0, 16001, 1601, 0},
#if !JOV_ALT_FAMILY
    {1, 31, 12, 12, 3532, 3028, 7, 3, 1, 0, 16010, 1601, 0},
#endif
    {1, 37, 12, 12, 3544, 3040, 15, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 38, 12, 12, 3545, 3041, 13, 1, 0, 0, 16010, 1601, 0},
    {1, 39, 12, 12, 3546, 3042, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 40, 3, 12, 3547, 3043, 9, kNoUtility, 0, 0, 16001, 1601, 0},
    {1, 41, 3, 12, 3548, 3044, 15, kNoUtility, 0, 0, 16001, 1601, 0},
#if JOV_ALT_FAMILY
    {1, 44, 10, 12, 3551, 3047, 2, 0, 1, 0, 16008, 1601, 0},
#endif
    {1, 60, 12, 12, 3567, 3063, 7, kNoUtility, 0, 0, 16010, 1601, 0},
#if !JOV_ALT_FAMILY
    {1, 62, 12, 12, 3569, 3065, 7, 3, 1, 0, 16010, 1601, 0},
#endif
    {1, 63, 12, 12, 3570, 3066, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 68, 12, 12, 3578, 3074, 16, kNoUtility, 0, 0, 16004, 1601, 0},
    {1, 69, 12, 12, 3579, 3075, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 70, 12, 12, 3580, 3076, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 71, 12, 12, 3581, 3078, 7, kNoUtility, 0, 0, 16010, 1601, 0},
#if JOV_ALT_FAMILY
    {1, 62, 12, 12, 3589, 3086, 7, 3, 1, 0, 16010, 1601, 0},
#else
    {1, 90, 12, 12, 3589, 3086, 7, 3, 1, 0, 16010, 1601, 0},
#endif
#if JOV_ALT_FAMILY
    {1, 31, 12, 12, 3590, 3087, 7, 3, 1, 0, 16010, 1601, 0},
#else
    {1, 91, 12, 12, 3590, 3087, 7, 3, 1, 0, 16010, 1601, 0},
#endif
    {1, 9, 12, 12, 3514, 3014, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 11, 999, 999, 3502, 3002, 1, kNoUtility, 0, 0, 0, 1600, 0},
    {1, 11, 999, 999, 3503, 3003, 1, kNoUtility, 0, 0, 0, 1600, 0},
    {1, 1, 1, 1, 3504, 3004, 1, kNoUtility, 0, 0, 0, 1600, 0},
    {1, 50, 2, 12, 3505, 3005, 7, kNoUtility, 0, 0, 16000, 1601, 0},
    {1, 45, 1, 1, 3552, 3048, 1, kNoUtility, 0, 0, 0, 1601, 0},
    {1, 10, 1, 1, 3523, 3023, 1, kNoUtility, 0, 0, 0, 1601, 0},
    {1, 102, 2, 12, 4033, 3123, 7, kNoUtility, 0, 0, 16000, 1601, 0},
    {1, 47, 1, 1, 3574, 3070, 1, kNoUtility, 0, 0, 0, 1601, 0},
    {1, 47, 1, 1, 3575, 3071, 1, kNoUtility, 0, 0, 0, 1601, 0},
    {1, 82, 13, 13, 3591, 3088, 8, kNoUtility, 0, 0, 16011, 1601, 0},
    {1, 85, 13, 13, 3594, 3091, 8, kNoUtility, 0, 0, 16011, 1601, 1616},
    {1, 83, 13, 13, 3592, 3089, 8, kNoUtility, 0, 0, 16011, 1601, 0},
    {1, 86, 13, 13, 3595, 3092, 8, kNoUtility, 0, 0, 16011, 1601, 1616},
    {1, 84, 13, 13, 3593, 3090, 8, kNoUtility, 0, 0, 16011, 1601, 0},
    {1, 87, 13, 13, 3596, 3093, 8, kNoUtility, 0, 0, 16011, 1601, 1616},
    {1, 20, 9, 9, 3555, 3051, 5, 0, 1, 0, 16007, 1601, 0},
    {1, 51, 9, 9, 3556, 3052, 5, 0, 1, 0, 16008, 1601, 0},
    {1, 48, 6, 13, 3557, 3053, 17, kNoUtility, 0, 0, 16004, 1601, 0},
#if !JOV_ALT_FAMILY
    {1, 32, 13, 501, 3541, 3036, 8, 3, 1, 0, 16011, 1601, 0},
#endif
    {1, 64, 13, 501, 3571, 3067, 8, kNoUtility, 0, 0, 16011, 1601, 0},
#if JOV_ALT_FAMILY
    {1, 32, 13, 501, 3572, 3068, 8, 3, 1, 0, 16011, 1601, 0},
#else
    {1, 65, 13, 501, 3572, 3068, 8, 3, 1, 0, 16011, 1601, 0},
#endif
    {1, 16, 12, 12, 3525, 3025, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {1, 21, 11, 11, 3528, 2002, 6, kNoUtility, 0, 0, 16009, 1601, 0},
    {1, 22, 14, 14, 3528, 2002, 6, kNoUtility, 0, 0, 16009, 1601, 0},
    {1, 72, 12, 12, 3582, 3079, 7, kNoUtility, 0, 0, 16010, 1600, 1614},
    {1, -1, 12, 12, 3529, 2101, 7, kNoUtility, 0, 0, 16010, 1601, 0},
    {2, 22, 11, 11, 3529, 2101, 6, kNoUtility, 0, 0, 16009, 1601, 0},
    {2, -1, 11, 11, 3530, 2102, 6, kNoUtility, 0, 0, 16009, 1601, 0},
    {0, 1000, 1, 1, 3527, 2001, 1, kNoUtility, 0, 0, 0, 1600, 0},
    {0, -1, 11, 11, 3528, 2002, 6, kNoUtility, 0, 0, 16009, 1600, 0},
};
// Each number that a code row can give has a category 1 row above in both builds; a new number
// needs one too, or only the -1 row of its category is left for it. Those -1 rows stand behind the
// other rows of their category, because a search in order would stop at them early. A number alone
// does not name one row: 11 and 47 occur twice with different messages, and 22 occurs in
// categories 1 and 2. No code row gives 85, 86 or 87, which repeat 82, 83 and 84 with other
// messages and sub button 1616.
const int StatusInfoTableRows = static_cast<int>(sizeof(StatusInfoTable) / sizeof(StatusInfoTable[0]));

// The ids are keys, not positions: 14 has no row, so id 15 stands at index 13. Each trouble id
// used by the info rows has a row here. Only ids 12 and 13 carry a blink icon. The terminator has
// to stay last, since FindTroubleInfo stops at the first id 0 and would not see rows behind it.
const TroubleInfoEntry TroubleInfoTable[] = {
    {1, 511, 1, 759, 0, 0},
    {2, 512, 1, 761, 0, 1},
    {3, 512, 1, 760, 0, 1},
    {4, 512, 1, 752, 0, 1},
    {5, 510, 1, 761, 0, 1},
    {6, 512, 1, 750, 0, 1},
    {7, 512, 1, 758, 0, 1},
    {8, 510, 1, 758, 0, 1},
    {9, 512, 1, 760, 0, 1},
    {10, 512, 1, 758, 0, 1},
    {11, 512, 1, 760, 0, 1},
    {12, 512, 1, 762, 810, 1},
    {13, 512, 1, 758, 772, 1},
    {15, 512, 1, 751, 0, 1},
    {16, 512, 1, 762, 0, 1},
    {17, 510, 1, 762, 0, 1},
    {0, 0, 1, 0, 0, 0},
};
// Counts 17 rows, the terminator among them, so a loop over the count alone also visits id 0.
const int TroubleInfoTableRows = static_cast<int>(sizeof(TroubleInfoTable) / sizeof(TroubleInfoTable[0]));

// Searches in row order and returns a pointer into the constant table, which the caller must not
// free. Id 13 gives the row with text 758 and blink icon 772, while id 14 runs through to the
// terminator and gives null.
const TroubleInfoEntry* FindTroubleInfo(int troubleId)
{
    // The test for id 0 ends the search before the terminator is compared; without it, id 0 would
    // return the terminator as if it were a real row.
    for (int i = 0; i < TroubleInfoTableRows && TroubleInfoTable[i].troubleId != 0; ++i) {
        if (TroubleInfoTable[i].troubleId == troubleId)
            return &TroubleInfoTable[i];
    }
    // Reached for id 0, for negative ids and for ids without a row, so callers have to check for
    // null.
    return nullptr;
}

// The numbers accepted here are the ones whose info rows carry utility parameter 3 and topic 1, in
// either build. A row added or renumbered there needs the same change here.
bool IsMaintenanceTankStatus(int realStatusNo)
{
    switch (realStatusNo) {
    case 31:
    case 32:
    case 62:
        return true;
#if !JOV_ALT_FAMILY
    // Error codes 0x2D and 0x2E and warning 0x22 have numbers of their own (90, 91 and 65) in this
    // family. With JOV_ALT_FAMILY the same codes give 62, 31 and 32, which the cases above already
    // cover.
    case 65:
    case 90:
    case 91:
        return true;
#endif
    // Number 64 ends here too, although its warning code 0x21 lies between 0x20 and 0x22: its info
    // row has no utility.
    default:
        return false;
    }
}
