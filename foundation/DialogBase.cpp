/*
 * Runs a dialog template modally on the caller's thread by pairing a modeless dialog with a
 * private message loop. DoModal disables the parent, creates the dialog with the object's address
 * as the init parameter and pumps messages until a quit message brings the result.
 * StaticDialogProc stores that address in the window at WM_INITDIALOG and from then on finds the
 * object there for DialogProc. EndDialogLoop and the WM_DESTROY branch both end the loop by
 * posting a quit message; m_quitPosted tells DoModal whether the quit was its own or belongs to an
 * outer loop.
 */
#include "DialogBase.h"

#include "UiModuleSource.h"
#include "WindowWrappers.h"

#include <atomic>

namespace {

std::atomic<int> g_dbcsOverride{-1};

// TRUE keeps EnumChildWindows going; FALSE would stop it after the first child.
BOOL CALLBACK SetChildFontProc(HWND child, LPARAM font)
{
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

} // namespace

CDialogBase::CDialogBase(UINT templateId, HWND parent)
    : m_module(nullptr), m_parent(parent), m_templateId(templateId), m_font(nullptr), m_loopRunning(false),
      m_quitPosted(false)
{
}

CDialogBase::~CDialogBase()
{
    // Still set only when WM_DESTROY did not free the font; that branch clears the pointer, so the
    // handle is not deleted twice.
    if (m_font) DeleteObject(m_font);
}

INT_PTR CDialogBase::DialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

void CDialogBase::BindControls(HWND) {}

int CDialogBase::FilterMessage(MSG*) { return 0; }

int CDialogBase::DoModal()
{
    if (m_templateId == 0) return -1;
    if (!m_module) m_module = CUiModuleSource::GetResourceModule();
    if (!m_module) return -1;

    bool parentDisabled = false;
    bool parentWasDisabled = false;
    // Only a parent that this call disabled is enabled again at the end; the other case is
    // remembered separately.
    if (m_parent && IsWindowEnabled(m_parent)) {
        EnableWindow(m_parent, FALSE);
        parentDisabled = true;
    } else if (m_parent) {
        parentWasDisabled = true;
    }

    // Cleared before the dialog is made, because a WM_INITDIALOG handler may already call
    // EndDialogLoop. Its quit message then waits in the queue and ends the loop below at once.
    m_quitPosted = false;
    HWND dialog = CreateModelessDialog(m_module, m_templateId, m_parent, &CDialogBase::StaticDialogProc,
                                       reinterpret_cast<LPARAM>(this));
    // A dialog that destroyed itself while it was being made counts as one
    // that could not be made (no loop would ever end for it).
    if (!dialog || !IsWindow(dialog)) {
        if (parentDisabled) EnableWindow(m_parent, TRUE);
        return -1;
    }

    // Set only once the dialog is known to exist. A WM_DESTROY during creation finds it false and
    // posts no quit message that the caller's loop would pick up.
    m_loopRunning = true;
    MSG msg = {};
    bool quitReceived = false;
    for (;;) {
        // The null window takes messages for all windows of the thread, so the host's other
        // windows keep painting and answering.
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            quitReceived = true;
            break;
        }
        if (got == -1) break;
        // The derived class sees a message before IsDialogMessageW does, so it can take keys such
        // as Tab or Enter. A message IsDialogMessageW handled is already dispatched and must not
        // be dispatched twice.
        if (FilterMessage(&msg)) continue;
        if (IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Cleared before DestroyWindow, whose WM_DESTROY would otherwise post a quit message of -1
    // into the caller's loop.
    m_loopRunning = false;

    DestroyWindow(dialog);
    if (parentDisabled) EnableWindow(m_parent, TRUE);
    // EndDialog enables the owner; a parent that was disabled before the
    // dialog (by an outer dialog of the host) stays disabled.
    if (parentWasDisabled && IsWindow(m_parent) && IsWindowEnabled(m_parent)) EnableWindow(m_parent, FALSE);

    int result = static_cast<int>(msg.wParam);
    // A quit message meant for an outer loop (the host's) ends this dialog
    // as well, but is not swallowed.
    if (quitReceived && !m_quitPosted) PostQuitMessage(result);
    return result;
}

// Call it on the dialog's own thread, since PostQuitMessage reaches only the calling thread's
// queue. EndDialog merely hides a modeless dialog and enables its owner; DoModal destroys the
// window after the loop.
void CDialogBase::EndDialogLoop(int result)
{
    if (!m_hWnd) return;
    EndDialog(m_hWnd, result);
    m_quitPosted = true;
    PostQuitMessage(result);
}

void CDialogBase::OverrideDbcsEnabled(int enabled)
{
    // Folds the input to three states: -7 is stored as -1, and 5 as 1.
    g_dbcsOverride.store(enabled < 0 ? -1 : (enabled ? 1 : 0));
}

// The caller owns the returned font and must delete it. Only the dialog itself is given the font
// here; ApplyReplacementFont passes it on to the children.
HFONT CDialogBase::ReplaceDbcsFont(HWND hDlg)
{
    int overridden = g_dbcsOverride.load();
    bool dbcsEnabled = overridden >= 0 ? overridden != 0 : GetSystemMetrics(SM_DBCSENABLED) != 0;
    if (!dbcsEnabled) return nullptr;
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(hDlg, WM_GETFONT, 0, 0));
    if (!dialogFont) return nullptr;
    LOGFONTW logFont = {};
    if (!GetObjectW(dialogFont, sizeof(logFont), &logFont)) return nullptr;
    if (lstrcmpW(logFont.lfFaceName, L"MS Sans Serif") != 0 && lstrcmpW(logFont.lfFaceName, L"Helv") != 0)
        return nullptr;

    int pixelsY = 1;
    if (HDC dc = GetDC(hDlg)) {
        pixelsY = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(hDlg, dc);
        // MulDiv answers -1 for a zero divisor, so the resolution is kept at 1 or more.
        if (pixelsY <= 0) pixelsY = 1;
    }
    // A negative lfHeight is a character height in pixels: -13 at 96 dots per inch gives 10
    // points. A height of zero or more is used as it stands.
    int points = logFont.lfHeight < 0 ? -MulDiv(logFont.lfHeight, 72, pixelsY) : logFont.lfHeight;

    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock) stock = GetStockObject(SYSTEM_FONT);
    if (!stock) return nullptr;
    LOGFONTW stockFont = {};
    if (!GetObjectW(stock, sizeof(stockFont), &stockFont)) return nullptr;
    // 10 points at 96 dots per inch become -13 again. For 8 points, or no usable size, the stock
    // font keeps its own height.
    if (points != 8 && points > 0) stockFont.lfHeight = -MulDiv(points, pixelsY, 72);

