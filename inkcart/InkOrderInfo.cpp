/*
 * Turns an ordering request into per-slot ink data and the text of the dialog's main message. A
 * rebuild copies the request, overlays the driver's registry values and then fills eight slots
 * from strings that hold two characters per ink. Ink codes have to be in place before the names,
 * because names are looked up by code. The accessors address a slot directly or by its colour
 * group. The message joins the names of the low slots with a format chosen by order type and
 * shut-off mode, so that mode has to be set first.
 */
#include "InkOrderInfo.h"

#include "DriverEnvironment.h"
#include "FormatCheck.h"
#include "InkOrder.h"
#include "InkTables.h"
#include "OrderKeyHelpers.h"
#include "PrnInkInfo.h"
#include "PrnInkInfoEx.h"
#include "TraceLog.h"

#include <cwchar>
#include <memory>

namespace {

// Highest border first; order types 4 to 7 pick them in this order.
const DWORD kDefaultThresholds[4] = {20, 10, 5, 0};

CWideString TextOf(const wchar_t* text) { return CWideString(text ? text : L""); }

// Leading decimal digits of a two-character field; 0 when there are none.
int DecimalField(wchar_t a, wchar_t b)
{
    // "07" gives 7, "12" gives 12, "5x" gives 5 and "x5" gives 0. A bad field affects only its own
    // slot, since the callers step by two characters whatever the field holds.
    if (a < L'0' || a > L'9')
        return 0;
    int value = a - L'0';
    if (b >= L'0' && b <= L'9')
        value = value * 10 + (b - L'0');
    return value;
}

// The -1 lets LevelField tell a bad first digit from a bad second one, which it treats
// differently.
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// Only the text side is folded to upper case, so code has to be given in capitals.
bool FieldIs(wchar_t a, wchar_t b, const wchar_t* code)
{
    return towupper(a) == code[0] && towupper(b) == code[1];
}

// One level field: "NA" 255, "RE"/"WE" 254, "CI" 253, else two hexadecimal
// digits (a first non-digit gives 0, a second one the first digit x 16).
int LevelField(wchar_t a, wchar_t b)
{
    // The letter codes are tested before the digits because "CI" begins with the hexadecimal digit
    // C and would otherwise read as 12 x 16 = 192.
    if (FieldIs(a, b, L"NA"))
        return kInkLevelNone;
    if (FieldIs(a, b, L"RE") || FieldIs(a, b, L"WE"))
        return kInkLevelReadError;
    if (FieldIs(a, b, L"CI"))
        return kInkLevelUnknown;
    int high = HexDigit(a);
    if (high < 0)
        return 0;
    int low = HexDigit(b);
    // "64" gives 100, "0a" gives 10 and "5x" gives 80.
    return low < 0 ? high * 16 : high * 16 + low;
}

// The scan relies on the table's closing row, whose position is -1.
bool IsKnownInkCode(WORD code)
{
    for (const InkPositionEntry* row = InkPositionTable; row->position != -1; ++row)
        if (row->inkCode == code)
            return true;
    return false;
}

CWideString LoadText(UINT id, HINSTANCE module)
{
    CWideString text;
    text.LoadFromResource(id, module);
    return text;
}

// A template from the resource module or the driver's registry is used as a
// format only when its conversions are exactly the arguments given.
bool FormatChecked(CWideString& out, const CWideString& format, const char* signature, ...)
{
    // The signature has one letter per argument, s for a wide string and d for an int. A
    // conversion without its argument would make VPrintf read past what was passed. On a mismatch
    // out keeps its old text.
    if (!CFormatCheck::Matches(format, signature))
        return false;
    va_list args;
    va_start(args, signature);
    out.VPrintf(format, args);
    va_end(args);
    return true;
}

} // namespace

