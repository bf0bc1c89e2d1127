/*
 * Compares the ink codes reported by the printer with the ink set of a waiting job and asks the
 * user only when they differ. OnInitDialog binds the text items and hides the window, and the
 * status reply then arrives in OnResultZXStatus, which decodes it, compares the codes and either
 * ends the dialog or has ShowMismatch fill and show it. Anything that prevents the comparison lets
 * the job continue with 1. The buttons decide the rest, and stopping also cancels the job at the
 * meter.
 */
#include "CInkSetDlg.h"

#include "FormatCheck.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "PrnInkInfoEx.h"
#include "ProgressMeter.h"
#include "TraceLog.h"
#include "ZxStatChannel.h"

namespace {

// Bit 15 of a channel's mode: the printer is reached over the network.
const WORD kNetworkModeBit = 0x8000;
const int kRecordInkCodes = static_cast<int>(sizeof(StatusBuff::inkCode) / sizeof(StatusBuff::inkCode[0]));
const int kInkSetCodes = static_cast<int>(sizeof(ProgressInkSetID::wOPIC) / sizeof(ProgressInkSetID::wOPIC[0]));

} // namespace

CInkSetDlg::CInkSetDlg() : ProgressWaitDialog(TemplateId, nullptr, 1), m_hidden(0) {}

CInkSetDlg::~CInkSetDlg() = default;

