/*
 * Runs a modal dialog whose whole work happens while it initialises. DoModal keeps its arguments
 * and today's date; WM_INITDIALOG then reads the printer status, picks the country's settings and
 * gathers eight per-slot failure flags from the logo result or the chips. DispErrorAndSendEXCmd
 * turns the flags into an exit code, showing the warning if a slot failed, and EndCheck closes the
 * dialog with it. The date is stored only after OK in the warning, and ShouldRunCheck compares
 * later jobs against it. Start through the DoModal that takes a meter, since it supplies what the
 * other steps use.
 */
#include "DolkWaitDialog.h"

#include "DolkIIStatusCheck.h"
#include "DolkStatusCheck.h"
#include "DolkWarningRunner.h"
#include "DolkWrDlg.h"
#include "MonitorState.h"
#include "NationTable.h"
#include "PrinterStatus.h"
#include "ProgressMeter.h"
#include "RegistryKey.h"
#include "TraceLog.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// 32 bytes. The status check's GetLogoErrorFlags copies nothing for another size.
const int kFlagBytes = 8 * static_cast<int>(sizeof(int32_t));
const wchar_t kLastCheckValue[] = L"DolkLastCheck";
const wchar_t kDebugKey[] = L"Software\\Kavri\\JOV3\\Debug";
const wchar_t kDebugTimeValue[] = L"DebugSysTimeStr";

bool NamesNoCartridge(int rcCode)
{
    // -1 needs its own test because its low byte is 0xFF. 0x100 names no cartridge, 0x101 does; 0
    // gives false, as the path without country rules takes it for all eight slots.
    return rcCode == -1 || (rcCode != 0 && (rcCode & 0xFF) == 0);
}

} // namespace

int DayOfYear(int month, int day)
{
    // Entry 0 is a filler so that the month indexes directly: 1 March gives 59 + 1 = 60, in leap
    // years too.
    static const int kBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return day + (month >= 1 && month <= 12 ? kBefore[month] : 0);
}

CDolkWaitDialog::CDolkWaitDialog(HWND parent)
    : CDialogBase(kCartridgeCheckDialog, parent), m_ownerWindow(nullptr), m_meter(nullptr), m_finished(0),
      m_mkiwt(0), m_dialogKind(-1), m_checkKind(-1), m_helpFlag(0), m_loopEnded(false),
      m_inkCodesKnown(false), m_inkCodes()
{
    memset(&m_today, 0, sizeof(m_today));
}

CDolkWaitDialog::~CDolkWaitDialog() {}

int CDolkWaitDialog::DoModal(const wchar_t* printerName, const wchar_t* infoFileName, CProgressMeter* meter)
{
    CTraceLog trace(L"CDolkWaitDialog::DoModal");
    trace.Printf(L"csPrinterName = %s, csInfoFileName = %s\n", printerName ? printerName : L"",
                 infoFileName ? infoFileName : L"");
    if (!meter)
        return DOLKWAIT_NOT_RUN;
    m_meter = meter;
    m_printerName = printerName ? printerName : L"";
    m_infoFileName = infoFileName ? infoFileName : L"";
    if (!Initialize())
        return DOLKWAIT_NOT_RUN;
    // Cleared per run; otherwise EndCheck would not end the loop of a second run on the same
    // object.
    m_loopEnded = false;
    const int result = CDialogBase::DoModal();
    if (result == -1) {
        trace.Printf(L"Failed to create dialog window\n");
        return DOLKWAIT_NOT_RUN;
    }
    return result;
}

int CDolkWaitDialog::Initialize()
{
    if (m_printerName.IsEmpty())
        return 0;
    CTraceLog trace(L"CDolkWaitDialog::Initialize");
    // StoreLastCheckDate writes this date, so a warning confirmed after midnight still stores the
    // day the run began.
    GetToday(&m_today);
    trace.Printf(L"Year = %d, Month = %d, Day = %d\n", m_today.wYear, m_today.wMonth, m_today.wDay);
    return 1;
}