// The shut-off mode starts as unknown, and in that state GetMainMessage succeeds with an empty
// text; SetShutOffMode has to be called before a real message can be made.
CInkOrderInfo::CInkOrderInfo()
    : m_orderType(0), m_levelsRead(0), m_ink(), m_inkCode(), m_level(), m_levelCount(0), m_shutOffMode(kShutOffUnknown),
      m_profileLooked(false)
{
    for (int i = 0; i < 4; ++i)
        m_thresholds[i] = kDefaultThresholds[i];
    for (InkRecord& ink : m_ink)
        ink.notifyCode = 0;
}

CInkOrderInfo::~CInkOrderInfo() = default;

void CInkOrderInfo::ReadBorderLine()
{
    std::unique_ptr<CRegistryKey> key = OpenInkOrderKey(m_driverName);
    if (key)
        CInkOrder::ParseBorderLine(key->GetString(L"BorderLine", L""), m_thresholds);
}

// Once both pointers are non-null the result is 1 whatever the fields hold, since null texts are
// stored as empty ones.
int CInkOrderInfo::ReBuildOrderInfo(HINSTANCE module, const InkOrderExpInfo* request)
{
    CTraceLog trace(L"CInkOrderInfo::ReBuildOrderInfo\n");
    if (!module || !request)
        return 0;
    m_orderType = static_cast<int>(request->orderType);
    m_printerName = TextOf(request->printerName);
    m_driverName = TextOf(request->driverName);
    m_portName = TextOf(request->portName);
    m_modelId = TextOf(request->modelId);
    m_profileLooked = false; // another driver, model or printer
    m_inkTankType = TextOf(request->inkTankType);
    m_orderUrl = TextOf(request->orderUrl);
    m_notifyCodes = TextOf(request->notifyCodes);
    m_inkRemain = TextOf(request->inkRemain);
    trace.Printf(L"OderFlag = %d\n", m_orderType);
    trace.Printf(L"PrinterName = %s\n", m_printerName.GetText());
    trace.Printf(L"DriverName = %s\n", m_driverName.GetText());
    trace.Printf(L"PortName = %s\n", m_portName.GetText());
    trace.Printf(L"ModelID = %s\n", m_modelId.GetText());
    trace.Printf(L"InkTankType = %s\n", m_inkTankType.GetText());
    trace.Printf(L"OrderURL = %s\n", m_orderUrl.GetText());
    trace.Printf(L"NotifyCode = %s\n", m_notifyCodes.GetText());
    trace.Printf(L"InkRemain = %s\n", m_inkRemain.GetText());

    // A driver without this key keeps the thresholds already held. A custom message, buy or remind
    // text that is empty is later replaced by GetMainMessage with a string of the resource module.
    std::unique_ptr<CRegistryKey> key = OpenInkOrderKey(m_driverName);
    if (key) {
        CInkOrder::ParseBorderLine(key->GetString(L"BorderLine", L""), m_thresholds);
        m_btnWhereToBuy = key->GetString(L"Custom_BtnWhereToBuy", L"");
        m_btnRemindMeLater = key->GetString(L"Custom_BtnRemindMeLater", L"");
        m_btnCancel = key->GetString(L"Custom_BtnCancel", L"");
        m_msgMenu = key->GetString(L"Custom_MsgMenu", L"");
        m_msg20 = key->GetString(L"Custom_Msg20", L"");
        m_msg10 = key->GetString(L"Custom_Msg10", L"");
        m_msg05 = key->GetString(L"Custom_Msg05", L"");
        m_msg00 = key->GetString(L"Custom_Msg00", L"");
    }
    trace.Printf(L"BorderLine[0] = %d, BorderLine[1] = %d, BorderLine[2] = %d, BorderLine[3] = %d\n",
                 static_cast<int>(m_thresholds[0]), static_cast<int>(m_thresholds[1]),
                 static_cast<int>(m_thresholds[2]), static_cast<int>(m_thresholds[3]));
    trace.Printf(L"BtnWhereToBuy = %s, BtnRemindMeLater = %s, BtnCancel = %s\n", m_btnWhereToBuy.GetText(),
                 m_btnRemindMeLater.GetText(), m_btnCancel.GetText());

    // The codes are passed on as they came, not through TextOf, because null has to leave the
    // stored codes alone while an empty text sets them to 0.
    SetInkCode(request->inkCodes);
    FillCartridgeNames(module);
    ParseInkRemain(m_inkRemain);
    ParseNotifyCodes(m_notifyCodes);
    return 1;
}

