/*
 * Tracks how far a printer's ink has fallen and starts an order program when asked. The
 * constructor takes the program and tank type from the set-up data; without a tank type m_ready
 * stays 0, and the level, last-amount and disable methods touch no registry state. Thresholds from
 * the driver's key turn a level into a band, which SetInkOrderLevel stores and GetInkOrderLevel
 * reads back. That state lives under the printer's registry key rather than in the object, so it
 * outlasts each short-lived instance. CallInkOrder passes the ink amounts to the program in a
 * temporary file.
 */
#include "InkOrder.h"

#include "DatReader.h"
#include "DatRegistry.h"
#include "DriverEnvironment.h"
#include "InkTables.h"
#include "MonitorState.h"
#include "OrderKeyHelpers.h"
#include "RegistryKey.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TraceLog.h"

#include <cwchar>
#include <memory>

namespace {

// The longest text that still leaves room for the terminating null in a MAX_PATH buffer, 259
// characters.
const int kMaxPath = MAX_PATH - 1;
const int kLevelValues = 8;
const int kMaxListedInks = 8;
// Highest first; GetBand and GetBorderLevel rely on this order.
const DWORD kDefaultThresholds[4] = {20, 10, 5, 0};
// Serves both as the "value absent" default of registry reads and as the "no level" result. Being
// the largest DWORD, it can never win the search for the lowest level.
const DWORD kNoLevel = 0xFFFFFFFF;

CWideString LevelValueName(int n)
{
    CWideString name;
    name.Printf(L"InkOrderLevel_%d", n);
    return name;
}

CWideString LastValueName(int n)
{
    CWideString name;
    name.Printf(L"InkOrderLast_%d", n);
    return name;
}

// The text after the last "\" (all of it when there is none); empty when
// it is longer than a path may be.
CWideString LastPart(const wchar_t* path)
{
    if (!path)
        return CWideString();
    // A path ending in a backslash gives an empty part, which MakePopupMutexName treats as having
    // no name.
    const wchar_t* slash = wcsrchr(path, L'\\');
    const wchar_t* part = slash ? slash + 1 : path;
    if (wcslen(part) > static_cast<size_t>(kMaxPath))
        return CWideString();
    return CWideString(part);
}

// Leading decimal digits (after blanks) of a field; 0 when there are none.
// Values beyond 32 bits stop at the largest one.
DWORD ParseThreshold(const CWideString& field)
{
    const wchar_t* p = field.GetText();
    while (*p == L' ' || *p == L'\t')
        ++p;
    unsigned long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - L'0');
        // Clamping inside the loop keeps the running value small enough that the next
        // multiplication by ten cannot overflow 64 bits. Text after the digits is ignored, so "
        // 15%" gives 15, while "-5" gives 0.
        if (value > 0xFFFFFFFFull)
            value = 0xFFFFFFFFull;
    }
    return static_cast<DWORD>(value);
}

// Returns null for an empty path or a key that does not open, so callers need a single test. The
// caller owns the key, which closes when the pointer goes out of scope.
std::unique_ptr<CRegistryKey> OpenPrinterKey(const wchar_t* printerKey, bool write)
{
    if (!printerKey || !printerKey[0])
        return nullptr;
    std::unique_ptr<CRegistryKey> key(
        new CRegistryKey(HKEY_CURRENT_USER, printerKey, 0, write ? KEY_READ | KEY_WRITE : KEY_READ));
    if (!key->IsOpen())
        return nullptr;
    return key;
}

} // namespace

CInkOrder::CInkOrder() : m_ready(0)
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    CWideString driverKey = kDriverKeyBase;
    driverKey += info.GetDriverName();
    CWideString inkOrderKey = driverKey;
    inkOrderKey += L"\\InkOrder";
    // Both values from one read of the set-up data: the status window makes
    // an object at every poll, and each read finds the printer's driver
    // through the spooler.
    CDatRegistry data;
    if (CDatReader().LoadPrinterData(info.GetPrinterName(), data)) {
        std::wstring text;
        if (data.FindString(driverKey, L"DepExe", text))
            m_orderProgram = text.c_str();
        if (inkOrderKey.GetLength() <= kMaxPath && data.FindString(inkOrderKey, L"InkTankType", text))
            m_inkTankType = text.c_str();
    }
    // An InkTankType that is missing or empty turns the object off; a missing DepExe does not, and
    // CallInkOrder handles that case itself.
    m_ready = m_inkTankType.IsEmpty() ? 0 : 1;

    // The defaults must be in place before ReadBorderLine, which leaves the array alone when the
    // driver has no key or no BorderLine text.
    for (int i = 0; i < 4; ++i)
        m_thresholds[i] = kDefaultThresholds[i];
    ReadBorderLine(info.GetDriverName());
}

