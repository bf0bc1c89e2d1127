// Constant ink tables of the printer-model family: the ink positions with
// their ink types, printer ink codes, colour bytes and meter colour numbers,
// the colour bits and name texts of the ink types, and the code/colour pairs
// the binary status decoder matches ink entries against.
#pragma once

#include <windows.h>

struct InkPositionEntry {
    int position;     // ink position 0..7; -1 in the end row
    int inkType;      // row of InkColorTable
    WORD inkCode;     // printer ink code; 255 in the end row
    BYTE colorByte;   // colour byte the printer reports with the code
    int colorNumber;  // ink-meter colour number
};

// The rows in order, then an end row with position -1 and ink code 255.
extern const InkPositionEntry InkPositionTable[];
extern const int InkPositionTableRows; // rows before the end row

struct InkColorEntry {
    int inkType;
    DWORD colorBit;   // 0 when the type has no bit
    UINT nameTextId;  // text id in the model's resource module
};

extern const InkColorEntry InkColorTable[];
extern const int InkColorTableRows;

// The nine code/colour pairs of the binary decoder (the middle columns of
// InkPositionTable): StatusInkCodes[i] is reported with StatusInkColors[i].
constexpr int StatusInkTableSize = 9;
extern const BYTE StatusInkCodes[StatusInkTableSize];
extern const BYTE StatusInkColors[StatusInkTableSize];

// Colour number of the first InkPositionTable row with the ink code; 0 when
// no row holds it.
int GetInkColorNo(WORD inkCode);

// Colour bit of an ink type; 0 for a type without a bit or not listed.
DWORD GetInkColorBit(int inkType);