int CInkSetDlg::DoModal(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId)
{
    CTraceLog trace(L"CInkSetDlg::DoModal");
    trace.Printf(L"dwWaitType = %X\n", waitType);
    trace.Printf(L"pProgressIF = %X\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(meter)));
    trace.Printf(L"iNameType = %d\n", nameKind);
    trace.Printf(L"lpPrinter = %s\n", printer ? printer : L"(null)");
    trace.Printf(L"dwJobId = 0x%08X\n", jobId);
    if (!meter || !printer || !printer[0] || jobId == 0) {
        trace.Printf(L"parameter error: return IDOK\n");
        return 1;
    }
    return ProgressWaitDialog::Run(waitType, meter, nameKind, printer, jobId);
}

int CInkSetDlg::Run(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId)
{
    return DoModal(waitType, meter, nameKind, printer, jobId);
}

void CInkSetDlg::End(int result)
{
    m_detail.Bind(nullptr);
    ProgressWaitDialog::End(result);
}

INT_PTR CInkSetDlg::OnInitDialog()
{
    CTraceLog trace(L"CInkSetDlg::OnInitDialog");
    ProgressWaitDialog::OnInitDialog();
    // The base's own start-up can already have ended the dialog, and binding items or hiding the
    // window would then come too late.
    if (IsEnded()) return FALSE;
    if (m_waitType == WaitInkSet) {
        m_message.BindItem(m_hWnd, IdMessage);
        m_detail.BindItem(m_hWnd, IdDetail);
        ShowWindow(m_hWnd, SW_HIDE);
        m_hidden = 1;
    } else {
        End(1);
    }
    return TRUE;
}

bool CInkSetDlg::ShowMismatch(const StatusBuff& record)
{
    CWideString black;
    CPrnInkInfoEx names(m_channel ? m_channel->GetName().GetText() : L"", m_module);
    // The black ink's name is what the message is about; without it nothing is shown, and the
    // caller lets the job continue.
    if (!names.GetBlackInkTypeText(record, black)) return false;

    CWideString format;
    format.LoadFromResource(IdMessage, m_module);
    CWideString message;
    // The format comes from a resource, so it is checked to take exactly one string before it is
    // used. Another conversion in it would make Printf read an argument that was not passed.
    if (CFormatCheck::Matches(format, "s"))
        message.Printf(format, black.GetText());
    else
        message = format; // not a format for one text: shown as it stands
    m_message.SetText(message);
    CWideString detail;
    detail.LoadFromResource(IdDetail, m_module);
    m_detail.SetText(detail);

    // The window comes up only after both texts are in place, so the user does not see it half
    // filled. The focus then goes to the stop button.
    BringToFront();
    m_hidden = 0;
    SetFocus(GetDlgItem(m_hWnd, IdStop));
    return true;
}

INT_PTR CInkSetDlg::OnResultZXStatus(WPARAM wParam, LPARAM)
{
    CTraceLog trace(L"CInkSetDlg::OnResultZXStatus");
    const int result = static_cast<int>(static_cast<INT_PTR>(wParam));
    const BYTE* reply = nullptr;
    // A reply is fetched only for a positive result; otherwise size is 0, no status object is made
    // and the test below ends the dialog with 1.
    const int size = (result > 0 && m_channel) ? m_channel->GetStatusBuffer(&reply) : 0;
    CPrinterStatus* status = nullptr;
    if (reply && size > 0) {
        const int network = (m_channel->GetSelectedMode() & kNetworkModeBit) ? 1 : 0;
        status = m_statusInfo.CreateStatusObject(m_channel->GetSelectedChannel(), reply, size, 0, network, 0);
    }
    StatusBuff record = {};
    ProgressInkSetID inkSet = {};
    // The record and the ink set are filled in by these calls, so the order of the tests matters:
    // each pointer is checked before it is used.
    if (!status || !status->GetStatusBuff(&record) || !m_meter || !m_meter->GetInkSetID(&inkSet)) {
        trace.Printf(L"no status or no ink set\n");
        CStatusInfo::DeleteStatusObject(status);
        End(1);
        return TRUE;
    }

    trace.Printf(L"byInkNum = %d\n", record.inkCount);
    for (int i = 0; i < record.inkCount && i < kRecordInkCodes; ++i)
        trace.Printf(L"Status.InkCode[%d] = %x\n", i, record.inkCode[i]);

    // The ink set may list more inks than a status record holds; an ink
    // the record does not report counts as matching, like a code of 0.
    const int count = inkSet.wICNum < kInkSetCodes ? inkSet.wICNum : kInkSetCodes;
    bool match = true;
    for (int i = 0; i < count; ++i) {
        // Codes are compared place by place. With installed codes 5, 0, 7 and wanted codes 5, 9,
        // 8, place 1 is passed over for its 0 and place 2 is the mismatch.
        const WORD installed = i < kRecordInkCodes ? record.inkCode[i] : 0;
        if (installed != 0 && installed != inkSet.wOPIC[i]) {
            trace.Printf(L"iInkSet = %d, Status.InkCode[%d] = %x, InkSetID.wOPIC[%d] = %x\n", i, i, installed, i,
                         inkSet.wOPIC[i]);
            match = false;
            break;
        }
    }
    // The status object can go before the result is used, because the record is a copy of its own.
    CStatusInfo::DeleteStatusObject(status);
    if (match) {
        trace.Printf(L"InkSet OK return 0\n");
        End(1);
        return TRUE;
    }
    if (!ShowMismatch(record)) End(1);
    return TRUE;
}

void CInkSetDlg::OnResumeBtn()
{
    // With a language of 0 the click is ignored and the dialog stays as it is.
    if (GetMonitorState().GetLanguage() == 0) return;
    EnableWindow(GetDlgItem(m_hWnd, IdContinue), FALSE);
    EnableWindow(GetDlgItem(m_hWnd, IdCancel), FALSE);
    End(1);
}

void CInkSetDlg::OnStopBtn()
{
    CTraceLog trace(L"CInkSetDlg::OnStopBtn");
    if (GetMonitorState().GetLanguage() != 0) EnableWindow(GetDlgItem(m_hWnd, IdContinue), FALSE);
    EnableWindow(GetDlgItem(m_hWnd, IdCancel), FALSE);
    // The cancel is given to the meter before the dialog ends with 2, and the reason marks it as a
    // stop from here.
    if (m_meter) m_meter->CancelJob(m_jobId, kStopReason);
    trace.Printf(L"CInkSetDlg::OnStopBtn After m_pProgressIFTask->CancelJob()");
    End(2);
}

INT_PTR CInkSetDlg::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IdResume) {
            OnResumeBtn();
            return TRUE;
        }
        if (LOWORD(wParam) == IdStop) {
            OnStopBtn();
            return TRUE;
        }
        return FALSE;
    default:
        return ProgressWaitDialog::DialogProc(hDlg, message, wParam, lParam);
    }
}
