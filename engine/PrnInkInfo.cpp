/*
 * Builds cartridge texts from two sources: string resources, and the "InkInfo" section of the data
 * file that the printer's driver names. A fixed table links an ink position and code to the
 * section key and string ids. Operations that take a printer name store it, look up the data file,
 * then read the value. The path is kept once found and later calls do not look it up again, so use
 * one object per printer.
 */
#include "PrnInkInfo.h"

#include "InkTables.h"
#include "MonitorState.h"
#include "TraceLog.h"

#include <winspool.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

// Row order matters: a search by position alone stops at the first hit, so position 4 yields the
// photo-black row. Both black rows share their warning and order ids, which makes that choice
// harmless for those texts.
const CartridgeRow CartridgeRowTable[] = {
    {0, 15, kCartLLK, 4150, 30665, 31400},
    {1, 7, kCartLM, 4151, 30666, 31401},
    {2, 6, kCartLC, 4152, 30667, 31402},
    {3, 10, kCartLK, 4153, 30668, 31403},
    // The black slot takes the photo-black (1) or the matte-black (11) cartridge.
    {4, 1, kCartPK, 4100, 30669, 31404},
    {4, 11, kCartMK, 4107, 30669, 31404},
    {5, 3, kCartCY, 4155, 30670, 31405},
    {6, 4, kCartMA, 4156, 30671, 31406},
    {7, 5, kCartYE, 4157, 30672, 31407},
};
const int CartridgeRowTableRows = static_cast<int>(sizeof(CartridgeRowTable) / sizeof(CartridgeRowTable[0]));

// Without matchCode the ink code is ignored: position 4 with code 11 finds the matte-black row
// when matching and the photo-black row when not.
const CartridgeRow* FindCartridgeRow(int position, WORD inkCode, bool matchCode)
{
    for (const CartridgeRow& row : CartridgeRowTable) {
        if (row.position == position && (!matchCode || row.inkCode == inkCode))
            return &row;
    }
    return nullptr;
}

// No ink code occurs twice in the table, so the first hit is also the sole one.
const CartridgeRow* FindCartridgeRowOfInk(WORD inkCode)
{
    for (const CartridgeRow& row : CartridgeRowTable) {
        if (row.inkCode == inkCode)
            return &row;
    }
    return nullptr;
}

CPrnInkInfo::CPrnInkInfo(HINSTANCE module) : m_module(module), m_composed(nullptr) {}

CPrnInkInfo::~CPrnInkInfo()
{
    // Frees the text last returned by GetCardridgeTypeNum, so callers must not keep that pointer
    // beyond the object's life. Before the first success it is null, which free accepts.
    std::free(m_composed);
}

const wchar_t* CPrnInkInfo::InkInfoKey(int cartridgeType)
{
    // The order must follow the CartridgeType enum, since the type is the index: type 13,
    // kCartLLK, gives "LLK".
    static const wchar_t* const keys[16] = {L"BK", L"CL", L"CY", L"MA", L"YE", L"LC", L"LM", L"DY",
                                            L"PK", L"LK", L"MK", L"RD", L"BL", L"LLK", L"CB", L"OR"};
    if (cartridgeType < 0 || cartridgeType > 15)
        return nullptr;
    return keys[cartridgeType];
}

HINSTANCE CPrnInkInfo::StringModule() const
{
    return m_module ? m_module : GetMonitorState().GetResourceModule();
}

int CPrnInkInfo::ReadInkInfoKey(const wchar_t* vifFile, int cartridgeType, wchar_t* out)
{
    const wchar_t* key = InkInfoKey(cartridgeType);
    if (!key || !out)
        return 0;
    out[0] = L'\0';
    if (!vifFile || !*vifFile)
        return 0;
    // The size given includes the terminator, so at most 126 characters arrive. A missing key
    // yields the empty default, so it cannot be told from an empty value; both return 0.
    GetPrivateProfileStringW(L"InkInfo", key, L"", out, kInkInfoValueChars, vifFile);
    return out[0] != L'\0' ? 1 : 0;
}

int CPrnInkInfo::GetCardridgeTypeName(UINT stringId, wchar_t* buffer)
{
    if (!buffer)
        return 0;
    buffer[0] = L'\0';
    HINSTANCE module = StringModule();
    if (!module)
        return 0;
    return LoadStringW(module, stringId, buffer, kInkInfoValueChars) > 0 ? 1 : 0;
}

int CPrnInkInfo::LoadDisplayString(UINT id, CWideString& out) const
{
    wchar_t buffer[kInkTextBufferChars] = {};
    HINSTANCE module = StringModule();
    if (!module || LoadStringW(module, id, buffer, kInkInfoValueChars) <= 0)
        return 0;
    out = buffer;
    return 1;
}

// The stored path doubles as the "already found" flag. A failed lookup stores nothing, so the next
// call tries again.
int CPrnInkInfo::LookUpVifFile()
{
    if (!m_vifFile.IsEmpty())
        return 1;
    if (m_printerName.IsEmpty())
        return 0;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(m_printerName.GetText()), &printer, &defaults))
        return 0;
    DWORD needed = 0;
    // This call is expected to fail; it serves to learn the buffer size. If it reports no size,
    // needed stays 0 and the test below skips the second call.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    int found = 0;
    if (needed >= sizeof(DRIVER_INFO_2W)) {
        std::vector<BYTE> data(needed);
        if (GetPrinterDriverW(printer, nullptr, 2, data.data(), needed, &needed)) {
            const DRIVER_INFO_2W* info = reinterpret_cast<const DRIVER_INFO_2W*>(data.data());
            if (info->pDataFile && *info->pDataFile) {
                // The string lies inside the data buffer, so it must be copied before the buffer
                // goes out of scope.
                m_vifFile = info->pDataFile;
                found = 1;
            }
        }
    }
    ClosePrinter(printer);
    if (found) {
        CTraceLog trace(L"CPrnInkInfo::LookUpVifFile");
        trace.Printf(L"Vif Name = %s\n", m_vifFile.GetText());
    }
    return found;
}

