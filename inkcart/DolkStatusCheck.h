// The status-based cartridge check: reads one status reply over a status
// channel and evaluates its logo result against the RC code. Runs inside a
// wait dialog (template 107 of the model's resource module) that receives
// the channel's result messages, or without a window, the status thread
// then calling back and the caller waiting for that thread to end.
#pragma once

#include "DialogBase.h"
#include "StatusInfo.h"
#include "WideString.h"

#include <cstdint>

class CPrinterStatus;
class CZxStatChannel;

// Template of the cartridge checks' wait dialogs.
const UINT kCartridgeCheckDialog = 107;

// Results of the cartridge checks.
enum DolkCheckResult : int {
    DOLK_OK = 0,
    DOLK_ERR_NO_PRINTER = -51,
    DOLK_ERR_NO_MEMORY = -59,
    DOLK_ERR_CHANNEL = -61,
    DOLK_ERR_DISABLED = -62,
    DOLK_ERR_STATUS = -63,
    DOLK_ERR_NO_SLOT = -64,
    DOLK_ERR_COMMAND = -65,
    DOLK_ERR_RETRIES = -66,
    DOLK_ERR_DIALOG = -99,
};

class DolkStatusCheck : public CDialogBase {
public:
    explicit DolkStatusCheck(HWND parent = nullptr);
    ~DolkStatusCheck() override;

    // mode 1: only the slots of the RC code are tested; 0: all eight.
    // 0, -51, -59, -61, -62, -63 or -99.
    int CheckPrnStatus(const wchar_t* printerName, int mode);
    // Decodes a reply the caller already holds: 0, or -63 when it does not
    // decode.
    int CheckPrnStatus2(DWORD channel, int connectionMode, const BYTE* reply, int length);

    CPrinterStatus* GetPrinterStatus() const { return m_status; }
    // The status words of the decoded record; -1 without a valid status.
    int GetRCCode() const;
    int GetLogoResult() const;
    int GetGenuineResult() const;
    // 1 once a status with a logo result was evaluated.
    int IsLogoFlagsValid() const { return m_logoFlagsValid; }
    // Copies the 8 flags when buffer is given and size is exactly 32.
    void GetLogoErrorFlags(int32_t* buffer, int size) const;
    void SetWindowMode(int flag) { m_windowFlag = flag; }

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The channel's results (dialog or callback): 1 handled, 0 not.
    virtual int OnChannelMessage(UINT message, WPARAM wParam, LPARAM lParam);

    static void CALLBACK ChannelCallback(void* context, UINT message, WPARAM wParam, LPARAM lParam);

private:
    int Initialize();
    int OnInitDialog();
    void OnResultZXStatus(WPARAM wParam);
    void OnResultZXStChannel();
    void EndCheck(int exitCode);
    uint32_t RecordWord(uint32_t StatusBuff::*field) const;

    int m_logoFlagsValid;
    int m_mode;
    int m_state;
    CStatusInfo m_decoder;
    CPrinterStatus* m_status;
    int m_result;
    int m_finished;
    CWideString m_printerName;
    CZxStatChannel* m_channel;
    int m_rcByte;
    int32_t m_logoErrors[8];
    int m_windowFlag;
    bool m_loopEnded; // the dialog's loop was told to end (once per run)
};