void CDolkWaitDialog::OnInitDialog()
{
    CTraceLog trace(L"CDolkWaitDialog::OnInitDialog()");
    m_finished = 0;
    DWORD reason = 0;
    // Only the call's success counts here; the reason it delivers is not looked at.
    if (!m_meter || !m_meter->GetWaitReason(&reason)) {
        EndCheck(DOLKWAIT_NOT_RUN);
        return;
    }

    m_mkiwt = 0;
    if (!m_infoFileName.IsEmpty() && GetPrivateProfileIntW(L"DOLK", L"MKIWT", 0, m_infoFileName) == 1)
        m_mkiwt = 1;
    trace.Printf(m_mkiwt ? L"MKIWT On\n" : L"MKIWT Off\n");

    DolkStatusCheck statusCheck(nullptr);
    const int checked = statusCheck.CheckPrnStatus(m_printerName, 0);
    if (checked != 0) {
        trace.Printf(L"Error DolkStatusCheck : %d\n", checked);
        EndCheck(DOLKWAIT_NOT_RUN);
        return;
    }
    m_inkCodesKnown = false;
    if (const CPrinterStatus* status = statusCheck.GetPrinterStatus()) {
        if (status->IsValid()) {
            // Kept in members so that DispErrorAndSendEXCmd can hand the codes to the warning;
            // without a valid status it passes null.
            memcpy(m_inkCodes, status->GetRecord().inkCode, sizeof(m_inkCodes));
            m_inkCodesKnown = true;
        }
    }
    int rc = statusCheck.GetRCCode();
    trace.Printf(L"RCcode : %#x\n", static_cast<unsigned>(rc));
    const int logo = statusCheck.GetLogoResult();
    trace.Printf(L"LOGO result : %#x\n", static_cast<unsigned>(logo));
    int32_t flags[8] = {};

    if (m_mkiwt == 1) {
        bool byNation = false;
        if (GetMonitorState().IsNT()) {
            const int geoId = GetNationGeoID();
            trace.Printf(L"GeoID = %#x\n", static_cast<unsigned>(geoId));
            int checkKind = -1;
            int helpFlag = 0;
            m_dialogKind = GetNationSettings(geoId, &checkKind, &helpFlag);
            m_checkKind = checkKind;
            m_helpFlag = helpFlag;
            byNation = geoId != -1;
            // The date rule is asked only when the RC code names no cartridge: with 0x01 the check
            // goes on whatever date is stored. The default branch of ShouldRunCheck gives 0 for
            // the codes that get here.
            if (byNation && NamesNoCartridge(rc) && ShouldRunCheck(m_checkKind, rc) != 1) {
                EndCheck(DOLKWAIT_NOT_RUN);
                return;
            }
        } else {
            m_dialogKind = -1;
            m_helpFlag = 0;
            byNation = true; // no country rules here, but the same checks
        }
        if (byNation) {
            if (logo != -1) {
                // These flags come from the mode 0 check over all eight slots, so the RC code does
                // not mask them as it does further down.
                statusCheck.GetLogoErrorFlags(flags, kFlagBytes);
                DispErrorAndSendEXCmd(flags);
            } else {
                RunChipCheck(0);
            }
            return;
        }
    }

    // Reached with MKIWT off, or on NT when no GeoID is known (-1).
    if (rc == -1) {
        EndCheck(DOLKWAIT_NOT_RUN);
        return;
    }
    if (rc == 0)
        rc = 0xFF;
    if (logo != -1) {
        // Logo result 0x0100 has its non-zero field in slot 2. With RC code 0x05 flags[2] becomes
        // 1 and the warning follows; with 0x03 the slot is masked out and the job is released.
        DolkWrDlg::CheckLOGOflagErr(static_cast<uint32_t>(logo), static_cast<uint32_t>(rc & 0xFF), flags, kFlagBytes);
        DispErrorAndSendEXCmd(flags);
        return;
    }
    RunChipCheck(1);
    trace.Printf(L"Exit CDolkWaitDialog::OnResultZXStatus\n");
}

