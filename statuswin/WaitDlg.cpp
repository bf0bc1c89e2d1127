/*
 * Shows a small dialog while the status agent is switched on or off, and closes it on a reply or
 * when time runs out. DoModal opens the dialog; OnInitDialog starts a short timer, and its first
 * tick in OnTimer calls SetSAgentEx, which hands the work to m_agent or to RunZxApiSet. If
 * something was started, a second timer limits the wait. Both reply messages and that timer end in
 * WM_CLOSE. m_timer and m_firstTick hold the phase, and m_result holds what DoModal returns.
 */
#include "WaitDlg.h"

#include "RegistryKey.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "WindowWrappers.h"

#include <cwchar>

namespace {

const wchar_t kZxApiInfoKey[] = L"Software\\KAVRI\\ZXAPIInfo";
const wchar_t kSetupProgram[] = L"zxapiset.exe";
const int kPathMax = 260;

} // namespace

CWaitDlg::CWaitDlg(const wchar_t* resourcePath, HWND owner)
    : m_hWnd(nullptr), m_owner(owner), m_library(nullptr), m_result(0), m_timer(0), m_firstTick(0), m_mode(0)
{
    LoadLibraryFrom(resourcePath);
}

// Null names become empty strings, so the agent control is given real strings in either case.
CWaitDlg::CWaitDlg(const wchar_t* driverName, const wchar_t* printerName, const wchar_t* resourcePath, HWND owner)
    : m_hWnd(nullptr), m_owner(owner), m_library(nullptr), m_result(0), m_timer(0), m_firstTick(0), m_mode(0),
      m_driverName(driverName ? driverName : L""), m_printerName(printerName ? printerName : L"")
{
    LoadLibraryFrom(resourcePath);
    m_agent.Initialize(m_driverName, m_printerName);
}

CWaitDlg::~CWaitDlg()
{
    if (m_library) FreeLibrary(m_library);
}

void CWaitDlg::LoadLibraryFrom(const wchar_t* path)
{
    // The resource library is loaded only by a full path.
    if (path && IsFullPath(path)) m_library = LoadLibraryW(path);
}

int CWaitDlg::DoModal(int mode)
{
    CTraceLog trace(L"CWaitDlg::DoModal");
    // m_library stays null when the path was not a full one or the load failed. Nothing is
    // switched then, and the result is still the 0 set by the constructor.
    if (!m_library) return m_result;
    m_mode = mode;
    if (FindResourceW(m_library, MAKEINTRESOURCEW(TemplateId), reinterpret_cast<LPCWSTR>(RT_DIALOG))) {
        RunModalDialog(m_library, TemplateId, m_owner, &CWaitDlg::DialogProc, reinterpret_cast<LPARAM>(this));
        m_hWnd = nullptr;
    } else {
        // Without the template there is no window to answer to: m_hWnd is null, so the switch is
        // started and the call returns at once without waiting.
        m_result = SetSAgentEx(mode);
    }
    return m_result;
}

BOOL CWaitDlg::OnInitDialog()
{
    // The user cannot close or minimize the dialog from its menu while the work runs. The WM_CLOSE
    // that this class sends itself does not pass through the menu and still works.
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_DISABLED);
        EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED);
    }
    LONG_PTR style = GetWindowData(m_hWnd, GWL_STYLE);
    SetWindowData(m_hWnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX));

    CWideString caption;
    if (caption.LoadFromResource(CaptionStringId, m_library)) SetWindowTextW(m_hWnd, caption);
    if (GetDlgItem(m_hWnd, ItemText)) {
        CWideString text;
        if (text.LoadFromResource(TextStringId, m_library)) SetDlgItemTextW(m_hWnd, ItemText, text);
    }
    // The work waits for the first tick instead of starting here, since the dialog is shown only
    // after WM_INITDIALOG returns. The flag tells OnTimer that this tick is the starting one.
    m_firstTick = 1;
    m_timer = SetTimer(m_hWnd, StartTimerId, StartDelayMs, nullptr);
    return TRUE;
}

// Zero in m_timer means no timer is running, so this may be called again, as happens when a reply
// stops the timer and WM_DESTROY follows.
void CWaitDlg::StopTimer()
{
    if (m_timer) KillTimer(m_hWnd, m_timer);
    m_timer = 0;
}

