/*
 * Runs a cartridge check for one printer, with or without a dialog, and keeps the outcome in
 * member fields. DoModal resets the fields and starts the dialog, whose WM_INITDIALOG message
 * leads to OnInitDialog; without a window DoModal calls OnInitDialog directly. Flags from either
 * check go to DispError, which may show a warning, and EndCheck closes the dialog. Callers read
 * the result code as well as the return value, since DoModal also returns 1 after failures.
 */
#include "WexelWaitDlg.h"

#include "DolkIIStatusCheck.h"
#include "DolkStatusCheck.h"
#include "DolkWarningRunner.h"
#include "DolkWrDlg.h"
#include "ExportResult.h"
#include "MonitorState.h"
#include "NationTable.h"
#include "PrinterStatus.h"
#include "TraceLog.h"

#include <cstring>

namespace {
const int kFlagBytes = 8 * static_cast<int>(sizeof(int32_t));
} // namespace

CWexelWaitDlg::CWexelWaitDlg(HWND parent)
    : CDialogBase(kCartridgeCheckDialog, parent), m_logoErrorFound(0), m_answer(1), m_resultCode(0), m_finished(0),
      m_showWindows(1), m_loopEnded(false)
{
    memset(m_entries, 0, sizeof(m_entries));
    memset(m_inkCodes, 0, sizeof(m_inkCodes));
}

CWexelWaitDlg::~CWexelWaitDlg() {}

int CWexelWaitDlg::DoModal(const wchar_t* printerName)
{
    CTraceLog trace(L"CWexelWaitDlg::DoModal");
    trace.Printf(L"csPrinterName = %s\n", printerName ? printerName : L"");
    m_resultCode = 0;
    m_printerName = printerName ? printerName : L"";
    if (!Initialize())
        return 1;
    if (m_showWindows == 1) {
        // The binding is cleared before the run so that IsBound afterwards tells whether this run
        // created a window.
        Bind(nullptr);
        m_loopEnded = false;
        const int result = CDialogBase::DoModal();
        const bool windowMade = IsBound();
        Bind(nullptr);
        if (windowMade)
            return result;
        trace.Printf(L"Failed to create dialog window\n");
        // The fallback sticks: Initialize does not restore this flag, so later runs of the same
        // object stay windowless until SetShowWindows(1).
        m_showWindows = 0;
    } else {
        trace.Printf(L"Not create window\n");
    }
    // No dialog message will start the check here, so it is called directly, with the windows of
    // its helpers switched off too.
    OnInitDialog();
    return 1;
}

int CWexelWaitDlg::Initialize()
{
    if (m_printerName.IsEmpty()) {
        m_resultCode = PR_ERR_ARGUMENT;
        return 0;
    }
    m_logoErrorFound = 0;
    m_answer = 1;
    memset(m_entries, 0, sizeof(m_entries));
    memset(m_inkCodes, 0, sizeof(m_inkCodes));
    return 1;
}

int CWexelWaitDlg::OnInitDialog()
{
    CTraceLog trace(L"CWexelWaitDlg::OnInitDialog()");
    // Cleared for each run, because DispError ignores flags once the check is marked finished.
    m_finished = 0;
    DolkStatusCheck statusCheck(nullptr);
    if (m_showWindows == 0)
        statusCheck.SetWindowMode(0);
    const int checked = statusCheck.CheckPrnStatus(m_printerName, 0);
    if (checked != 0) {
        trace.Printf(L"Error DolkStatusCheck : %d\n", checked);
        m_resultCode = PR_ERR_CHECK_STATUS;
        return 0;
    }
    const CPrinterStatus* status = statusCheck.GetPrinterStatus();
    if (!status || !status->IsValid()) {
        m_resultCode = PR_ERR_CHECK_STATUS;
        return 0;
    }
    const StatusBuff& record = status->GetRecord();
    // The full 16-bit codes are kept for the warning, while the entries below take only the low
    // bytes: code 0x0123 gives m1 = 0x23.
    memcpy(m_inkCodes, record.inkCode, sizeof(m_inkCodes));
    for (int i = 0; i < 8; ++i) {
        m_entries[i].m1 = static_cast<uint8_t>(record.inkCode[i] & 0xFF);
        m_entries[i].m2 = static_cast<uint8_t>(record.inkColor[i] & 0xFF);
        trace.Printf(L"Ink field m1 = %#x, m2 = %#x\n", m_entries[i].m1, m_entries[i].m2);
    }

    int rc = statusCheck.GetRCCode();
    // Codes 0 and -1 become 0xFF and pass the next test, which stops only a nonzero code with an
    // empty low byte, such as 0x100.
    if (rc == -1 || rc == 0)
        rc = 0xFF;
    trace.Printf(L"RCcode = %#x\n", static_cast<unsigned>(rc));
    if ((rc & 0xFF) == 0) {
        m_resultCode = PR_ERR_CHECK_NO_INK;
        return 0;
    }

    const int logo = statusCheck.GetLogoResult();
    trace.Printf(L"LOGO result : %#x\n", static_cast<unsigned>(logo));
    int32_t flags[8] = {};
    // A logo result other than -1 already decides the flags, so the chip check below is skipped.
    if (logo != -1) {
        DolkWrDlg::CheckLOGOflagErr(static_cast<uint32_t>(logo), static_cast<uint32_t>(rc), flags, kFlagBytes);
        DispError(flags);
        return 1;
    }

    DolkIIStatusCheck chipCheck(GetMonitorState().GetBaseInfo().GetProfileName(), nullptr);
    if (m_showWindows == 0)
        chipCheck.SetWindowMode(0);
    const int chipResult = chipCheck.CheckComInkStatus(m_printerName, 1, 1);
    if (chipResult != 0) {
        trace.Printf(L"Error DolkIIStatusCheck : %d\n", chipResult);
        m_resultCode = PR_ERR_CHECK_COMMAND;
        return 0;
    }
    chipCheck.GetLogoErrorFlags(flags, kFlagBytes);
    DispError(flags);
    trace.Printf(L"Exit CWexelWaitDlg::OnResultZXStatus\n");
    return 1;
}

