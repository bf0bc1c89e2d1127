// One decoded status of the printer: the decoded record, the StatusInfo and
// trouble rows chosen for it and the trouble-shooting action. Built by
// CStatusInfo::CreateStatusObject, unchanged after construction.
#pragma once

#include "StatusInfo.h"
#include "StatusTables.h"
#include "WideString.h"

#include <windows.h>

// Trouble-shooting action of a status.
enum TroubleDialogType {
    kTroubleNone = 0,
    kTroublePage = 2,            // an RCDATA page of the resource module
    kTroubleInkUtility = 3,      // ink-replacement utility
    kTroubleInkWindow = 4,       // ink-replacement window
    kTroubleSetupUtility = 5,
    kTroublePaperJamWindow = 6,
    kTroubleMaintenanceWindow = 7,
};

struct TroubleDialogInfo {
    int dwType = kTroubleNone;
    CWideString text;            // empty as set by the status model
    HRSRC resource = nullptr;    // type 2: the RCDATA resource found
    WORD param = 0;              // type 4: the row's utility parameter
};

// Arguments of the CPrinterStatus constructor.
struct StatusClassInfo {
    const StatusBuff* pStatusBuff = nullptr;         // null: nothing decoded
    const StatusInfoEntry* pStatusInfo = nullptr;    // the chosen row (a copy)
    const TroubleInfoEntry* pTroubleInfo = nullptr;  // null: no trouble row
    TroubleDialogInfo troubleDialog;
    int printServerPath = 0;
};

class CPrinterStatus {
public:
    CPrinterStatus();                           // invalid, all zero
    explicit CPrinterStatus(const StatusClassInfo* info);
    CPrinterStatus(const CPrinterStatus& other) = default;
    CPrinterStatus& operator=(const CPrinterStatus& other) = default;
    virtual ~CPrinterStatus();

    CPrinterStatus Assign(const CPrinterStatus& other);

    int IsValid() const { return m_valid; }
    const StatusBuff& GetRecord() const { return m_record; }
    const StatusInfoEntry& GetStatusInfo() const { return m_statusInfo; }
    const TroubleInfoEntry& GetTroubleInfo() const { return m_troubleInfo; }
    int GetPrintServerPath() const { return m_printServerPath; }

    // Copies the 248-byte record when valid: 1; else 0.
    int GetStatusBuff(StatusBuff* out) const;
    // 0 not valid, 2 printing (status byte 3), else 1.
    int GetPrintingState() const;
    int GetTroubleRow(TroubleInfoEntry* out) const;
    // Copies the action when out is given; returns its type.
    int GetTroubleDialogInfo(TroubleDialogInfo* out) const;

    // The row's message text from the model's resource module: 1 loaded
    // (out holds it), 0 not (out empty).
    int GetMessageText(CWideString& out) const;
    // The row's sub-message text, with the list of affected inks or the
    // paper amount put in where the text asks for them. Its length, 0 when
    // the text does not load or its conversions are not the expected ones.
    int MakeSubMessage(CWideString& out) const;

    // 82, 83 or 84 for paper unit 0, 1, 2 of a paper-remaining report, else -1.
    int GetPaperRemainNo() const;
    int GetMaintenanceTankInfo(int kind, BYTE* out, int size) const;
    int GetChipBytes(BYTE* out, int length) const;
    int GetInkArray(int kind, BYTE* out, int size) const;

private:
    int m_valid;
    StatusBuff m_record;
    StatusInfoEntry m_statusInfo;
    TroubleInfoEntry m_troubleInfo;
    TroubleDialogInfo m_troubleDialog;
    int m_printServerPath;
};
