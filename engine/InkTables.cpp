/*
 * Constant ink data and two searches over it, which take the first matching row and give 0 when
 * there is none.
 */
#include "InkTables.h"

const InkPositionEntry InkPositionTable[] = {
    {0, 12, 0x0F, 0x0C, 12},
    {1, 5, 0x07, 0x05, 6},
    {2, 4, 0x06, 0x04, 5},
    {3, 7, 0x0A, 0x08, 8},
    {4, 0, 0x01, 0x00, 1},
    {4, 8, 0x0B, 0x00, 1},
    {5, 1, 0x03, 0x01, 2},
    {6, 2, 0x04, 0x02, 3},
    {7, 3, 0x05, 0x03, 4},
    // End row: the colour byte 0xFF matches no reported colour.
    {-1, -1, 255, 0xFF, 0},
};
const int InkPositionTableRows = static_cast<int>(sizeof(InkPositionTable) / sizeof(InkPositionTable[0])) - 1;

// The shift pattern stops at type 12: type 13 has the top bit, and 0x2000 of type 14 is bit 13.
const InkColorEntry InkColorTable[] = {
    {0, 1u << 0, 34100},   {1, 1u << 1, 34101},   {2, 1u << 2, 34102},
    {3, 1u << 3, 34103},   {4, 1u << 4, 34104},   {5, 1u << 5, 34105},
    {6, 1u << 6, 34106},   {7, 1u << 7, 34107},   {8, 1u << 8, 34108},
    {9, 1u << 9, 34109},   {10, 1u << 10, 34110}, {11, 1u << 11, 34111},
    {12, 1u << 12, 34112}, {13, 0x80000000u, 34113}, {14, 0x2000u, 34114},
    {99, 0, 34199},
};
const int InkColorTableRows = static_cast<int>(sizeof(InkColorTable) / sizeof(InkColorTable[0]));

// Kept in the row order of InkPositionTable, so a change to a code or colour there is needed here
// too.
const BYTE StatusInkCodes[StatusInkTableSize] = {0x0F, 0x07, 0x06, 0x0A, 0x01, 0x0B, 0x03, 0x04, 0x05};
const BYTE StatusInkColors[StatusInkTableSize] = {0x0C, 0x05, 0x04, 0x08, 0x00, 0x00, 0x01, 0x02, 0x03};

int GetInkColorNo(WORD inkCode)
{
    // The loop ends on the position, so the end row's code 255 is never compared.
    for (const InkPositionEntry* row = InkPositionTable; row->position != -1; ++row) {
        if (row->inkCode == inkCode)
            return row->colorNumber;
    }
    return 0;
}

DWORD GetInkColorBit(int inkType)
{
    for (int i = 0; i < InkColorTableRows; ++i) {
        if (InkColorTable[i].inkType == inkType)
            return InkColorTable[i].colorBit;
    }
    return 0;
}