CInkOrder::~CInkOrder() = default;

void CInkOrder::ReadBorderLine(const wchar_t* driverName)
{
    std::unique_ptr<CRegistryKey> key = OpenInkOrderKey(driverName);
    if (!key)
        return;
    ParseBorderLine(key->GetString(L"BorderLine", L""), m_thresholds);
}

// Reads up to four comma-separated numbers. When the commas run out the remaining text is not
// consumed, so its number fills the rest: "30,15" gives 30, 15, 15, 15. An empty field counts as
// 0, so "30,,5,0" gives 30, 0, 5, 0.
void CInkOrder::ParseBorderLine(const CWideString& text, DWORD thresholds[4])
{
    CWideString rest = text;
    if (rest.IsEmpty())
        return;
    for (int i = 0; i < 4; ++i) {
        int comma = rest.FindChar(L',');
        if (comma < 0) {
            thresholds[i] = ParseThreshold(rest);
        } else {
            thresholds[i] = ParseThreshold(rest.HeadPart(comma));
            rest = rest.SubStringFrom(comma + 1);
        }
    }
}

int CInkOrder::IsEnablePopup()
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    if (info.GetCurrentUserKey().IsEmpty())
        return 0;
    CRegistryKey printer(HKEY_CURRENT_USER, info.GetCurrentUserKey(), 0, KEY_READ);
    if (!printer.IsOpen())
        return 0;
    // The sentinel default separates an absent value from a stored 0: a printer's own 0 switches
    // the pop-up off without asking the driver's key, which is consulted only when the printer has
    // no setting. Just the value 1 enables.
    DWORD value = printer.GetDword(L"IoEnablePopup", kNoLevel);
    if (value == kNoLevel) {
        std::unique_ptr<CRegistryKey> driver = OpenInkOrderKey(info.GetDriverName());
        value = driver ? driver->GetDword(L"EnablePopup", 0) : 0;
        if (value == kNoLevel)
            value = 0;
    }
    return value == 1 ? 1 : 0;
}

int CInkOrder::IsInkOrderSupported(const wchar_t* driverName)
{
    // The existence of the driver's key is the whole test; none of its values is read.
    return OpenInkOrderKey(driverName) ? 1 : 0;
}

CWideString CInkOrder::GetCustomBtnWhereToBuy(const wchar_t* driverName)
{
    std::unique_ptr<CRegistryKey> key = OpenInkOrderKey(driverName);
    return key ? key->GetString(L"Custom_BtnWhereToBuy", L"") : CWideString();
}

// Gives the lowest of the eight stored values, ignoring absent ones: 20, 10 and six missing values
// give 10. With none stored, or no key, the result is 0xFFFFFFFF.
DWORD CInkOrder::GetInkOrderLevel(const wchar_t* printerKey)
{
    if (!m_ready)
        return kNoLevel;
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, false);
    if (!key)
        return kNoLevel;
    DWORD lowest = kNoLevel;
    for (int n = 1; n <= kLevelValues; ++n) {
        DWORD value = key->GetDword(LevelValueName(n), kNoLevel);
        if (value < lowest)
            lowest = value;
    }
    return lowest;
}

// Gives the next threshold still to be reached. With 20, 10, 5, 0, level 25 gives 20, level 12
// gives 10, level 7 gives 5 and level 3 gives 0. The comparisons are strict, so exactly 20 still
// gives 20. Later tests override earlier ones, which is why the order of the thresholds matters.
DWORD CInkOrder::GetBand(DWORD level) const
{
    DWORD band = m_thresholds[0];
    if (m_thresholds[0] > level)
        band = m_thresholds[1];
    if (m_thresholds[1] > level)
        band = m_thresholds[2];
    if (m_thresholds[2] > level)
        band = m_thresholds[3];
    return band;
}

// The counterpart of GetBand: gives the lowest threshold the level has already fallen below. With
// the defaults, 12 gives 20, 7 gives 10 and 3 gives 5.
DWORD CInkOrder::GetBorderLevel(DWORD level) const
{
    DWORD result = 0;
    if (m_thresholds[0] > level)
        result = m_thresholds[0];
    if (m_thresholds[1] > level)
        result = m_thresholds[1];
    if (m_thresholds[2] > level)
        result = m_thresholds[2];
    // Tests for equality because no unsigned level is below a threshold of 0. With the defaults,
    // both level 0 and levels from 20 up return 0, so the result alone does not tell them apart.
    if (m_thresholds[3] == level)
        result = m_thresholds[3];
    return result;
}

