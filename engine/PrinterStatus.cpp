/*
 * Answers questions about one decoded printer status from copies of the record and its rows taken
 * at construction, so later changes to the caller's data do not reach it. Queries that read the
 * record directly for the caller fail with 0 or -1 when no record was given. The two text queries
 * work differently: they load strings from the resource module at call time, and the sub-message
 * text also fills in cartridge names or a paper amount taken from the record.
 */
#include "PrinterStatus.h"

#include "FormatCheck.h"
#include "MonitorState.h"
#include "PrnInkInfoEx.h"
#include "TraceLog.h"

#include <cstring>

namespace {

constexpr int kInkPositions = 8;

// The ink-list sub-messages: which inks a text lists, on the low 32 bits of
// the Error mask E and the Warning mask W.
bool InkListed(int subMessageId, int ink, uint32_t e, uint32_t w, bool* isInkList)
{
    auto bit = [](uint32_t mask, int n) { return (mask >> n) & 1u; };
    // Each ink owns four neighbouring bits: ink 0 has bits 0 to 3 and ink 7 has bits 28 to 31, so
    // eight inks fill the 32-bit masks exactly. A larger ink number would shift past the mask.
    const int b = 4 * ink;
    *isInkList = true;
    switch (subMessageId) {
    case 3024: case 3029: case 3032: case 3047:
        return bit(e, b) || bit(e, b + 1) || bit(e, b + 2);
    case 3026:
        return bit(e, b + 1) || bit(e, b + 2) || bit(e, b + 3);
    case 3051:
        // An ink with its fourth error bit set is left out of the warning lists. For ink 2,
        // warning bit 8 lists it only while error bit 11 is clear.
        return bit(w, b) && !bit(e, b + 3);
    case 3052:
        return bit(w, b + 1) && !bit(e, b + 3);
    case 3103:
        return bit(e, b + 3);
    // The flag, not the return value, tells an id without an ink list from an ink that is just not
    // listed.
    default:
        *isInkList = false;
        return false;
    }
}

HINSTANCE TextModule()
{
    // The model's own module goes first; the general string module stands in while none is set.
    HINSTANCE module = GetMonitorState().GetResourceModule();
    return module ? module : GetStringResourceModule();
}

bool HasWarning(const StatusBuff& record, int code)
{
    // A count above 30 is cut down, so the scan reads no further than the first 30 codes.
    const int count = record.warningCount < 30 ? record.warningCount : 30;
    for (int i = 0; i < count; ++i) {
        if (record.warningCode[i] == code)
            return true;
    }
    return false;
}

} // namespace

// The trouble action is not in this list because its own member defaults already set it to "none".
CPrinterStatus::CPrinterStatus() : m_valid(0), m_record(), m_statusInfo(), m_troubleInfo(), m_printServerPath(0) {}

// Delegating to the default constructor zeroes the object first, so a null info or a null pointer
// inside it leaves that part empty instead of undefined.
CPrinterStatus::CPrinterStatus(const StatusClassInfo* info) : CPrinterStatus()
{
    if (!info)
        return;
    CTraceLog trace(L"CPrinterStatus::CPrinterStatus");
    trace.Printf(L"pStatusClassInfo->pStatusBuff = %#x\n",
                 static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(info->pStatusBuff)));
    // Validity depends on the record alone. The rows, action and path below are still copied when
    // there is no record, so message text can exist for an invalid status.
    m_valid = info->pStatusBuff ? 1 : 0;
    if (info->pStatusBuff)
        m_record = *info->pStatusBuff;
    if (info->pStatusInfo)
        m_statusInfo = *info->pStatusInfo;
    if (info->pTroubleInfo)
        m_troubleInfo = *info->pTroubleInfo;
    m_troubleDialog = info->troubleDialog;
    m_printServerPath = info->printServerPath;
}

CPrinterStatus::~CPrinterStatus() = default;

// Returns a second copy by value, not a reference, so changing the result does not change this
// object.
CPrinterStatus CPrinterStatus::Assign(const CPrinterStatus& other)
{
    *this = other;
    return *this;
}

int CPrinterStatus::GetStatusBuff(StatusBuff* out) const
{
    if (!m_valid || !out)
        return 0;
    *out = m_record;
    return 1;
}

