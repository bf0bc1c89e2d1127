// Cartridge names: (printer, ink code, position) to the texts the windows
// and exports show, from the "InkInfo" section of the driver's data file
// and the display strings of the model's resource module.
#pragma once

#include "WideString.h"

#include <windows.h>

// One fixed row linking an ink position and a printer ink code to a
// cartridge type, with the string ids its lookups use.
struct CartridgeRow {
    int position;
    WORD inkCode;
    int cartridgeType;   // key of the "InkInfo" section (CPrnInkInfo::InkInfoKey)
    UINT nameId;
    UINT warningId;
    UINT orderId;
};

extern const CartridgeRow CartridgeRowTable[];
extern const int CartridgeRowTableRows;

// The first row with the position (and the ink code when matchCode); null
// when none.
const CartridgeRow* FindCartridgeRow(int position, WORD inkCode, bool matchCode);
// The first row that holds the ink code, at whatever position; null when
// none does.
const CartridgeRow* FindCartridgeRowOfInk(WORD inkCode);

// Cartridge types with an "InkInfo" key.
enum CartridgeType {
    kCartBK = 0, kCartCL, kCartCY, kCartMA, kCartYE, kCartLC, kCartLM, kCartDY,
    kCartPK, kCartLK, kCartMK, kCartRD, kCartBL, kCartLLK, kCartCB, kCartOR,
};

// Sizes of the text buffers of the operations below, in characters.
constexpr int kInkInfoValueChars = 127;   // read limit of an "InkInfo" value
constexpr int kInkTextBufferChars = 128;  // out buffers of the text operations
constexpr int kComposedTextChars = 259;   // display string + value + terminator

class CPrnInkInfo {
public:
    // module: where display strings come from; null = the model's resource
    // module of the monitor state.
    explicit CPrnInkInfo(HINSTANCE module = nullptr);
    virtual ~CPrnInkInfo();
    CPrnInkInfo(const CPrnInkInfo&) = delete;
    CPrnInkInfo& operator=(const CPrnInkInfo&) = delete;

    // The "InkInfo" key of a cartridge type, or null outside 0..15.
    static const wchar_t* InkInfoKey(int cartridgeType);

    // The type's "InkInfo" value of the vif file into out (room for
    // kInkInfoValueChars characters): 1 when not empty; 0 for a type
    // outside 0..15 (the file is not read).
    int ReadInkInfoKey(const wchar_t* vifFile, int cartridgeType, wchar_t* out);
    // The display string of the id (up to 127 characters): 1 when loaded.
    int GetCardridgeTypeName(UINT stringId, wchar_t* buffer);
    // The display string followed by the type's "InkInfo" value; the text
    // is owned by the object and valid until the next successful call. Null
    // on any failure (the previous text is then kept).
    const wchar_t* GetCardridgeTypeNum(const wchar_t* printer, UINT stringId, int cartridgeType);
    // The type's "InkInfo" value into out (kInkTextBufferChars): 1, else 0.
    int GetInkTypeText(const wchar_t* printer, int cartridgeType, wchar_t* out);
    // The value with every "/" replaced by "\r\n": 1, else 0.
    int GetVifInkInfoVertical(const wchar_t* printer, int cartridgeType, wchar_t* out);
    // The "InkInfo" value of the row with the position and the ink code;
    // empty when the printer is null or no row matches.
    void GetInkCartNameByPosition(CWideString& out, const wchar_t* printer, WORD inkCode, int position);

    const CWideString& GetVifFileName() const { return m_vifFile; }

protected:
    HINSTANCE StringModule() const;
    // Finds the driver's data file of the stored printer once: 1 when known.
    int LookUpVifFile();
    // Loads a string of the string module: 1 when at least one character.
    int LoadDisplayString(UINT id, CWideString& out) const;

    HINSTANCE m_module;
    wchar_t* m_composed;
    CWideString m_printerName;
    CWideString m_vifFile;
};

// The eight default ink codes of positions 0..7 into codes (size in bytes,
// at least 16): 1; 0 when codes is null or too small.
int GetDefaultInkCodes(WORD* codes, int sizeBytes);
// Meter colour number of the position's default ink; 0 when none.
int GetDefaultMeterColor(int position);