void CDolkWaitDialog::RunChipCheck(int useRC)
{
    CTraceLog trace(L"CDolkWaitDialog::RunChipCheck");
    DolkIIStatusCheck chipCheck(m_infoFileName, nullptr);
    const int result = chipCheck.CheckComInkStatus(m_printerName, useRC, 0);
    if (result != 0) {
        trace.Printf(L"Error DolkIIStatusCheck : %d\n", result);
        EndCheck(DOLKWAIT_NOT_RUN);
        return;
    }
    // Zeroed first, so an entry that is not written counts as passed.
    int32_t flags[8] = {};
    chipCheck.GetLogoErrorFlags(flags, kFlagBytes);
    DispErrorAndSendEXCmd(flags);
}

void CDolkWaitDialog::DispErrorAndSendEXCmd(const int32_t* flags)
{
    CTraceLog trace(L"CDolkWaitDialog::DispErrorAndSendEXCmd");
    if (m_finished) {
        EndCheck(DOLKWAIT_NOT_RUN);
        return;
    }
    bool failed = false;
    for (int i = 0; i < 8; ++i)
        if (flags[i] == 1)
            failed = true;
    if (!failed) {
        trace.Printf(L"Check result : all OK\n");
        EndCheck(DOLKWAIT_RELEASE);
        return;
    }
    // Returns when the warning has closed. -1, no dialog could be created, takes the last branch
    // below and ends with 16.
    const int result = RunDolkWarning(m_dialogKind, m_ownerWindow, flags, m_meter, m_helpFlag,
                                      m_inkCodesKnown ? m_inkCodes : nullptr);
    trace.Printf(L"Warning result : iRet = %s\n",
                 result == IDOK ? L"IDOK" : result == IDCANCEL ? L"IDCANCEL" : L"OtherID");
    if (result == IDOK) {
        // Only OK moves the date. After a cancel the old one stays, and check kinds 1 and 2 judge
        // the next job by it.
        StoreLastCheckDate();
        EndCheck(DOLKWAIT_RELEASE);
    } else if (result == IDCANCEL) {
        EndCheck(DOLKWAIT_CANCELLED);
    } else {
        EndCheck(DOLKWAIT_NOT_RUN);
    }
}

void CDolkWaitDialog::EndCheck(int exitCode)
{
    if (m_finished == 0)
        m_finished = 1;
    // The first exit code wins: if a WM_CLOSE is handled while the warning is open, the loop ends
    // with 16 and the code that follows the warning is ignored. Without a window only m_finished
    // is set.
    if (m_hWnd && !m_loopEnded) {
        m_loopEnded = true;
        EndDialogLoop(exitCode);
    }
}

INT_PTR CDolkWaitDialog::DialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Blocks until the check and its warning are done. Each path through it reaches EndCheck,
        // so the dialog does not stay open afterwards.
        OnInitDialog();
        return 1;
    }
    if (message == WM_CLOSE) {
        EndCheck(DOLKWAIT_NOT_RUN);
        return 1;
    }
    return 0;
}

int CDolkWaitDialog::GetNationSettings(int geoId, int* checkKind, int* helpFlag)
{
    if (geoId == -1) {
        if (checkKind)
            *checkKind = -1;
        if (helpFlag)
            *helpFlag = 0;
        return -1;
    }
    const NationRow& row = FindNationRow(geoId);
    if (checkKind)
        *checkKind = row.checkKind;
    if (helpFlag)
        *helpFlag = row.helpFlag;
    return row.dialogKind;
}

