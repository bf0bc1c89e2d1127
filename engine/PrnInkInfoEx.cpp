/*
 * Chooses the cartridge text for an ink position from two sources: the fixed family rows, resolved
 * through the driver's data file, and the entries of a cartridge information file. The order
 * differs by method: most turn to the entries when no row fits the ink, while GetInkCartVertical
 * tries the entries first. Entry lookups share one walk over the file, which visits nothing when
 * the object was built without a file name. Several methods return 1 with an empty text, so
 * callers need to check both.
 */
#include "PrnInkInfoEx.h"

#include "FormatCheck.h"
#include "InkInfoDlg.h"
#include "TraceLog.h"

namespace {

constexpr int kBlackPosition = 4;
// Error condition bits of the black position's special levels (0xFE, 0xFF, 0xFD).
constexpr uint64_t kBlackSpecialLevelBits = (1ull << 17) | (1ull << 18) | (1ull << 19);

} // namespace

// Turns "A/B" into two lines. Unlike GetVifInkInfoVertical it works on a growing string and has no
// length limit.
CWideString SlashesToLines(const CWideString& text)
{
    CWideString result;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'/')
            result += L"\r\n";
        else
            result += text[i];
    }
    return result;
}

// Leaves the cartridge information file empty, so only the family rows can supply names.
CPrnInkInfoEx::CPrnInkInfoEx(const wchar_t* printer, HINSTANCE module)
    : CPrnInkInfo(module), m_printerNameEx(printer ? printer : L"")
{
}

CPrnInkInfoEx::CPrnInkInfoEx(const wchar_t* printer, const wchar_t* cartridgeInfoFile, HINSTANCE module)
    : CPrnInkInfo(module), m_printerNameEx(printer ? printer : L""),
      m_cartridgeInfoFile(cartridgeInfoFile ? cartridgeInfoFile : L"")
{
}

CPrnInkInfoEx::~CPrnInkInfoEx() = default;

void CPrnInkInfoEx::FormatBothBlacks(UINT formatId, CWideString& out)
{
    out = L"";
    CWideString format;
    // The format comes from a resource, so it must take exactly the two strings passed below;
    // otherwise out stays empty.
    if (!LoadDisplayString(formatId, format) || !CFormatCheck::Matches(format, "ss"))
        return;
    wchar_t photo[kInkTextBufferChars] = {};
    wchar_t matte[kInkTextBufferChars] = {};
    // The results are ignored on purpose: a name that cannot be read leaves its buffer empty, and
    // the text is still built with the other one.
    GetInkTypeText(m_printerNameEx, kCartPK, photo);
    GetInkTypeText(m_printerNameEx, kCartMK, matte);
    out.Printf(format, photo, matte);
}

int CPrnInkInfoEx::GetCartridgeText(StatusBuff record, int position, CWideString& out)
{
    // Guards the inkCode index that the next lookup uses.
    if (position < 0 || position >= static_cast<int>(sizeof(record.inkCode) / sizeof(record.inkCode[0])))
        return 0;
    const CartridgeRow* row = FindCartridgeRow(position, record.inkCode[position], true);
    if (!row) {
        // A model whose inks sit at other positions than the family's rows
        // names them in its cartridge entries, as its meter labels do.
        const WORD match = record.inkExtra[position];
        return GetProfileCartridgeName(record.inkCode[position], &match, position, out);
    }
    // The mask covers bits 17 to 19, the upper three of the four error bits of position 4 (4 * 4 =
    // 16). In these states the text names both blacks instead of the one the ink code points to.
    if (position == kBlackPosition && (record.errorMask & kBlackSpecialLevelBits)) {
        FormatBothBlacks(4154, out);
        return 1;
    }
    const wchar_t* text = GetCardridgeTypeNum(m_printerNameEx, row->nameId, row->cartridgeType);
    out = text ? text : L"";
    return 1;
}