void CInkOrderInfo::SetInkCode(const wchar_t* text)
{
    CTraceLog trace(L"CInkOrderInfo::SetInkCode");
    if (!text)
        return;
    // Clearing first leaves 0 in the slots a short text does not reach, and ProfileNamesTheInks
    // takes the first 0 as the end of the model's inks.
    for (WORD& code : m_inkCode)
        code = 0;
    size_t length = wcslen(text);
    // Both characters of a pair must be present, so an odd last one is dropped: "03041" stores 3
    // and 4 and leaves the third slot at 0.
    for (int i = 0; i < kSlots && static_cast<size_t>(i) * 2 + 1 < length; ++i) {
        m_inkCode[i] = static_cast<WORD>(DecimalField(text[i * 2], text[i * 2 + 1]));
        trace.Printf(L"InkCode = %#x\n", static_cast<unsigned>(m_inkCode[i]));
    }
}

void CInkOrderInfo::ParseInkRemain(const wchar_t* text)
{
    for (int& level : m_level)
        level = 0;
    // Without a text the levels are 0 but m_levelsRead is not set, so on a fresh object
    // IsLevelsRead still tells that these zeros are not measured levels.
    if (!text || !text[0])
        return;
    size_t length = wcslen(text);
    int count = 0;
    for (; count < kSlots && static_cast<size_t>(count) * 2 + 1 < length; ++count)
        m_level[count] = LevelField(text[count * 2], text[count * 2 + 1]);
    // Fields with a letter code count too: "64NA0A" stores 100, 255 and 10 and gives a count of 3.
    m_levelCount = count;
    m_levelsRead = 1;
}

void CInkOrderInfo::ParseNotifyCodes(const wchar_t* text)
{
    CTraceLog trace(L"CInkOrderInfo::ParseNotifyCodes");
    if (!text)
        return;
    // Nothing is cleared here, so slots beyond a short text keep the notify code they had.
    size_t length = wcslen(text);
    for (int i = 0; i < kSlots && static_cast<size_t>(i) * 2 + 1 < length; ++i) {
        m_ink[i].notifyCode = DecimalField(text[i * 2], text[i * 2 + 1]);
        trace.Printf(L"NotifyCode = %d\n", m_ink[i].notifyCode);
    }
}

void CInkOrderInfo::FillCartridgeNames(HINSTANCE module)
{
    CTraceLog trace(L"CInkOrderInfo::FillCartridgeNames");
    // Stopping at the first slot without a name keeps the named slots together from slot 0 upward,
    // with no gap between them.
    int slot = 0;
    for (; slot < kSlots; ++slot) {
        CWideString name;
        CWideString detail;
        if (!GetCartridgeNumber(module, slot, name, detail))
            break;
        m_ink[slot].name = name;
        m_ink[slot].detail = detail;
        trace.Printf(L"Buff1 = %s, Buff2 = %s\n", name.GetText(), detail.GetText());
    }
    // The slot where the names end and every slot after it hold no ink of
    // these codes: an earlier fill's names (the default inks' before the
    // printer's own were known) must not stay there.
    for (; slot < kSlots; ++slot) {
        m_ink[slot].name.Clear();
        m_ink[slot].detail.Clear();
    }
}

