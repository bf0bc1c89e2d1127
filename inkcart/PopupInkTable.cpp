/*
 * Maps colour letters to an index and a picture, and picks a row from a binary ink table by that
 * index. Both lookups fall back to their first entry and report the miss separately, so callers
 * that care must check the known flag or the result code.
 */
#include "PopupInkTable.h"

#include <cstring>
#include <cwchar>

namespace {

struct ColourEntry {
    const wchar_t* letters;
    int index;
    WORD bitmap;
};

// "OR" shares the index and the picture of "BL".
const ColourEntry kColours[] = {
    {L"BK", 0, 31200},  {L"C", 1, 31201},    {L"M", 2, 31202},   {L"Y", 3, 31203},  {L"LC", 4, 31204},
    {L"LM", 5, 31205},  {L"DY", 6, 31206},   {L"GR", 7, 31207},  {L"PH", 8, 31208}, {L"MB", 9, 31209},
    {L"RD", 10, 31210}, {L"BL", 11, 31221},  {L"CLR", 12, 31222}, {L"CL", 99, 31199}, {L"OR", 11, 31221},
    {L"LGY", 13, 31223},
};

const ColourEntry* FindColour(const wchar_t* colour, bool* known)
{
    if (colour) {
        for (const ColourEntry& entry : kColours) {
            if (wcscmp(entry.letters, colour) == 0) {
                if (known)
                    *known = true;
                return &entry;
            }
        }
    }
    if (known)
        *known = false;
    // Null and unknown letters share the "BK" entry. The comparison is case-sensitive, so "bk"
    // also ends here.
    return &kColours[0];
}

const uint16_t kEndRow = 0xFFFF;

} // namespace

int SelectPopupInkRow(const void* table, DWORD size, int colourIndex, PopupInkRow* row, int* rowNumber)
{
    if (!table || !row)
        return kPopupInkTableBad;
    const BYTE* bytes = static_cast<const BYTE*>(table);
    // Division drops an incomplete last row: 20 bytes hold three rows, and the last two bytes are
    // ignored.
    const DWORD rows = size / sizeof(PopupInkRow);
    DWORD found = rows;
    DWORD end = rows;
    for (DWORD i = 0; i < rows; ++i) {
        PopupInkRow current;
        memcpy(&current, bytes + i * sizeof(PopupInkRow), sizeof current);
        if (current.wInkNo == kEndRow) {
            end = i;
            break;
        }
        // The first matching row wins, and a negative index matches none. The scan still continues
        // after a match, because the table counts as usable only when an end row follows.
        if (found == rows && colourIndex >= 0 && current.wInkNo == colourIndex)
            found = i;
    }
    // A table that runs off its data, or one with only the end row, has no
    // row that could be shown.
    if (end == rows || end == 0)
        return kPopupInkTableBad;
    const bool hit = found < end;
    // With indexes 1 and 5 before the end row, asking for 5 takes row 1, while asking for 9 takes
    // row 0 and returns kPopupInkRowFirst.
    const DWORD taken = hit ? found : 0;
    memcpy(row, bytes + taken * sizeof(PopupInkRow), sizeof *row);
    if (rowNumber)
        *rowNumber = static_cast<int>(taken);
    return hit ? kPopupInkRowFound : kPopupInkRowFirst;
}

int PopupInkColourIndex(const wchar_t* colour, bool* known) { return FindColour(colour, known)->index; }

WORD PopupInkBitmapId(const wchar_t* colour, bool* known) { return FindColour(colour, known)->bitmap; }