// Works in steps that each end in null on failure: find the data file, load the display string,
// read the "InkInfo" value, then join the two. The stored text is replaced only after the last
// step that can fail.
const wchar_t* CPrnInkInfo::GetCardridgeTypeNum(const wchar_t* printer, UINT stringId, int cartridgeType)
{
    CTraceLog trace(L"CPrnInkInfo::GetCardridgeTypeNum\n");
    trace.Printf(L"lpPrnName = %s, uiCartNameID = %#x, enCardridgeNum = %d\n", printer ? printer : L"(null)",
                 stringId, cartridgeType);
    if (!printer)
        return nullptr;
    m_printerName = printer;
    if (!LookUpVifFile())
        return nullptr;
    wchar_t name[kInkTextBufferChars] = {};
    trace.Printf(L"hInst = %#x\n", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(StringModule())));
    if (!GetCardridgeTypeName(stringId, name))
        return nullptr;
    trace.Printf(L"acCardridgeName = %s\n", name);
    wchar_t type[kInkTextBufferChars] = {};
    if (!ReadInkInfoKey(m_vifFile, cartridgeType, type))
        return nullptr;
    trace.Printf(L"acCardridgeType = %s\n", type);
    const size_t nameLength = wcslen(name);
    const size_t typeLength = wcslen(type);
    // One character is reserved for the terminator, leaving 258. Each part holds at most 126, so
    // the pair normally needs 252 or fewer.
    if (nameLength + typeLength > kComposedTextChars - 1)
        return nullptr;
    wchar_t* composed = static_cast<wchar_t*>(std::malloc(kComposedTextChars * sizeof(wchar_t)));
    if (!composed)
        return nullptr;
    wmemcpy(composed, name, nameLength);
    wmemcpy(composed + nameLength, type, typeLength);
    composed[nameLength + typeLength] = L'\0';
    // The old text is released only now that the new one is complete, which is what keeps it
    // usable after a failed call. On success, pointers from earlier calls become invalid.
    std::free(m_composed);
    m_composed = composed;
    return m_composed;
}

int CPrnInkInfo::GetInkTypeText(const wchar_t* printer, int cartridgeType, wchar_t* out)
{
    if (!printer || !out)
        return 0;
    // Cleared before the lookup, so out is an empty string when the data file is not found.
    out[0] = L'\0';
    m_printerName = printer;
    if (!LookUpVifFile())
        return 0;
    return ReadInkInfoKey(m_vifFile, cartridgeType, out);
}

int CPrnInkInfo::GetVifInkInfoVertical(const wchar_t* printer, int cartridgeType, wchar_t* out)
{
    CTraceLog trace(L"CPrnInkInfo::GetVifInkInfoVertical\n");
    trace.Printf(L"lpPrnName = %s, enCardridgeNum = %d\n", printer ? printer : L"(null)", cartridgeType);
    wchar_t value[kInkTextBufferChars] = {};
    if (!out || !GetInkTypeText(printer, cartridgeType, value))
        return 0;
    CWideString text(value);
    // Each pass replaces the first remaining slash and so makes the text one character longer:
    // "AB/CD" grows from 5 to 6. The inserted characters hold no slash, so the loop ends.
    for (;;) {
        const int slash = text.FindChar(L'/');
        if (slash < 0)
            break;
        text = text.HeadPart(slash) + L"\r\n" + text.SubStringFrom(slash + 1);
        // 127 characters plus the terminator just fill the caller's 128-character buffer; a longer
        // text is refused, not cut.
        if (text.GetLength() > kInkInfoValueChars) {
            out[0] = L'\0';
            return 0;
        }
    }
    wmemcpy(out, text.GetText(), text.GetLength() + 1);
    trace.Printf(L"lpCardridgeType = %s\n", out);
    return 1;
}

// Needs a row that matches both position and ink code, so an ink the table does not hold at that
// position gives an empty text.
void CPrnInkInfo::GetInkCartNameByPosition(CWideString& out, const wchar_t* printer, WORD inkCode, int position)
{
    out = L"";
    if (!printer)
        return;
    const CartridgeRow* row = FindCartridgeRow(position, inkCode, true);
    if (!row)
        return;
    wchar_t value[kInkTextBufferChars] = {};
    if (GetInkTypeText(printer, row->cartridgeType, value))
        out = value;
}

int GetDefaultInkCodes(WORD* codes, int sizeBytes)
{
    // Eight WORD codes take 16 bytes; the size is in bytes, not elements.
    if (!codes || sizeBytes < 16)
        return 0;
    for (int position = 0; position < 8; ++position) {
        codes[position] = 0;
        // The table ends at position -1. The first row of a position supplies its default ink, so
        // reordering rows there changes the default; a position without rows keeps 0.
        for (const InkPositionEntry* row = InkPositionTable; row->position != -1; ++row) {
            if (row->position == position) {
                codes[position] = row->inkCode;
                break;
            }
        }
    }
    return 1;
}

int GetDefaultMeterColor(int position)
{
    WORD codes[8];
    GetDefaultInkCodes(codes, sizeof(codes));
    // The range must be checked before position is used as an index into codes below.
    if (position < 0 || position > 7)
        return 0;
    for (const InkPositionEntry* row = InkPositionTable; row->position != -1; ++row) {
        if (row->position == position && row->inkCode == codes[position])
            return row->colorNumber;
    }
    return 0;
}
