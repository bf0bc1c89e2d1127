// The wait dialog of the genuine-cartridge check (template 107). Its
// initialisation performs the whole check on the caller's thread: the
// status-based check, or the chip check when the status carries no logo
// result, and, when a cartridge failed and windows are allowed, the
// non-genuine warning of the user's country.
#pragma once

#include "DialogBase.h"
#include "GenuineCheckResult.h"
#include "WideString.h"

#include <cstdint>

class CWexelWaitDlg : public CDialogBase {
public:
    explicit CWexelWaitDlg(HWND parent = nullptr);
    ~CWexelWaitDlg() override;

    using CDialogBase::DoModal;
    // Runs the check for the printer; the outcome is in the fields. 1 when
    // Initialize failed or the run had no window, else the dialog's result.
    int DoModal(const wchar_t* printerName);
    // Empty printer name: result code -50 and 0; else resets and 1.
    int Initialize();
    // The check itself: 1 when it reached DispError, 0 on a failure.
    int OnInitDialog();
    // Stores the flags, decides and shows the warning, ends the dialog.
    void DispError(const int32_t* flags);
    void EndCheck(int exitCode);

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The dialog kind of a GeoID (the nation table's row); -1 for GeoID -1.
    // helpFlag (may be null) gets the row's help flag.
    static int GetNationDialogKind(int geoId, int* helpFlag);

    void SetShowWindows(int flag) { m_showWindows = flag; }
    int GetLogoErrorFound() const { return m_logoErrorFound; }
    int GetAnswer() const { return m_answer; }
    int GetResultCode() const { return m_resultCode; }
    const GenuineCheckEntry* GetEntries() const { return m_entries; }

private:
    int m_logoErrorFound;
    int m_answer;
    GenuineCheckEntry m_entries[8];
    WORD m_inkCodes[8]; // the printer's ink codes, which name the warning's cartridges
    int m_resultCode;
    int m_finished;
    CWideString m_printerName;
    int m_showWindows;
    bool m_loopEnded;
};