int CPrnInkInfoEx::GetWarningCartridgeText(int position, CWideString& out, const WORD* inkCode)
{
    // Searched by position alone, since the caller may give no ink code. A position without a
    // family row fails even if the file has an entry for it.
    const CartridgeRow* row = FindCartridgeRow(position, 0, false);
    if (!row)
        return 0;
    // The entries are asked only when an ink code is given that the family does not hold at this
    // position. If they name nothing either, the family's text for the position is used.
    if (inkCode && !FindCartridgeRow(position, *inkCode, true)) {
        CWideString name;
        if (GetProfileCartridgeName(*inkCode, nullptr, position, name)) {
            out = name;
            return 1;
        }
    }
    // The row found for this position is always photo-black, so the text is built to name both
    // blacks.
    if (position == kBlackPosition) {
        FormatBothBlacks(row->warningId, out);
        return 1;
    }
    const wchar_t* text = GetCardridgeTypeNum(m_printerNameEx, row->warningId, row->cartridgeType);
    out = text ? text : L"";
    return 1;
}

int CPrnInkInfoEx::GetOrderCartridgeText(WORD inkCode, int position, CWideString& nameOut, CWideString& textOut)
{
    if (position < 0)
        return 0;
    const CartridgeRow* row = FindCartridgeRow(position, inkCode, true);
    if (!row) {
        // A model whose inks sit at other positions than the family's rows:
        // the colour's name is the order name of the family's row of that
        // ink, the cartridge is the one its cartridge entries name. An ink
        // that no row holds has no colour name to show, so its cartridge
        // stands in the name's place.
        CWideString cartridge;
        if (!GetProfileCartridgeName(inkCode, nullptr, position, cartridge))
            return 0;
        // The search ignores the position: ink code 3 at position 0 still finds the row of
        // position 5 and takes its order name.
        const CartridgeRow* colourRow = FindCartridgeRowOfInk(inkCode);
        if (!colourRow || !LoadOrderName(colourRow->orderId, nameOut)) {
            nameOut = cartridge;
            textOut = L"";
            return 1;
        }
        textOut = SlashesToLines(cartridge);
        return 1;
    }
    // A missing name is shown as empty and does not fail the call, because the cartridge text may
    // still be available.
    if (!LoadOrderName(row->orderId, nameOut))
        nameOut = L"";
    wchar_t text[kInkTextBufferChars] = {};
    textOut = GetVifInkInfoVertical(m_printerNameEx, row->cartridgeType, text) ? text : L"";
    return 1;
}

int CPrnInkInfoEx::LoadOrderName(UINT orderId, CWideString& out) const
{
    // The fallback is the general string module, not the model's module that LoadDisplayString
    // falls back to.
    HINSTANCE module = m_module ? m_module : GetStringResourceModule();
    wchar_t name[kInkTextBufferChars] = {};
    if (!module || LoadStringW(module, orderId, name, kInkInfoValueChars) <= 0)
        return 0;
    out = name;
    return 1;
}

int CPrnInkInfoEx::GetBlackInkTypeText(StatusBuff record, CWideString& out)
{
    UINT id;
    // Just the two black inks of the family have a type text; with another code, out is left
    // untouched.
    if (record.inkCode[kBlackPosition] == 1)
        id = 30590;
    else if (record.inkCode[kBlackPosition] == 11)
        id = 30591;
    else
        return 0;
    CWideString text;
    if (!LoadDisplayString(id, text))
        return 0;
    out = text;
    return 1;
}

int CPrnInkInfoEx::GetInkCartVertical(WORD inkCode, WORD matchValue, int slot, CWideString& out)
{
    CTraceLog trace(L"CPrnInkInfoEx::GetInkCartVertical");
    if (slot < 0)
        return 0;
    trace.Printf(L"Get Tcode from dat\n");
    int found = 0;
    CWideString name;
    // The entry must match the ink code, the slot and matchValue together; the family row below
    // needs only the first two.
    if (GetProfileCartridgeName(inkCode, &matchValue, slot, name)) {
        out = SlashesToLines(name);
        found = 1;
    }
    trace.Printf(L"result get Tcode from dat %d\n", found);
    if (found)
        return 1;
    trace.Printf(L"Get Tcode from vif\n");
    const CartridgeRow* row = FindCartridgeRow(slot, inkCode, true);
    if (row) {
        wchar_t text[kInkTextBufferChars] = {};
        // A matching row counts as found even if the data file gives no value; out is then empty.
        out = GetVifInkInfoVertical(m_printerNameEx, row->cartridgeType, text) ? text : L"";
        found = 1;
    }
    trace.Printf(L"result get Tcode from vif %d\n", found);
    return found;
}