void CWexelWaitDlg::DispError(const int32_t* flags)
{
    CTraceLog trace(L"CWexelWaitDlg::DispError");
    if (m_finished == 1) {
        EndCheck(1);
        return;
    }
    m_logoErrorFound = 0;
    for (int i = 0; i < 8; ++i) {
        // Every flag is stored as received, but only the value 1 counts as an error.
        m_entries[i].logoError = flags[i];
        if (flags[i] == 1)
            m_logoErrorFound = 1;
    }
    m_answer = 1;
    if (!m_logoErrorFound) {
        trace.Printf(L"Check result : all OK\n");
        EndCheck(1);
        return;
    }
    trace.Printf(L"Check result : logo error occured\n");
    if (m_showWindows == 0) {
        EndCheck(1);
        return;
    }

    // Kind -1 and help flag 0 stay in force unless the profile switch is 1, the system is NT and a
    // GeoID is set. An unlisted GeoID gives kind 0 instead, from the terminator row.
    int kind = -1;
    int helpFlag = 0;
    CMonitorState& state = GetMonitorState();
    const CWideString& profile = state.GetBaseInfo().GetProfileName();
    if (!profile.IsEmpty() && GetPrivateProfileIntW(L"DOLK", L"MKIWT", 0, profile) == 1 && state.IsNT()) {
        const int geoId = GetNationGeoID();
        if (geoId != -1)
            kind = GetNationDialogKind(geoId, &helpFlag);
    }

    const int result = RunDolkWarning(kind, m_hWnd, flags, nullptr, helpFlag, m_inkCodes);
    trace.Printf(L"Warning result : iRet = %s\n", result == IDOK ? L"IDOK" : result == IDCANCEL ? L"IDCANCEL" : L"OtherID");
    // Only IDCANCEL gives answer 2; IDOK and other results give 1. The answer is also the exit
    // code passed to the dialog loop.
    m_answer = result == IDCANCEL ? 2 : 1;
    EndCheck(m_answer);
}

void CWexelWaitDlg::EndCheck(int exitCode)
{
    if (m_finished == 0)
        m_finished = 1;
    // The loop may be ended once per run, and only when a window exists. m_loopEnded guards
    // against a second call, and DoModal clears it before the next dialog.
    if (m_hWnd && !m_loopEnded) {
        m_loopEnded = true;
        EndDialogLoop(exitCode);
    }
}

INT_PTR CWexelWaitDlg::DialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return 0;
    // On success DispError has already called EndCheck; a failed check returns before that, so the
    // dialog must be closed here or it would stay open.
    if (OnInitDialog() == 0)
        EndCheck(1);
    return 1;
}

int CWexelWaitDlg::GetNationDialogKind(int geoId, int* helpFlag)
{
    if (geoId == -1) {
        if (helpFlag)
            *helpFlag = 0;
        return -1;
    }
    // GeoID 39, for example, gives kind 1 and help flag 0.
    const NationRow& row = FindNationRow(geoId);
    if (helpFlag)
        *helpFlag = row.helpFlag;
    return row.dialogKind;
}
