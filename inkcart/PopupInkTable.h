// The ink table of the pop-up's second generation (RCDATA 31190 of the
// model's resource library): rows of three little-endian 16-bit numbers
// {colour index, bitmap id in the bitmap library, string id of the ink
// text}, ended by a row whose colour index is 0xFFFF. And the colour
// letters of an ink's pop-up key ("BK", "C", ...) with the colour index of
// the second generation and the picture of the first.
#pragma once

#include <windows.h>

#include <cstdint>

struct PopupInkRow {
    uint16_t wInkNo;
    uint16_t wBmpId;
    uint16_t wStrId;
};
static_assert(sizeof(PopupInkRow) == 6, "a table row is three 16-bit numbers");

enum PopupInkTableResult {
    kPopupInkRowFound = 1,   // the row of the colour index
    kPopupInkRowFirst = 0,   // the index is not in the table: row 0
    kPopupInkTableBad = -1,  // no end row within the data, or no row before it
};

// Looks the colour index up in the table's bytes (exactly `size` of them
// are read). *row is set for kPopupInkRowFound and kPopupInkRowFirst;
// *rowNumber (may be null) gets the number of the row taken.
int SelectPopupInkRow(const void* table, DWORD size, int colourIndex, PopupInkRow* row, int* rowNumber);

// The colour index of the letters (compared exactly); unknown letters give
// 0 and *known (may be null) := false.
int PopupInkColourIndex(const wchar_t* colour, bool* known);
// The first generation's picture of the letters; unknown letters give 31200.
WORD PopupInkBitmapId(const wchar_t* colour, bool* known);
