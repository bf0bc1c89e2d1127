/*
 * Asks in a modal dialog whether a printer gets its tray icon, and keeps a second such dialog for
 * that printer from opening. The static mutex functions need no dialog object: a caller takes the
 * mutex with CreateMutex, shows the dialog only if that returned 1, and hands the handle to
 * ReleaseMutex afterwards. DoModal does not check the mutex itself.
 */
#include "EntryIconDlg.h"

#include "MonitorState.h"
#include "TraceLog.h"

namespace {

const wchar_t kMutexPrefix[] = L"ENTRY_ICON_DLG_MUOBJNAME_";

void TraceMutexName(const wchar_t* scope, const CWideString& name)
{
    CTraceLog trace(scope);
    trace.Printf(L"Mutex name = %s\n", name.GetText());
}

} // namespace

CEntryIconDlg::CEntryIconDlg(HWND parent) : CModalDialogBase(TemplateId, parent), m_frames{FirstBitmap, SecondBitmap}
{
}

CEntryIconDlg::~CEntryIconDlg()
{
    m_image.Stop();
}

int CEntryIconDlg::DoModal()
{
    return CModalDialogBase::DoModal();
}

void CEntryIconDlg::BindControls(HWND hDlg)
{
    // OnInitDialog sizes the picture and sets the text through these two members, so they have to
    // be bound before it runs.
    m_image.Attach(GetDlgItem(hDlg, ItemImage), 0);
    m_image.SetModule(GetMonitorState().GetBitmapModule());
    m_text.BindItem(hDlg, ItemText);
}

BOOL CEntryIconDlg::OnInitDialog()
{
    CTraceLog trace(L"CEntryIconDlg::OnInitDialog");
    m_image.SetSize(ImageWidth, ImageHeight);
    m_image.SetPeriod(AnimationPeriod);
    m_image.SetFrames(2, m_frames);

    CWideString text;
    text.LoadFromResource(TextId);
    SetWindowTextW(m_text.GetHandle(), text);

    // Brought to the front; where the system refuses the foreground, the
    // dialog is lifted over the other windows without taking the focus.
    if (!SetForegroundWindow(m_hWnd)) {
        const UINT flags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
        // Going topmost and straight back leaves the dialog above the ordinary windows without
        // pinning it there.
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    }
    // FALSE tells the dialog manager not to set the keyboard focus itself.
    return FALSE;
}

INT_PTR CEntryIconDlg::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            CloseDialog(IDOK);
            return TRUE;
        case IDCANCEL:
            CloseDialog(IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

CWideString CEntryIconDlg::MutexName(const wchar_t* printer)
{
    CWideString name = kMutexPrefix;
    // For example, "\\server\queue" gives "ENTRY_ICON_DLG_MUOBJNAME_//server/queue". A null
    // printer gives the prefix alone.
    for (const wchar_t* p = printer; p && *p; ++p) name += (*p == L'\\') ? L'/' : *p;
    return name;
}

int CEntryIconDlg::MultiEntryIconDlgCheck(const wchar_t* printer)
{
    if (!printer) return 0;
    const CWideString name = MutexName(printer);
    TraceMutexName(L"CEntryIconDlg::MultiEntryIconDlgCheck", name);
    HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    if (!existing) return 0;
    CloseHandle(existing);
    return 1;
}

int CEntryIconDlg::CreateMutex(const wchar_t* printer, HANDLE* mutex)
{
    if (mutex) *mutex = nullptr;
    if (!printer || !mutex) return 0;
    if (MultiEntryIconDlgCheck(printer)) return 0;
    const CWideString name = MutexName(printer);
    TraceMutexName(L"CEntryIconDlg::CreateMutex", name);
    // The mutex is made without an owner, because the existence of the name is what blocks a
    // second dialog. For a name that exists the call still returns a handle, so only GetLastError
    // tells the cases apart, and it has to be read before another call changes it.
    HANDLE made = ::CreateMutexW(nullptr, FALSE, name);
    if (!made) return 0;
    // Made by another caller between the check and here: that one's dialog
    // is shown, not this one.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(made);
        return 0;
    }
    *mutex = made;
    return 1;
}

int CEntryIconDlg::ReleaseMutex(HANDLE mutex)
{
    if (!mutex) return 0;
    CTraceLog trace(L"CEntryIconDlg::ReleaseMutex");
    trace.Printf(L"Mutex name = %s\n", L"(by handle)");
    ::ReleaseMutex(mutex);
    // The name vanishes with its last handle, and only then can CreateMutex succeed again for this
    // printer.
    CloseHandle(mutex);
    return 1;
}
