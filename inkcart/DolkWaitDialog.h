// The cartridge check while a print job waits for it. The status window
// runs this dialog (template 107) when the progress meter reports that the
// job waits for a cartridge check. Its initialisation decides from the
// user's country and the date of the last confirmed warning whether the
// check is due, checks the cartridges (status-based, or by their chips when
// the status carries no logo result) and, when one fails, shows the
// country's warning as the meter's notice window. The result tells the
// status window whether to release the job: 1 release (all passed or the
// user chose OK), 2 the user cancelled, 16 the check did not run or failed.
#pragma once

#include "DialogBase.h"
#include "WideString.h"

#include <windows.h>

#include <cstdint>

class CProgressMeter;

enum : int {
    DOLKWAIT_RELEASE = 1,
    DOLKWAIT_CANCELLED = 2,
    DOLKWAIT_NOT_RUN = 16,
};

class CDolkWaitDialog : public CDialogBase {
public:
    explicit CDolkWaitDialog(HWND parent = nullptr);
    ~CDolkWaitDialog() override;

    // The status window: it becomes the warning's notify window.
    void SetOwnerWindow(HWND owner) { m_ownerWindow = owner; }

    using CDialogBase::DoModal;
    // 1, 2 or 16 (see above).
    int DoModal(const wchar_t* printerName, const wchar_t* infoFileName, CProgressMeter* meter);
    // Empty printer name: 0; else today is read and 1.
    int Initialize();
    // Runs the check and ends the dialog with 1, 2 or 16.
    void OnInitDialog();
    // Shows the warning when a flag is 1 and ends the dialog.
    void DispErrorAndSendEXCmd(const int32_t* flags);
    void EndCheck(int exitCode);

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The nation table's row of a GeoID: its dialog kind, with its check
    // kind and help flag (each out may be null). GeoID -1: -1, -1 and 0.
    static int GetNationSettings(int geoId, int* checkKind, int* helpFlag);
    // Whether the check is due: 1 run, 0 skip.
    static int ShouldRunCheck(int checkKind, int rcCode);
    // 1 with the date of the last confirmed warning, else 0.
    static int ReadLastCheckDate(SYSTEMTIME* date);
    // Stores today as the date of the last confirmed warning.
    void StoreLastCheckDate();
    // The debug date when set, else the UTC date of the system clock.
    static void GetToday(SYSTEMTIME* date);
    // A date text "year,month,day"; a text without commas gives its one
    // number to all three.
    static void ParseDate(const wchar_t* text, SYSTEMTIME* date);

    const SYSTEMTIME& GetTodayDate() const { return m_today; }
    int GetDialogKind() const { return m_dialogKind; }
    int GetCheckKind() const { return m_checkKind; }
    int GetHelpFlag() const { return m_helpFlag; }
    int GetMkiwt() const { return m_mkiwt; }

private:
    // The chip check; its logo-text errors go to DispErrorAndSendEXCmd.
    void RunChipCheck(int useRC);

    HWND m_ownerWindow;
    CProgressMeter* m_meter;
    int32_t m_finished;
    CWideString m_printerName;
    CWideString m_infoFileName;
    int32_t m_mkiwt;
    SYSTEMTIME m_today;
    int32_t m_dialogKind;
    int32_t m_checkKind;
    int32_t m_helpFlag;
    bool m_loopEnded; // the dialog's loop was told to end (once per run)
    bool m_inkCodesKnown; // the status check read the printer's ink codes
    WORD m_inkCodes[8];   // ... which name the warning's cartridges
};

// The day of a 365-day year: day plus the days of the months before month
// (a month outside 1..12 adds nothing).
int DayOfYear(int month, int day);
