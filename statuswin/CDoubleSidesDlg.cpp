/*
 * Holds a job's wait for the paper to be turned in a modal dialog tied to the status window.
 * OnInitDialog places the window, picks the text control, fills it and then asks the meter once
 * more whether the wait still stands; if not, the dialog ends before it is announced. Buttons,
 * meter notices and the status window's request lead to End, which withdraws the announcement
 * before the base closes the dialog. m_textWindow and m_rtl are set by JudgeRtlRightReading and
 * must be settled before text or frame is touched.
 */
#include "CDoubleSidesDlg.h"

#include "ProgressMeter.h"
#include "RtlChecker.h"
#include "TraceLog.h"

#include <richedit.h>

namespace {

// The rich-edit library of the text control, by its full path in the
// system folder.
HMODULE LoadRichEditLibrary()
{
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const wchar_t name[] = L"\\RichEd32.Dll";
    // The array size of the name counts its terminator, so 14 characters are added to the folder's
    // length: 246 + 14 = 260 just fits. A length above MAX_PATH, which the system returns when the
    // buffer is too small, is turned away by the same test.
    if (length == 0 || length + sizeof(name) / sizeof(name[0]) > MAX_PATH) return nullptr;
    lstrcatW(path, name);
    return LoadLibraryW(path);
}

CWideString LoadText(HINSTANCE module, UINT id)
{
    CWideString text;
    text.LoadFromResource(id, module);
    return text;
}

} // namespace

CDoubleSidesDlg::CDoubleSidesDlg()
    : ProgressWaitDialog(TemplateId, nullptr, 0), m_follow(0), m_richEdit(LoadRichEditLibrary()), m_rtl(0),
      m_textWindow(nullptr)
{
}

CDoubleSidesDlg::~CDoubleSidesDlg()
{
    // The library carries the window class of the replacement control, so it stays loaded for the
    // lifetime of the object rather than just while the control is created.
    if (m_richEdit) FreeLibrary(m_richEdit);
}

int CDoubleSidesDlg::Run(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId)
{
    if (!meter || jobId == 0) return 1;
    return ProgressWaitDialog::Run(waitType, meter, nameKind, printer, jobId);
}

void CDoubleSidesDlg::PlaceNearStatusWindow()
{
    CTraceLog trace(L"CDoubleSidesDlg::PlaceNearStatusWindow");
    RECT dialog = {};
    GetWindowRect(m_hWnd, &dialog);
    const int width = dialog.right - dialog.left;
    const int height = dialog.bottom - dialog.top;
    int x = dialog.left;
    int y = dialog.top;
    RECT status = {};
    // The status window's corner is the wanted place; without that window the dialog keeps the
    // place it already has.
    if (m_forwardWindow && GetWindowRect(m_forwardWindow, &status)) {
        x = status.left;
        y = status.top;
    }
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
    // Pushes the window back from the right and bottom edges: with a screen 1280 wide, a width of
    // 500 and x at 1000, x becomes 780.
    if (x + width > screenWidth) x = screenWidth - width;
    if (y + height > screenHeight) y = screenHeight - height;

    const DWORD major = LOBYTE(LOWORD(GetVersion()));
    trace.Printf(L"MajorVersion : 0x%08X\n", major);
    // Making the window topmost and then not topmost lifts it above the other ordinary windows
    // without leaving it pinned there, and SWP_NOACTIVATE keeps the focus where it was.
    if (major >= 5) {
        SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, x, y, width, height, SWP_NOACTIVATE);
    } else {
        SetWindowPos(m_hWnd, HWND_TOP, x, y, width, height, SWP_NOACTIVATE);
    }
}