int CInkOrderInfo::GetCartridgeNumber(HINSTANCE module, int slot, CWideString& name, CWideString& detail)
{
    CTraceLog trace(L"GetCartridgeNumber");
    trace.Printf(L"LeftIdx = %d\n", slot);
    if (!module || slot < 0 || slot >= kSlots)
        return 0;
    // The model profile is the cartridge information file: its cartridge
    // entries name the inks of a model that the family's cartridge rows do
    // not know.
    CPrnInkInfoEx inkInfo(m_printerName, ProfilePath(), module);
    // The first unknown code decides for the whole set: either the profile names the inks and the
    // codes stay, or the default codes are written over them. This changes m_inkCode itself, so
    // later slots and GetInkCode see the defaults too.
    for (WORD code : m_inkCode) {
        if (!IsKnownInkCode(code)) {
            if (!ProfileNamesTheInks(inkInfo))
                GetDefaultInkCodes(m_inkCode, sizeof(m_inkCode));
            break;
        }
    }
    CWideString tableName;
    CWideString tableDetail;
    // The texts land in locals first, so the caller's name and detail stay untouched when the slot
    // has no name.
    if (!inkInfo.GetOrderCartridgeText(m_inkCode[slot], slot, tableName, tableDetail) || tableName.IsEmpty())
        return 0;
    name = tableName;
    detail = tableDetail;

    // Slot 0 reads "011" and "111", slot 7 reads "018" and "118". A custom name takes its detail
    // from the registry even when that is empty, so a table detail never stands beside a custom
    // name.
    if (std::unique_ptr<CRegistryKey> key = OpenInkOrderKey(m_driverName)) {
        wchar_t nameValue[8] = {};
        wchar_t detailValue[8] = {};
        _snwprintf(nameValue, 7, L"%03d", 11 + slot);
        _snwprintf(detailValue, 7, L"%03d", 111 + slot);
        CWideString customName = key->GetString(nameValue, L"");
        if (!customName.IsEmpty()) {
            name = customName;
            detail = key->GetString(detailValue, L"");
        }
    }
    trace.Printf(L"csBuff1 = %s, csBuff2 = %s\n", name.GetText(), detail.GetText());
    return 1;
}

const CWideString& CInkOrderInfo::ProfilePath()
{
    // The flag, not the path, records that the lookup was made. A model without a profile has an
    // empty path and would otherwise be looked up again for each slot.
    if (!m_profileLooked) {
        wchar_t profile[MAX_PATH] = {};
        if (!GetProfilePath(profile, MAX_PATH, m_driverName, m_modelId, m_printerName))
            profile[0] = L'\0';
        // Ends the text inside the buffer even if the lookup filled it completely.
        profile[MAX_PATH - 1] = L'\0';
        m_profilePath = profile;
        m_profileLooked = true;
    }
    return m_profilePath;
}

bool CInkOrderInfo::ProfileNamesTheInks(CPrnInkInfoEx& inkInfo) const
{
    // A model of fewer inks than slots reports its inks first and 0 in the
    // slots it does not have.
    int inks = 0;
    while (inks < kSlots && m_inkCode[inks] != 0)
        ++inks;
    if (inks == 0)
        return false;
    // Codes 3, 4, 0, 0 and so on pass as two inks, while 3, 0, 4 fails here because an ink follows
    // a gap.
    for (int slot = inks; slot < kSlots; ++slot)
        if (m_inkCode[slot] != 0)
            return false;
    for (int slot = 0; slot < inks; ++slot) {
        CWideString name;
        // One ink the profile cannot name rejects the set, since the caller keeps or replaces the
        // codes as a whole.
        if (!inkInfo.GetProfileCartridgeName(m_inkCode[slot], nullptr, slot, name))
            return false;
    }
    return true;
}

int CInkOrderInfo::FindSlot(int kind, int n) const
{
    if (n < 0)
        return -1;
    if (kind == 0)
        return n < kSlots ? n : -1;
    if (kind != 1 && kind != 2)
        return -1;
    int seen = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        int code = m_ink[slot].notifyCode;
        bool first = code == 1 || code == 8 || code == 12;
        // The group test comes first so that seen counts only slots of the wanted group. With
        // notify codes 1, 2, 8 in the first slots, kind 1 with n = 1 gives slot 2 and kind 2 with
        // n = 0 gives slot 1. A slot whose code is 0 belongs to kind 2.
        if (first == (kind == 1) && seen++ == n)
            return slot;
    }
    return -1;
}

