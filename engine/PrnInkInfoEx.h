// Cartridge names that depend on a printer's decoded status, on the
// non-genuine warnings, on the ink-order dialog and on the cartridge
// information file.
#pragma once

#include "PrnInkInfo.h"
#include "StatusInfo.h"

#include <functional>

struct Dolk2InfoEntry;

// The text with every "/" replaced by "\r\n" (a cartridge text on two lines).
CWideString SlashesToLines(const CWideString& text);

class CPrnInkInfoEx : public CPrnInkInfo {
public:
    CPrnInkInfoEx(const wchar_t* printer, HINSTANCE module);
    CPrnInkInfoEx(const wchar_t* printer, const wchar_t* cartridgeInfoFile, HINSTANCE module);
    ~CPrnInkInfoEx() override;

    // The cartridge text of a position for the record's ink code: 1 when a
    // row matched (out may be empty when no text could be composed); 0 for
    // a negative position or no matching row. When no row of the position
    // holds the record's ink code, the cartridge information file's name of
    // that ink (for the position's extra byte) is the text, as it stands.
    int GetCartridgeText(StatusBuff record, int position, CWideString& out);
    // The text of the non-genuine warnings for a position: 1 when a row has
    // the position. With the printer's ink code of the position given and
    // held by no row of the position, the cartridge information file's name
    // of that ink is the text when the file has one.
    int GetWarningCartridgeText(int position, CWideString& out, const WORD* inkCode = nullptr);
    // Name and text of one ink in the ink-order dialog (the colour's name
    // and its cartridge): 1 when the row with the position and ink code
    // exists. Without such a row, 1 when the cartridge information file
    // names the ink: the text is that cartridge name (each "/" a line
    // break), the name the order name of the first row that holds the ink
    // code at any position; when no row holds the code, the cartridge name
    // is the name and the text is empty.
    int GetOrderCartridgeText(WORD inkCode, int position, CWideString& nameOut, CWideString& textOut);
    // The display string of the black cartridge the record reports: 1 when
    // it loaded (else out is untouched).
    int GetBlackInkTypeText(StatusBuff record, CWideString& out);
    // The cartridge text of a slot, from the cartridge information file
    // first, else from the driver's data file: 1 when found.
    int GetInkCartVertical(WORD inkCode, WORD matchValue, int slot, CWideString& out);
    // The cartridge name that the cartridge information file gives an ink
    // code at a slot, as it stands: the first DOLK2 entry with the code, the
    // slot and (when matchValue is given) that match value whose DOLK entry
    // exists. 1 when found; 0 without a file or entry.
    int GetProfileCartridgeName(WORD inkCode, const WORD* matchValue, int slot, CWideString& out);
    // The ink codes of the eight slots before the printer has reported its
    // inks: each slot's default code, unless the cartridge information
    // file's entries name other inks at the slot (an entry names an ink
    // when its DOLK entry exists). A slot whose entries name its default
    // code keeps it; one whose entries name one other code takes that
    // code; one whose entries name several other codes gets 0: which of
    // them the printer holds is not known yet. 0 when the array is null or
    // smaller than eight codes, else 1.
    int GetKnownInkCodes(WORD* codes, int sizeBytes);

private:
    // Visits the cartridge information file's DOLK2 entries in key order
    // ("000" on, the first missing key ends the walk) until visit gives
    // false.
    void ForEachProfileEntry(const std::function<bool(const Dolk2InfoEntry&)>& visit);

    // The order name (a colour's name) of an order id from the object's
    // string module, else the default string module: 1 when it loaded.
    int LoadOrderName(UINT orderId, CWideString& out) const;
    // A two-black format string (ids 4154, 30669) filled with the photo-black
    // and matte-black values; empty when the format is missing or unusable.
    void FormatBothBlacks(UINT formatId, CWideString& out);

    CWideString m_printerNameEx;
    CWideString m_cartridgeInfoFile;
};