int CDolkWaitDialog::ShouldRunCheck(int checkKind, int rcCode)
{
    CTraceLog trace(L"CDolkWaitDialog::ShouldRunCheck");
    SYSTEMTIME today = {};
    SYSTEMTIME stored = {};
    switch (checkKind) {
    case 1: {
        if (!ReadLastCheckDate(&stored))
            return 1;
        GetToday(&today);
        trace.Printf(L"Last check %d,%d,%d\n", stored.wYear, stored.wMonth, stored.wDay);
        // With an earlier stored date, a gap of 7 in the day numbers proves that a week has
        // passed, whatever the months: 2 March to 10 April gives 8.
        if (static_cast<int>(today.wDay) - static_cast<int>(stored.wDay) >= 7)
            return 1;
        if (today.wYear == stored.wYear && today.wMonth == stored.wMonth)
            return 0;
        // Handles a change of month or year. 28 February to 3 March is 62 - 59 = 3, not due; 30
        // December to 2 January is 365 + 2 - 364 = 3, also not due.
        const int days = DayOfYear(today.wMonth, today.wDay) - DayOfYear(stored.wMonth, stored.wDay);
        if (today.wYear == stored.wYear)
            return days >= 7 ? 1 : 0;
        // A stored date after today wraps to a large count and runs.
        const uint32_t n = static_cast<uint32_t>((static_cast<int>(today.wYear) - static_cast<int>(stored.wYear)) * 365 + days);
        return n >= 7 ? 1 : 0;
    }
    case 2:
        if (!ReadLastCheckDate(&stored))
            return 1;
        GetToday(&today);
        // Kind 2 is due again on the next date. Year and month go first: from 15 March to 1 April
        // the month decides (3 < 4), although day 15 is not below 1.
        if (stored.wYear < today.wYear)
            return 1;
        if (stored.wMonth < today.wMonth)
            return 1;
        if (stored.wDay < today.wDay)
            return 1;
        return 0;
    case 3:
        return 1;
    default:
        if (rcCode == -1)
            return 0;
        if (rcCode == 0)
            return 1;
        return (rcCode & 0xFF) == 0 ? 0 : 1;
    }
}

void CDolkWaitDialog::ParseDate(const wchar_t* text, SYSTEMTIME* date)
{
    if (!date)
        return;
    memset(date, 0, sizeof(*date));
    if (!text)
        return;
    const WORD year = static_cast<WORD>(wcstol(text, nullptr, 10));
    const wchar_t* first = wcschr(text, L',');
    if (!first) {
        date->wYear = date->wMonth = date->wDay = year;
        return;
    }
    date->wYear = year;
    // Base 10 matters because the stored parts have leading zeros: "0008" must give 8 and not be
    // read as octal.
    date->wMonth = static_cast<WORD>(wcstol(first + 1, nullptr, 10));
    const wchar_t* second = wcschr(first + 1, L',');
    date->wDay = second ? static_cast<WORD>(wcstol(second + 1, nullptr, 10)) : 0;
}

int CDolkWaitDialog::ReadLastCheckDate(SYSTEMTIME* date)
{
    const CWideString& keyPath = GetMonitorState().GetBaseInfo().GetCurrentUserKey();
    if (keyPath.IsEmpty())
        return 0;
    CRegistryKey key(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS);
    if (!key.IsOpen())
        return 0;
    const CWideString text = key.GetString(kLastCheckValue, L"");
    if (text.IsEmpty())
        return 0;
    // The result 1 only says that a text was there; a part that is not a number becomes 0.
    ParseDate(text, date);
    return 1;
}

void CDolkWaitDialog::StoreLastCheckDate()
{
    const CWideString& keyPath = GetMonitorState().GetBaseInfo().GetCurrentUserKey();
    if (keyPath.IsEmpty())
        return;
    CRegistryKey key(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS);
    if (!key.IsOpen())
        return;
    wchar_t text[32] = {};
    // The order and commas must match ParseDate: 15 March 2024 is stored as "2024,0003,0015".
    swprintf(text, 32, L"%04d,%04d,%04d", m_today.wYear, m_today.wMonth, m_today.wDay);
    key.SetString(kLastCheckValue, text);
}

void CDolkWaitDialog::GetToday(SYSTEMTIME* date)
{
    if (!date)
        return;
    memset(date, 0, sizeof(*date));
    CRegistryKey key(HKEY_LOCAL_MACHINE, kDebugKey, 0, KEY_ALL_ACCESS);
    if (key.IsOpen()) {
        const CWideString text = key.GetString(kDebugTimeValue, L"");
        if (!text.IsEmpty()) {
            // Sets year, month and day only; the other fields stay 0.
            ParseDate(text, date);
            return;
        }
    }
    GetSystemTime(date);
}