    HFONT font = CreateFontIndirectW(&stockFont);
    if (font) SendMessageW(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return font;
}

HFONT CDialogBase::ApplyReplacementFont(HWND hDlg)
{
    HFONT font = ReplaceDbcsFont(hDlg);
    if (font) EnumChildWindows(hDlg, SetChildFontProc, reinterpret_cast<LPARAM>(font));
    return font;
}

void CDialogBase::CentreOnScreen(HWND hDlg, UINT extraFlags)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT rect = {};
    GetWindowRect(hDlg, &rect);
    // Same as (screen width - window width) / 2: on a 1024 pixel screen a window from 100 to 500
    // moves to 312, leaving 312 on both sides.
    int x = (rect.left + screenWidth - rect.right) / 2;
    int y = (rect.top + screenHeight - rect.bottom) / 2;
    SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | extraFlags);
}

INT_PTR CALLBACK CDialogBase::StaticDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CDialogBase*>(lParam);
        if (!self) return FALSE;
        self->m_hWnd = hDlg;
        self->BindControls(hDlg);
        // Until this line the window has no object, so messages that BindControls causes do not
        // reach DialogProc.
        SetWindowData(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        if (HFONT font = ApplyReplacementFont(hDlg)) {
            if (self->m_font) DeleteObject(self->m_font);
            self->m_font = font;
        }
        CentreOnScreen(hDlg, SWP_NOACTIVATE);
        return self->DialogProc(hDlg, message, wParam, lParam);
    }

    // Null until WM_INITDIALOG has stored the object; messages such as WM_SETFONT arrive before
    // that.
    auto* self = reinterpret_cast<CDialogBase*>(GetWindowData(hDlg, DWLP_USER));
    if (message == WM_DESTROY) {
        if (!self) return 0;
        if (self->m_font) {
            DeleteObject(self->m_font);
            self->m_font = nullptr;
        }
        // A dialog destroyed while its loop runs (its parent went away, or
        // somebody destroyed it) ends the loop instead of leaving it waiting.
        if (self->m_loopRunning && !self->m_quitPosted) {
            // Marks the quit as the dialog's own, so DoModal returns -1 without posting it again.
            self->m_quitPosted = true;
            PostQuitMessage(-1);
        }
        return self->DialogProc(hDlg, message, wParam, lParam);
    }
    if (!self) return -1;
    return self->DialogProc(hDlg, message, wParam, lParam);
}