void CDoubleSidesDlg::JudgeRtlRightReading()
{
    CTraceLog trace(L"CDoubleSidesDlg::JudgeRtlRightReading");
    CWideString text = LoadText(m_module, TextStringId);
    const bool rtlStyle = (GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
    HWND item = GetDlgItem(m_hWnd, IdText);
    // Either sign is enough for right-to-left handling: the reading-order style on the dialog or a
    // right-to-left character in the text itself.
    if (!rtlStyle && !CRtlChecker::HasRtlChar(text)) {
        m_rtl = 0;
        m_textWindow = item;
        trace.Printf(L"Window style is not RTL\n");
        return;
    }
    trace.Printf(L"Window style is RTL\n");
    trace.Printf(L"RichEdit old handle = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(item)));
    m_rtl = 1;
    m_textWindow = item;
    if (!item) return;

    RECT dialogClient = {};
    RECT itemClient = {};
    GetClientRect(m_hWnd, &dialogClient);
    GetClientRect(item, &itemClient);
    const int width = itemClient.right - itemClient.left;
    const int height = itemClient.bottom - itemClient.top;
    // Centres the control across the dialog: a client width of 600 and a control width of 400 give
    // x = 100.
    const int x = (dialogClient.right - dialogClient.left - width) / 2;
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(item, GWL_EXSTYLE)) | WS_EX_RTLREADING | WS_EX_RIGHT;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(item, GWL_STYLE));
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_hWnd, GWLP_HINSTANCE));
    HWND replacement = CreateWindowExW(exStyle, L"RichEdit", L"DbSideRichEditWnd", style, x, ReplacementTop, width,
                                       height, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdReplacementText)),
                                       instance, nullptr);
    if (!replacement) {
        trace.Printf(L"replacement not created: the template's control is used\n");
        ShowWindow(item, SW_SHOW);
        return;
    }
    // The template's control is hidden but not destroyed, because its default character format is
    // still read below and given to the replacement.
    ShowWindow(item, SW_HIDE);
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_ALL;
    SendMessageW(item, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    SendMessageW(replacement, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    m_textWindow = replacement;
}

void CDoubleSidesDlg::SetFrameForScrolling()
{
    if (!m_textWindow) return;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE;
    LONG_PTR style = GetWindowLongPtrW(m_textWindow, GWL_STYLE);
    LONG_PTR exStyle = GetWindowLongPtrW(m_textWindow, GWL_EXSTYLE);
    // A vertical scroll range that can be read is taken as the sign that the text scrolls, and the
    // control then gets a border and a sunken edge; otherwise both are removed.
    if (GetScrollInfo(m_textWindow, SB_VERT, &info)) {
        style |= WS_BORDER;
        exStyle |= WS_EX_CLIENTEDGE;
    } else {
        style &= ~static_cast<LONG_PTR>(WS_BORDER);
        exStyle &= ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
    }
    SetWindowLongPtrW(m_textWindow, GWL_STYLE, style);
    SetWindowLongPtrW(m_textWindow, GWL_EXSTYLE, exStyle);
    // Changed frame styles take effect only once the frame is recalculated, which SWP_FRAMECHANGED
    // asks for; the other flags leave place, size and order alone.
    SetWindowPos(m_textWindow, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

INT_PTR CDoubleSidesDlg::OnInitDialog()
{
    CTraceLog trace(L"CDoubleSidesDlg::OnInitDialog");
    PlaceNearStatusWindow();
    if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE))
        EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    JudgeRtlRightReading();
    if (m_textWindow) SendMessageW(m_textWindow, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));

    // Another kind of wait is none of this dialog's business: it ends with 1, as if the user had
    // continued.
    if (m_waitType != WaitTurnPaper) {
        End(1);
        return TRUE;
    }
    CWideString text = LoadText(m_module, TextStringId);
    if (m_textWindow) {
        if (m_rtl) {
            SETTEXTEX setText = {};
            setText.flags = ST_DEFAULT;
            // 1200 is the UTF-16 code page, which matches the wide text whose address is passed.
            setText.codepage = 1200;
            SendMessageW(m_textWindow, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&setText),
                         reinterpret_cast<LPARAM>(text.GetText()));
        } else {
            SetWindowTextW(m_textWindow, text);
        }
    }
    SetFrameForScrolling();

    TakeOverNotices();
    DWORD reason = 0;
    // The wait may have ended while the dialog was being set up. No reason at all ends it with 2,
    // and a different reason ends it with 1.
    if (!m_meter->GetWaitReason(&reason)) {
        trace.Printf(L"no wait reason\n");
        End(2);
        return TRUE;
    }
    if (reason != WaitTurnPaper) {
        trace.Printf(L"wait reason 0x%08X\n", reason);
        End(1);
        return TRUE;
    }

    // Following starts only now, so the moves made while placing the window above do not drag the
    // status window along.
    m_follow = 1;
    if (HWND picture = GetDlgItem(m_hWnd, IdPicture)) {
        m_picture.Attach(picture, 0);
        m_picture.SetSize(PictureWidth, PictureHeight);
        const UINT frames[] = {PictureBitmapId};
        m_picture.SetFrames(1, frames);
    }
    BringToFront();
    if (m_forwardWindow) SendMessageW(m_forwardWindow, WM_DBSIDE_DIALOG, 0, reinterpret_cast<LPARAM>(m_hWnd));
    return TRUE;
}