int CInkOrderInfo::GetInkText(int kind, int n, int line, CWideString& out) const
{
    out.Clear();
    int slot = FindSlot(kind, n);
    if (slot < 0 || (line != 1 && line != 2))
        return 0;
    out = line == 1 ? m_ink[slot].name : m_ink[slot].detail;
    return 1;
}

int CInkOrderInfo::GetInkLevel(int kind, int n) const
{
    CTraceLog trace(L"CInkOrderInfo::GetInkLevel");
    int slot = FindSlot(kind, n);
    trace.Printf(L"iInkQnt = %d\n", slot < 0 ? -1 : m_level[slot]);
    // The result can also be 253, 254 or 255, so a caller has to sort those out before using it as
    // a percentage.
    return slot < 0 ? -1 : m_level[slot];
}

int CInkOrderInfo::GetNotifyCode(int slot) const
{
    return slot >= 0 && slot < kSlots ? m_ink[slot].notifyCode : -1;
}

DWORD CInkOrderInfo::GetBorderOfType(int orderType) const
{
    switch (orderType) {
    case kOrderAuto20:
        return m_thresholds[0];
    case kOrderAuto10:
        return m_thresholds[1];
    case kOrderAuto05:
        return m_thresholds[2];
    case kOrderAuto00:
        return m_thresholds[3];
    default:
        // For an order from the menu, a border of 100 lets the message list each named ink that is
        // less than full.
        return 100;
    }
}

void CInkOrderInfo::SetInkCodes(const WORD* codes, int sizeBytes)
{
    if (!codes || sizeBytes <= 0)
        return;
    // The size is in bytes: 16 fill all eight slots, 6 fill three and leave the others as they
    // were, and an odd last byte is ignored.
    int count = sizeBytes / static_cast<int>(sizeof(WORD));
    if (count > kSlots)
        count = kSlots;
    for (int i = 0; i < count; ++i)
        m_inkCode[i] = codes[i];
}