// A null matchValue means that field is not compared, so the first entry with the ink code and
// slot whose cartridge can be read wins.
int CPrnInkInfoEx::GetProfileCartridgeName(WORD inkCode, const WORD* matchValue, int slot, CWideString& out)
{
    if (slot < 0)
        return 0;
    int found = 0;
    ForEachProfileEntry([&](const Dolk2InfoEntry& entry) {
        // In these callbacks true means "go on to the next entry" and false ends the walk.
        if (entry.m1 != inkCode || entry.index != slot || (matchValue && entry.m4 != *matchValue))
            return true;
        DolkInfoEntry cartridge;
        // An entry whose cartridge data cannot be read is passed over, so a later entry for the
        // same ink may still supply the name.
        if (!CInkInfoDlg::GetInfoFileDOLKData(m_cartridgeInfoFile, entry.stringId, cartridge))
            return true;
        out = cartridge.name;
        found = 1;
        return false;
    });
    return found;
}

// Starts from the default inks and replaces one only when the file names other inks for that slot
// and never the default. The walk compares against the defaults, so codes must stay unchanged
// until it ends.
int CPrnInkInfoEx::GetKnownInkCodes(WORD* codes, int sizeBytes)
{
    if (!GetDefaultInkCodes(codes, sizeBytes))
        return 0;
    constexpr int kSlots = 8;
    bool defaultNamed[kSlots] = {};
    bool otherNamed[kSlots] = {};
    bool severalOthers[kSlots] = {};
    WORD other[kSlots] = {};
    ForEachProfileEntry([&](const Dolk2InfoEntry& entry) {
        const int slot = entry.index;
        if (slot < 0 || slot >= kSlots)
            return true;
        DolkInfoEntry cartridge;
        // Entries without readable cartridge data do not count as naming an ink.
        if (!CInkInfoDlg::GetInfoFileDOLKData(m_cartridgeInfoFile, entry.stringId, cartridge))
            return true;
        if (entry.m1 == codes[slot]) {
            defaultNamed[slot] = true;
        } else if (!otherNamed[slot]) {
            otherNamed[slot] = true;
            other[slot] = entry.m1;
        } else if (other[slot] != entry.m1) {
            severalOthers[slot] = true;
        }
        return true;
    });
    for (int slot = 0; slot < kSlots; ++slot) {
        // With default 5, entries for ink 3 alone give 3, and entries for inks 3 and 4 give 0
        // because the choice is unclear. If some entry names 5, or none names any ink, 5 stays.
        if (!defaultNamed[slot] && otherNamed[slot])
            codes[slot] = severalOthers[slot] ? 0 : other[slot];
    }
    return 1;
}

void CPrnInkInfoEx::ForEachProfileEntry(const std::function<bool(const Dolk2InfoEntry&)>& visit)
{
    if (m_cartridgeInfoFile.IsEmpty())
        return;
    // The DOLK2 keys run from "000" without gaps; the first missing one ends
    // the walk.
    for (int n = 0; n <= 999; ++n) {
        CWideString key;
        key.Printf(L"%03d", n);
        Dolk2InfoEntry entry;
        // The read comes first, so the visitor never sees an entry that failed to load; either a
        // failed read or a false from the visitor stops the walk.
        if (!CInkInfoDlg::GetInfoFileDOLK2Data(m_cartridgeInfoFile, key, entry) || !visit(entry))
            return;
    }
}