int CPrinterStatus::GetPrintingState() const
{
    if (!m_valid)
        return 0;
    return m_record.printerStatus == 3 ? 2 : 1;
}

int CPrinterStatus::GetTroubleRow(TroubleInfoEntry* out) const
{
    if (!out)
        return 0;
    *out = m_troubleInfo;
    return 1;
}

int CPrinterStatus::GetTroubleDialogInfo(TroubleDialogInfo* out) const
{
    if (out)
        *out = m_troubleDialog;
    return m_troubleDialog.dwType;
}

int CPrinterStatus::GetMessageText(CWideString& out) const
{
    out = L"";
    HINSTANCE module = TextModule();
    if (!module || !out.LoadFromResource(static_cast<UINT>(m_statusInfo.messageId), module)) {
        // Keeps the promise that out is empty on failure, whatever the load left in it.
        out = L"";
        return 0;
    }
    return 1;
}

// The id picks one of three paths: an ink list for the ids known to InkListed, a paper amount for
// 3088 to 3093, or the plain text. The result is the text's length, so an empty text counts as
// failure.
int CPrinterStatus::MakeSubMessage(CWideString& out) const
{
    CTraceLog trace(L"CPrinterStatus::MakeSubMessage");
    out = L"";
    const int id = m_statusInfo.subMessageId;
    HINSTANCE module = TextModule();
    CWideString text;
    if (!module || !text.LoadFromResource(static_cast<UINT>(id), module) || text.IsEmpty())
        return 0;

    bool isInkList = false;
    // Called with empty masks just to learn whether the id takes an ink list; the return value is
    // of no use here.
    InkListed(id, 0, 0, 0, &isInkList);
    if (isInkList) {
        // The loaded text becomes the format string, so its conversions must fit the single string
        // argument before Printf reads it.
        if (!CFormatCheck::Matches(text, "s"))
            return 0;
        // The cast keeps the low 32 bits, where the four-bit groups of the inks lie.
        const uint32_t e = static_cast<uint32_t>(m_record.errorMask);
        const uint32_t w = static_cast<uint32_t>(m_record.warningMask);
        CMonitorState& state = GetMonitorState();
        // The model profile is the cartridge information file: it names the
        // inks of a model that the family's cartridge rows do not know.
        CPrnInkInfoEx names(state.GetBaseInfo().GetPrinterName(), state.GetBaseInfo().GetProfileName(),
                            state.GetResourceModule());
        CWideString list;
        for (int ink = 0; ink < kInkPositions; ++ink) {
            bool listRule = false;
            if (!InkListed(id, ink, e, w, &listRule))
                continue;
            CWideString name;
            // A listed ink without a name is skipped rather than shown as a blank line.
            // GetCartridgeText can succeed with an empty text, hence the second test.
            if (names.GetCartridgeText(m_record, ink, name) && !name.IsEmpty())
                list += name + L"\r\n";
        }
        trace.Printf(L"csSubMsg = %s\n", list.GetText());
        out.Printf(text, list.GetText());
        return out.GetLength();
    }

    if (id >= 3088 && id <= 3093) {
        // The amount is stored high byte first: bytes 0x04 and 0xD2 give 1234. Ids 3088 and 3091
        // show it as 12.34, the other four as 1234.
        const int amount = (m_record.paperRemainAmount[0] << 8) | m_record.paperRemainAmount[1];
        if (id == 3088 || id == 3091) {
            // The check differs per branch because the argument is a double here and an int below;
            // a mismatched conversion would read the wrong type.
            if (!CFormatCheck::Matches(text, "f"))
                return 0;
            out.Printf(text, amount / 100.0);
        } else {
            if (!CFormatCheck::Matches(text, "d"))
                return 0;
            out.Printf(text, amount);
        }
        return out.GetLength();
    }

    // This text is copied, not formatted, so a percent sign in it stays as it is.
    out = text;
    return out.GetLength();
}

int CPrinterStatus::GetPaperRemainNo() const
{
    CTraceLog trace(L"CPrinterStatus::GetPaperRemainNo()");
    if (!m_valid || m_record.paperRemainPresent != 1)
        return -1;
    switch (m_record.paperRemainUnit) {
    case 0: return 82;
    case 1: return 83;
    case 2: return 84;
    default: return -1;
    }
}