int CInkOrderInfo::GetMainMessage(HINSTANCE module, const int* secondLine, CWideString& out)
{
    CTraceLog trace(L"CInkOrderInfo::GetMainMessage\n");
    trace.Printf(L"iOrderType : %d\n", m_orderType);
    const DWORD border = GetBorderOfType(m_orderType);
    trace.Printf(L"dwCurBorder : %d\n", static_cast<int>(border));

    // The leading line break puts the first name on a line of its own when the list is set into a
    // sentence.
    CWideString list = L"\r\n";
    for (int slot = 0; slot < kSlots; ++slot) {
        DWORD level = static_cast<DWORD>(m_level[slot]);
        // With a border of 20, level 15 is listed and level 20 is not. Level 0 needs its own test
        // because no level is below a border of 0. The values 253 to 255 lie above a border of up
        // to 100, so such cartridges are not listed.
        if (level >= border && level != 0)
            continue;
        // A slot without a name holds no ink (a model of fewer inks than
        // slots): it has no level either, and adds no line.
        if (m_ink[slot].name.IsEmpty())
            continue;
        list += m_ink[slot].name;
        if (secondLine && secondLine[slot] == 1 && !m_ink[slot].detail.IsEmpty()) {
            list += L" ";
            list += m_ink[slot].detail;
        }
        list += L"\r\n";
    }
    trace.Printf(L"Cartridge Code:%s\n", list.GetText());
    const CWideString printer = m_printerName;
    trace.Printf(L"Printer Name:%s\n", printer.GetText());

    out.Clear();
    wchar_t kindText[9] = {};
    int formatKind = 0;
    // String 31101 selects which arguments the formats take and in which order. A missing or
    // non-numeric string leaves 0, which the next test refuses.
    if (module && LoadStringW(module, 31101, kindText, 9) > 0)
        formatKind = _wtoi(kindText);
    if (formatKind != 1 && formatKind != 3)
        return 0;

    CWideString custom;
    switch (m_orderType) {
    case kOrderMenu: custom = m_msgMenu; break;
    case kOrderAuto20: custom = m_msg20; break;
    case kOrderAuto10: custom = m_msg10; break;
    case kOrderAuto05: custom = m_msg05; break;
    case kOrderAuto00: custom = m_msg00; break;
    default: break;
    }
    CWideString buy = m_btnWhereToBuy;
    CWideString remind;
    // Only the first three thresholds have a remind text; for the menu and the last threshold it
    // stays empty.
    if (m_orderType >= kOrderAuto20 && m_orderType <= kOrderAuto05)
        remind = m_btnRemindMeLater;
    if (m_shutOffMode != kShutOffOff && m_shutOffMode != kShutOffOn)
        return 1;
    // This range check keeps the string number computed below within the five order types.
    if (m_orderType < kOrderMenu || m_orderType > kOrderAuto00)
        return 0;

    const UINT firstDefault = m_shutOffMode == kShutOffOn ? 31250 : 31065;
    // The default strings follow the order types in sequence: order type 5 loads 31252 with
    // shut-off on and 31067 with it off.
    CWideString format = custom.IsEmpty() ? LoadText(firstDefault + (m_orderType - kOrderMenu), module) : custom;
    if (buy.IsEmpty())
        buy = LoadText(31081, module);
    if (remind.IsEmpty() && m_orderType >= kOrderAuto20 && m_orderType <= kOrderAuto05)
        remind = LoadText(31082, module);
    if (m_orderType == kOrderMenu)
        trace.Printf(L"MainTemp = %s, ButtonName = %s\n", format.GetText(), buy.GetText());

    // Plain pointers and ints are needed because string objects cannot pass through a variadic
    // call. The strings must not change from here on, or the pointers could go stale.
    const wchar_t* L = list;
    const wchar_t* P = printer;
    const wchar_t* B1 = buy;
    const wchar_t* B2 = remind;
    const int T0 = static_cast<int>(m_thresholds[0]);
    const int T1 = static_cast<int>(m_thresholds[1]);
    const int T2 = static_cast<int>(m_thresholds[2]);
    const bool f1 = formatKind == 1;
    bool done = false;
    // This family prints no thresholds. Except for the menu, kind 1 puts the buy text before the
    // list and kind 3 puts the list first.
    if (m_shutOffMode == kShutOffOn) {
        switch (m_orderType) {
        case kOrderMenu: done = FormatChecked(out, format, "ss", B1, L); break;
        case kOrderAuto00:
            done = f1 ? FormatChecked(out, format, "ss", B1, L) : FormatChecked(out, format, "ss", L, B1);
            break;
        default:
            done = f1 ? FormatChecked(out, format, "sss", B1, L, B2) : FormatChecked(out, format, "sss", L, B1, B2);
            break;
        }
    } else {
        switch (m_orderType) {
        case kOrderMenu: done = f1 ? FormatChecked(out, format, "ss", B1, P) : FormatChecked(out, format, "s", B1); break;
        // The two numbers are the border just reached and the next one down, 20 and 10 with the
        // default thresholds.
        case kOrderAuto20:
            done = f1 ? FormatChecked(out, format, "sdsssd", L, T0, B1, P, B2, T1)
                      : FormatChecked(out, format, "sdssd", L, T0, B1, B2, T1);
            break;
        case kOrderAuto10:
            done = f1 ? FormatChecked(out, format, "sdsssd", L, T1, B1, P, B2, T2)
                      : FormatChecked(out, format, "sdssd", L, T1, B1, B2, T2);
            break;
        case kOrderAuto05:
            done = f1 ? FormatChecked(out, format, "sdss", L, T2, B1, P)
                      : FormatChecked(out, format, "sdss", L, T2, B1, B2);
            break;
        default:
            done = f1 ? FormatChecked(out, format, "sss", L, B1, P) : FormatChecked(out, format, "ss", L, B1);
            break;
        }
    }
    // A custom format that fails the check is not replaced by the default string; the caller gets
    // 0 and an empty text.
    if (!done) {
        trace.Printf(L"unusable message format\n");
        out.Clear();
        return 0;
    }
    return 1;
}