int CInkOrder::SetInkOrderLevel(const wchar_t* printerKey, DWORD level)
{
    if (!m_ready)
        return 0;
    // Reads the thresholds again so that a BorderLine changed since construction counts for the
    // band computed below.
    ReadBorderLine(GetMonitorState().GetBaseInfo().GetDriverName());
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, true);
    if (!key)
        return 0;
    const DWORD band = GetBand(level);
    // All eight values get the same band, so a later GetInkOrderLevel returns exactly it: level 7
    // with the defaults stores 5 everywhere.
    for (int n = 1; n <= kLevelValues; ++n)
        key->SetDword(LevelValueName(n), band);
    return 1;
}

int CInkOrder::InitInkOrderLevel(const wchar_t* printerKey)
{
    if (!m_ready)
        return 0;
    ReadBorderLine(GetMonitorState().GetBaseInfo().GetDriverName());
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, true);
    if (!key)
        return 0;
    for (int n = 1; n <= kLevelValues; ++n) {
        CWideString name = LevelValueName(n);
        // Only values reported with size 0 are filled in, so calling this again does not undo the
        // bands SetInkOrderLevel has stored. The start value is the top threshold.
        if (key->GetValueSize(name) == 0)
            key->SetDword(name, m_thresholds[0]);
    }
    return 1;
}

DWORD CInkOrder::GetInkOrderLast(const wchar_t* printerKey, const wchar_t* valueName)
{
    if (!m_ready || !valueName)
        return 0;
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, false);
    // An open key without the value reads as 100, while a key that cannot be opened reads as 0.
    return key ? key->GetDword(valueName, 100) : 0;
}

void CInkOrder::SetInkOrderLast(const wchar_t* printerKey, const wchar_t* valueName, DWORD level)
{
    if (!m_ready || !valueName)
        return;
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, true);
    if (key)
        key->SetDword(valueName, level);
}

// Reads all amounts through one open key and notes which were really stored, so that
// StoreInkOrderLast can tell a stored 100 from the default 100.
CInkOrder::InkLevels CInkOrder::ReadInkOrderLast(const wchar_t* printerKey, int count)
{
    InkLevels levels = {};
    // Limits the count to 0 through 8 before it is used as an array bound; a count of 12 becomes
    // 8.
    levels.count = count < 0 ? 0 : (count > kMaxListedInks ? kMaxListedInks : count);
    if (!m_ready)
        return levels; // as GetInkOrderLast: 0, and nothing is stored
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, false);
    for (int i = 0; i < levels.count; ++i) {
        const DWORD value = key ? key->GetDword(LastValueName(i + 1), kNoLevel) : kNoLevel;
        levels.stored[i] = value != kNoLevel;
        levels.level[i] = levels.stored[i] ? value : (key ? 100 : 0);
    }
    return levels;
}

// Takes the snapshot from ReadInkOrderLast and writes only the differences. The levels array must
// hold at least before.count entries.
void CInkOrder::StoreInkOrderLast(const wchar_t* printerKey, const InkLevels& before, const uint8_t* levels)
{
    if (!m_ready || !levels)
        return;
    std::unique_ptr<CRegistryKey> key;
    for (int i = 0; i < before.count; ++i) {
        // An amount equal to the default still has to be written if it was not stored, or the
        // value would never be created.
        if (before.stored[i] && before.level[i] == levels[i])
            continue;
        // The key is opened for writing at the first difference and then reused, so an unchanged
        // poll asks for no write access.
        if (!key && !(key = OpenPrinterKey(printerKey, true)))
            return;
        key->SetDword(LastValueName(i + 1), levels[i]);
    }
}

DWORD CInkOrder::GetDisableState(const wchar_t* printerKey)
{
    if (!m_ready)
        return 0;
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, false);
    return key ? key->GetDword(L"InkOrderDisable", 0) : 0;
}

void CInkOrder::SetDisableState(const wchar_t* printerKey, DWORD value)
{
    CTraceLog trace(L"CInkOrder::SetDisableState");
    trace.Printf(L"dwValue : %d\n", static_cast<int>(value));
    if (!m_ready)
        return;
    std::unique_ptr<CRegistryKey> key = OpenPrinterKey(printerKey, true);
    if (key)
        key->SetDword(L"InkOrderDisable", value);
}