void CWaitDlg::OnTimer(UINT_PTR id)
{
    // A tick that was already queued when its timer was stopped is dropped here.
    if (id != m_timer || m_timer == 0) return;
    StopTimer();
    if (m_firstTick) {
        m_firstTick = 0;
        m_result = SetSAgentEx(m_mode);
        if (m_result) {
            m_timer = SetTimer(m_hWnd, ReplyTimerId, ReplyTimeoutMs, nullptr);
            if (m_timer) return;
        }
    }
    // The reply time is over, or nothing was started.
    SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

int CWaitDlg::SetSAgentEx(int mode)
{
    CTraceLog trace(L"CWaitDlg::SetSAgentEx");
    trace.Printf(L"Mode : %d\n", mode);
    if (m_agent.IsReady()) {
        trace.Printf(L"Call Agent Control DLL\n");
        // Any mode other than off and on installs the agent without starting it. The set-up
        // program has no such step, so the lower branch returns 0 for those modes.
        int operation = mode == ModeOff ? CSAgentCtrl::OpUninstall
                                        : (mode == ModeOn ? CSAgentCtrl::OpInstallAndStart : CSAgentCtrl::OpInstall);
        int r = m_agent.ExecuteAsync(operation, m_hWnd, m_hWnd ? WM_SAGENT_RESULT : 0);
        trace.Printf(L"Result : %d\n", r);
        // ExecuteAsync reports success as 0, while this class uses 1 for started.
        return r == 0 ? 1 : 0;
    }
    trace.Printf(L"Call Sdk\n");
    if (mode == ModeOff) return RunZxApiSet(0);
    if (mode == ModeOn) return RunZxApiSet(1);
    return 0;
}

int CWaitDlg::RunZxApiSet(int on)
{
    CTraceLog trace(L"CWaitDlg::RunZxApiSet");
    CRegistryKey key(HKEY_LOCAL_MACHINE, kZxApiInfoKey, 0);
    CWideString folder = key.GetString(L"InstallDir", L"", kPathMax * sizeof(wchar_t));
    // Only a program at a full path is started, never one found through the
    // current folder or the search path.
    if (folder.IsEmpty() || !IsFullPath(folder)) return 0;
    CWideString program = folder;
    // The empty folder was refused above, so there is a last character to look at.
    if (program.CharAt(program.GetLength() - 1) != L'\\') program += L'\\';
    program += kSetupProgram;
    if (program.GetLength() >= kPathMax) return 0;

    wchar_t arguments[kPathMax];
    unsigned long window = static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(m_hWnd));
    // For window 1a2b and on, this gives "/Act=Ch /ZXP=A:NC /Ret=WM:1a2b;40a  /Agt=On", where 40a
    // is WM_USER + 10 in hex. The cast to 32 bits loses nothing, as window handles use no more on
    // 64-bit Windows.
    int n = _snwprintf(arguments, kPathMax, L"/Act=Ch /ZXP=A:NC /Ret=WM:%lx;%x %s", window,
                       static_cast<unsigned>(WM_ZXAPISET_DONE), on ? L" /Agt=On" : L" /Agt=Off");
    // _snwprintf returns a negative number when the text does not fit, and exactly kPathMax when
    // no room is left for the terminator. Both are refused before the buffer is read as a string.
    if (n < 0 || n >= kPathMax || program.GetLength() + 3 + n >= kPathMax) return 0;
    arguments[kPathMax - 1] = L'\0';
    trace.Printf(L"%s %s\n", program.GetText(), arguments);
    return ExecCommandLine(program, arguments) ? 1 : 0;
}

INT_PTR CALLBACK CWaitDlg::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CWaitDlg*>(lParam);
        SetWindowData(hDlg, DWLP_USER, lParam);
        if (!self) return FALSE;
        self->m_hWnd = hDlg;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CWaitDlg*>(GetWindowData(hDlg, DWLP_USER));
    // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get the
    // default handling.
    if (!self) return FALSE;
    switch (message) {
    case WM_TIMER:
        self->OnTimer(wParam);
        return TRUE;
    case WM_ZXAPISET_DONE: {
        CTraceLog trace(L"CWaitDlg::OnZXAPISetupMessage");
        // The timer stops before the close, so the time limit cannot fire as well. The message's
        // parameters are not read: DoModal's 1 means started, not that the switch succeeded.
        self->StopTimer();
        SendMessageW(hDlg, WM_CLOSE, 0, 0);
        return TRUE;
    }
    case WM_SAGENT_RESULT: {
        CTraceLog trace(L"CWaitDlg::OnAgentControlMessage");
        self->StopTimer();
        SendMessageW(hDlg, WM_CLOSE, 0, 0);
        return TRUE;
    }
    case WM_CLOSE:
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case WM_DESTROY:
        self->StopTimer();
        return TRUE;
    default:
        return FALSE;
    }
}
