// The per-cartridge chip check, used when the printer's status carries no
// logo result: it asks each cartridge's chip for its information over a
// command channel, parses the "@BDC PS" replies and compares each chip's
// logo text with the genuine logo texts. Like DolkStatusCheck it runs in a
// wait dialog (template 107) or without a window on the channel worker's
// callbacks. The information file (the model profile) names the cartridges.
#pragma once

#include "DialogBase.h"
#include "DolkStatusCheck.h"
#include "InkInfoRecord.h"
#include "WideString.h"

#include <atomic>
#include <cstdint>

class CZxCallGroup;
class CZxCmdChnl;

class DolkIIStatusCheck : public CDialogBase {
public:
    explicit DolkIIStatusCheck(const wchar_t* infoFile, HWND parent = nullptr);
    ~DolkIIStatusCheck() override;

    const CWideString& GetInfoFile() const { return m_infoFile; }

    // Runs the status check (mode = useRC) and then the chip check: 0, the
    // status check's code, -51, -59, -61, -62, -64, -65, -66 or -99.
    int CheckComInkStatus(const wchar_t* printerName, int useRC, int allowMissingRC);

    CPrinterStatus* GetPrinterStatus() const { return m_statusCheck.GetPrinterStatus(); }
    // Copies the 8 logo-text errors when buffer is given and size is exactly 32.
    void GetLogoErrorFlags(int32_t* buffer, int size) const;
    // Copies the 8 chip records when count is exactly 8: 1, else 0.
    int GetInkInfoRecords(InkInfoRecord* records, int count) const;
    // Slots whose chip text was compared by the last check.
    int GetComparedCount() const { return m_compared; }
    void SetWindowMode(int flag) { m_windowFlag = flag; }

    // The name of the first "DOLK" entry with the record's IC1 and IC2: the
    // keys "BLACK00", "BLACK01", ... first, then "COLOR00", ... Each walk
    // ends at its first missing or empty key. Empty when none matches.
    CWideString GetCartridgeName(const InkInfoRecord& record) const;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The command channel's replies (dialog or callback): 1 handled, 0 not.
    virtual int OnChannelMessage(UINT message, WPARAM wParam, LPARAM lParam);

    static void CALLBACK ChannelCallback(void* context, UINT message, WPARAM wParam, LPARAM lParam);

private:
    int Initialize();
    int OnInitDialog();
    void OnResultCmdSendRev(WPARAM wParam, LPARAM lParam);
    void OnResultZXStChannel();
    void CheckLOGOstringErr(const InkInfoRecord* records, int32_t* errors, int sizeBytes);
    void EndCheck(int exitCode);
    // The table row of the first slot still pending; -1 when none.
    int FirstPendingRow() const;
    // Asks the chip of the row's slot: the request's result.
    int RequestRow(int row);

    int m_compared;
    CWideString m_infoFile;
    DolkStatusCheck m_statusCheck;
    int m_useRC;
    int m_allowMissingRC;
    int m_requestState;
    int m_result;
    int m_finished;
    CWideString m_printerName;
    CZxCmdChnl* m_channel;
    int m_rcCode;
    int m_currentSlot;
    int m_pendingMask;
    int32_t m_logoErrors[8];
    InkInfoRecord m_records[kInkInfoSlots];
    int m_parseResults[8];
    int m_requestCount;
    int m_windowFlag;
    bool m_loopEnded; // the dialog's loop was told to end (once per run)
    // When the last request went out or the last reply came (tick count),
    // written by the worker's callback and read by the waiting caller.
    std::atomic<DWORD> m_lastProgress;
    // No request or reply for longer than the reply limit.
    bool ReplyOverdue() const;
    // The work this check runs for (null: none), one share: when it is
    // given up, the check's pauses end early too, also on the worker.
    CZxCallGroup* m_calls;
};