// Uses only the last parts because a backslash has a special meaning in a mutex name.
// "Printers\Ink A" with "C:\Ord\order.exe" gives "/P Ink A/M order.exe"; the spelling, with no
// space before "/M", must equal the name the mutex was created under.
CWideString CInkOrder::MakePopupMutexName(const wchar_t* printerKey) const
{
    if (m_orderProgram.IsEmpty())
        return CWideString();
    CWideString entry = LastPart(printerKey);
    CWideString program = LastPart(m_orderProgram);
    if (entry.IsEmpty() || program.IsEmpty())
        return CWideString();
    CWideString name = L"/P ";
    name += entry;
    name += L"/M ";
    name += program;
    return name;
}

int CInkOrder::CheckPopupState(const wchar_t* printerKey)
{
    CTraceLog trace(L"CInkOrder::CheckPopupState");
    trace.Printf(L"Registry Key Name : %s\n", printerKey ? printerKey : L"");
    CWideString name = MakePopupMutexName(printerKey);
    if (name.IsEmpty())
        return 0;
    trace.Printf(L"Mutex Name : %s\n", name.GetText());
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    // A mutex that exists but denies this access also ends here and counts as no pop-up.
    if (!mutex)
        return 0;
    CloseHandle(mutex);
    return 1;
}

CWideString CInkOrder::MakeParameterText(const StatusBuff& record, DWORD orderLevel) const
{
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    // The marks are fixed texts tied to threshold positions, not values: if the first threshold is
    // 30, an order level of 30 still gives "AUTO20". When thresholds are equal the later mark
    // wins, and a level matching none leaves the mark empty.
    const wchar_t* mark = L"";
    if (orderLevel == m_thresholds[0])
        mark = L"AUTO20";
    if (orderLevel == m_thresholds[1])
        mark = L"AUTO10";
    if (orderLevel == m_thresholds[2])
        mark = L"AUTO05";
    if (orderLevel == m_thresholds[3])
        mark = L"AUTO00";

    int inks = record.inkCount < kMaxListedInks ? record.inkCount : kMaxListedInks;
    CWideString levels, colours, codes;
    for (int i = 0; i < inks; ++i) {
        wchar_t item[16];
        // Amounts are joined as two-digit hex without separators, so 100 and 5 become "6405";
        // colours and codes below are decimal.
        _snwprintf(item, 15, L"%02X", static_cast<unsigned>(record.inkRemain[i]));
        // _snwprintf adds no terminator when the output fills the limit, so the last element is
        // set by hand.
        item[15] = L'\0';
        levels += item;
        _snwprintf(item, 15, L"%02d", GetInkColorNo(record.inkCode[i]));
        colours += item;
        _snwprintf(item, 15, L"%02d", static_cast<int>(record.inkCode[i]));
        codes += item;
    }

    CWideString text = L" /A\n";
    // Each head brings its own spacing; the lambda adds only the quotes and the line break.
    auto line = [&text](const wchar_t* head, const wchar_t* value) {
        text += head;
        text += L"\"";
        text += value;
        text += L"\"\n";
    };
    line(L" /T ", mark);
    line(L" /P ", info.GetPrinterName());
    line(L" /D ", info.GetDriverName());
    line(L" /M ", info.GetModelID());
    line(L" /O ", info.GetPortName());
    line(L"/L ", levels);
    line(L"/N ", colours);
    line(L"/IC ", codes);
    return text;
}

int CInkOrder::CallInkOrder(StatusBuff record, DWORD orderLevel)
{
    CTraceLog trace(L"CInkOrder::CallInkOrder");
    if (!m_ready)
        return 0;
    // Having no order program configured counts as success, unlike a failed write or start, which
    // returns 0.
    if (m_orderProgram.IsEmpty())
        return 1;

    CWideString text = MakeParameterText(record, orderLevel);
    CTempFile file;
    DWORD bytes = static_cast<DWORD>(text.GetLength()) * 2 + 2;
    if (!file.Write(text.GetText(), bytes))
        return 0;
    // Closed before the start, since the program is given only the file's name and has to open it
    // itself.
    file.Close();

    CWideString arguments = L"/FU \"";
    arguments += file.GetName();
    arguments += L"\"";
    CWideString commandLine;
    // This joined text serves the trace only; ExecCommandLine gets the program and its arguments
    // separately.
    commandLine.Printf(L"%s %s", m_orderProgram.GetText(), arguments.GetText());
    trace.Printf(L"CmdLine = %s\n", commandLine.GetText());
    if (ExecCommandLine(m_orderProgram, arguments))
        return 1;
    // Deleted here only when the start failed; after a successful one the program still needs the
    // file.
    file.Delete();
    return 0;
}

int CInkOrder::OpenBuyNowPage(const StatusBuff* record)
{
    if (!m_ready)
        return 0;
    OpenBuyNowURL(nullptr, L"");
    // Reports only that the object was ready and the call was made, not whether a page opened.
    return 1;
}