// Kind 0 gives the stored box values and kind 1 an alarm level: 2 for an error, 1 for a warning, 0
// for neither. The size must equal the build's number of boxes, one or two, or nothing is written.
int CPrinterStatus::GetMaintenanceTankInfo(int kind, BYTE* out, int size) const
{
    if (!m_valid || !out)
        return 0;
#if JOV_ALT_FAMILY
    if (size != 1)
        return 0;
    if (kind == 0) {
        out[0] = m_record.maintenanceBoxCount == 0 ? 0xFF : m_record.maintenanceBox[0];
        return 1;
    }
    if (kind == 1) {
        out[0] = 0;
        if (m_record.errorCode == 0x2E)
            out[0] = 2;
        else if (HasWarning(m_record, 0x22))
            out[0] = 1;
        return 1;
    }
    return 0;
#else
    if (size != 2)
        return 0;
    if (kind == 0) {
        if (m_record.maintenanceBoxCount == 0) {
            out[0] = out[1] = 0xFF;
        } else {
            const int n = m_record.maintenanceBoxCount < 2 ? m_record.maintenanceBoxCount : 2;
            for (int i = 0; i < n; ++i)
                out[i] = m_record.maintenanceBox[i];
        }
        return 1;
    }
    if (kind == 1) {
        out[0] = out[1] = 0;
        // An error settles both bytes and the warnings are not looked at: error 0x10 together with
        // warning 0x22 gives 2 and 0, not 2 and 1.
        if (m_record.errorCode == 0x10) {
            out[0] = 2;
        } else if (m_record.errorCode == 0x2E) {
            out[1] = 2;
        } else {
            if (HasWarning(m_record, 0x20))
                out[0] = 1;
            if (HasWarning(m_record, 0x22))
                out[1] = 1;
        }
        return 1;
    }
    return 0;
#endif
}

int CPrinterStatus::GetChipBytes(BYTE* out, int length) const
{
    if (!m_valid || !out || length < 0)
        return 0;
    int n = static_cast<int>(m_record.chipDataLength);
    // A stored length that is zero, negative or larger than the array is replaced by the full
    // array size, which keeps the copy inside the record.
    if (n <= 0 || n > static_cast<int>(sizeof(m_record.chipData)))
        n = sizeof(m_record.chipData);
    // Copies the smaller of the two lengths. The caller is not told how many bytes were written.
    std::memcpy(out, m_record.chipData, length < n ? length : n);
    return 1;
}

int CPrinterStatus::GetInkArray(int kind, BYTE* out, int size) const
{
    if (size != kInkPositions || !m_valid || !out)
        return 0;
    for (int i = 0; i < kInkPositions; ++i) {
        const BYTE remain = m_record.inkRemain[i];
        switch (kind) {
        case 0:
            out[i] = remain;
            break;
        case 1:
            // The three special levels become letters; other levels pass through as numbers.
            out[i] = remain == 0xFE ? 'r' : remain == 0xFF ? 'n' : remain == 0xFD ? 'i' : remain;
            break;
        case 2:
            out[i] = m_record.inkExtra[i];
            break;
        case 3:
            // Special levels are tested before the warnings, so an ink at 0 reports 2 even with a
            // low warning set. The warning codes run by position: ink 3 is looked up as each base
            // code plus 3.
            if (remain == 0xFE)
                out[i] = 4;
            else if (remain == 0xFF)
                out[i] = 3;
            else if (remain == 0)
                out[i] = 2;
            else if (remain == 0xFD)
                out[i] = 5;
            else
                out[i] = (HasWarning(m_record, kWarningInkLow + i) || HasWarning(m_record, kWarningInkNearlyEmpty + i))
                             ? 1
                             : 0;
            break;
        case 4:
            // Only the low byte of the ink code fits; positions past the reported count give 0.
            out[i] = i < m_record.inkCodeCount ? static_cast<BYTE>(m_record.inkCode[i] & 0xFF) : 0;
            break;
        // An unknown kind leaves on the first pass, before anything is written to out.
        default:
            return 0;
        }
    }
    return 1;
}