void CDoubleSidesDlg::End(int result)
{
    // Ending can be asked for from several handlers, and this guard keeps the status window from
    // being told twice. The notice with lParam 0 is sent before the base ends the dialog, while
    // the window still exists.
    if (IsEnded()) return;
    m_follow = 0;
    if (m_forwardWindow) SendMessageW(m_forwardWindow, WM_DBSIDE_DIALOG, 0, 0);
    ProgressWaitDialog::End(result);
}

INT_PTR CDoubleSidesDlg::OnProgressIFStatus(WPARAM, LPARAM)
{
    // A status notice means that the job has gone on, so whatever it carries is left unread.
    End(2);
    return TRUE;
}

INT_PTR CDoubleSidesDlg::OnProgressIFWait(WPARAM wParam, LPARAM lParam)
{
    // The wait notice is handed to the status window before this dialog goes. It is posted, not
    // sent, so that its handling does not hold up the ending here.
    if (m_forwardWindow) PostMessageW(m_forwardWindow, WM_PROGRESSIF_WAIT, wParam, lParam);
    End(2);
    return TRUE;
}

INT_PTR CDoubleSidesDlg::OnResultZXStChannel(WPARAM, LPARAM) { return 0; }

INT_PTR CDoubleSidesDlg::OnResultZXStatus(WPARAM, LPARAM) { return 0; }

void CDoubleSidesDlg::OnButton(int id)
{
    // Both buttons are disabled before anything else, so a second click cannot continue a job that
    // is being cancelled or cancel it twice.
    EnableWindow(GetDlgItem(m_hWnd, IdContinue), FALSE);
    EnableWindow(GetDlgItem(m_hWnd, IdCancel), FALSE);
    if (id == IdContinue) {
        End(1);
    } else {
        // The meter sends the cancel at its next step; its next status
        // notice then ends the dialog with 2.
        m_meter->CancelJob(m_jobId, kCancelReason);
    }
}

INT_PTR CDoubleSidesDlg::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOVE:
        // Only a hidden status window is moved along. It takes the screen position of this
        // dialog's client corner, so it would reappear about where the dialog stood.
        if (m_follow && m_forwardWindow && !IsWindowVisible(m_forwardWindow)) {
            POINT origin = {0, 0};
            ClientToScreen(m_hWnd, &origin);
            SetWindowPos(m_forwardWindow, nullptr, origin.x, origin.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IdContinue || LOWORD(wParam) == IdCancel) {
            OnButton(LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_PROGRESSIF_STATUS:
        return OnProgressIFStatus(wParam, lParam);
    case WM_PROGRESSIF_WAIT:
        return OnProgressIFWait(wParam, lParam);
    case WM_DBSIDE_END:
        End(2);
        return TRUE;
    default:
        return ProgressWaitDialog::DialogProc(hDlg, message, wParam, lParam);
    }
}
