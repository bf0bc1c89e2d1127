/*
 * Drives modal pop-ups from inside their own message loop, so that a test can act on a window
 * while the call that opened it has not yet returned. RunSteps publishes the steps and counters
 * through globals, sets two thread hooks and a timer, then makes the blocking call; the hooks
 * count dialogs and OnTimer hands a matching window to the next step. Because of those globals one
 * RunSteps must not be started inside another. SetUp and TearDown frame this with registry keys,
 * the site number file and an opener that records addresses instead of opening them.
 */
#include "PopupEnv.h"

#include "CMainFrameBase.h"
#include "KitTestEnv.h"
#include "MonitoredPrinterEntry.h"
#include "PackageUrl.h"
#include "SimFixture.h"

#include <shlobj.h>

// Static because the opener is a plain function without access to the fixture; SetUp empties it
// for the next test.
std::vector<std::wstring> PopupEnv::openedUrls;

namespace {

INT_PTR RecordUrl(HWND, const wchar_t* url)
{
    PopupEnv::openedUrls.push_back(url ? url : L"");
    return 42;
}

std::wstring SiteNumberFile()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE);
    return std::wstring(folder) + L"\\KAVRI\\NUVIRAJP.DAT";
}

// The run's state: the steps, the watch counters and the timer.
std::vector<PopupStep>* g_steps = nullptr;
size_t g_next = 0;
DWORD g_started = 0;
int* g_created = nullptr;
int* g_shown = nullptr;
HHOOK g_cbt = nullptr;
HHOOK g_calls = nullptr;

// "#32770" is the window class Windows gives to standard dialogs. Longer class names are cut to 15
// characters and still cannot match.
bool IsDialog(HWND window)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return wcscmp(name, L"#32770") == 0;
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && g_created && IsDialog(reinterpret_cast<HWND>(wParam)))
        ++*g_created;
    return CallNextHookEx(g_cbt, code, wParam, lParam);
}

// Counts a dialog when a position change carries SWP_SHOWWINDOW, so one that is created but closed
// before it appears raises only the created count.
LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED && g_shown && IsDialog(call->hwnd) &&
        (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW))
        ++*g_shown;
    return CallNextHookEx(g_calls, code, wParam, lParam);
}

struct Search {
    int itemId;
    HWND found;
};

BOOL CALLBACK FindWindowWithItem(HWND window, LPARAM param)
{
    Search* search = reinterpret_cast<Search*>(param);
    // A modal dialog disables its owner, so asking for an enabled window passes over the owner and
    // finds the dialog in front.
    if (IsWindowVisible(window) && IsWindowEnabled(window) && GetDlgItem(window, search->itemId)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindThreadWindow(int itemId)
{
    Search search = {itemId, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindWindowWithItem, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // A timer message already queued can still arrive after KillTimer; by then the steps are gone
    // and this test stops it.
    if (!g_steps)
        return;
    if (g_next < g_steps->size()) {
        PopupStep& step = (*g_steps)[g_next];
        if (HWND window = FindThreadWindow(step.itemId)) {
            // Advanced before the action runs, because the action may open a window with its own
            // message loop. The timer then fires again inside it and must find the next step, not
            // repeat this one.
            ++g_next;
            step.act(window);
        }
        return;
    }
    // A pop-up the test left open.
    if (GetTickCount() - g_started > 15000) {
        if (HWND popup = FindThreadWindow(IDC_POPUP_PICTURE))
            SendMessageW(popup, WM_COMMAND, IDC_POPUP_CLOSE, 0);
    }
}

} // namespace

void PopupEnv::SetUp()
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    entryKey = PrepareEntry(JovSim::kPrinterName);
    ASSERT_FALSE(entryKey.empty());
    openedUrls.clear();
    // Set before a test can click the ordering button, so no browser is started.
    SetPackageUrlOpener(&RecordUrl);
    SetSiteNumberFile(nullptr);
}

void PopupEnv::TearDown()
{
    SetPackageUrlOpener(nullptr);
    // The IC_JP keys go even when the entry was there before the test, while the entries
    // themselves are deleted only if PrepareEntry created them.
    for (const std::wstring& key : m_icJpKeys)
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    for (const std::wstring& key : m_createdEntries)
        DeleteTargetPrnKey(key.c_str());
    SetSiteNumberFile(nullptr);
    kit::PumpPending();
}

// Both key functions return 0 on success. An empty result means the entry could be neither found
// nor made, which SetUp turns into a failure.
std::wstring PopupEnv::PrepareEntry(const wchar_t* printer)
{
    wchar_t path[MAX_PATH] = {};
    if (GetTargetPrnKey(printer, FALSE, path, MAX_PATH) != 0) {
        if (CreateTargetPrnKey(printer, FALSE, path, MAX_PATH) != 0)
            return std::wstring();
        m_createdEntries.push_back(path);
    }
    return path;
}

void PopupEnv::MakeInkKey(const std::wstring& entry, const wchar_t* inkNumber, const wchar_t* colour, DWORD disable)
{
    const std::wstring icJp = entry + L"\\IC_JP";
    // Noted before the key is made, so TearDown clears up even if a check below ends this function
    // early.
    m_icJpKeys.push_back(icJp);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, icJp.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegSetValueExW(key, L"Disable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disable), sizeof disable);
    RegCloseKey(key);
    if (!colour)
        return;
    const std::wstring ink = icJp + L"\\PopupInk" + inkNumber;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, ink.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    // An existing ink key is opened, not replaced: a second call changes Color and leaves other
    // values such as IsPopup alone.
    RegSetValueExW(key, L"Color", 0, REG_SZ, reinterpret_cast<const BYTE*>(colour),
                   static_cast<DWORD>((wcslen(colour) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

DWORD PopupEnv::InkDword(const std::wstring& entry, const wchar_t* inkNumber, const wchar_t* name, DWORD missing)
{
    const std::wstring ink = entry + L"\\IC_JP\\PopupInk" + inkNumber;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A missing key, a missing value and a value of another type all give the caller's substitute.
    if (RegGetValueW(HKEY_CURRENT_USER, ink.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return missing;
    return value;
}

void PopupEnv::SetSiteNumberFile(const wchar_t* siteNumber)
{
    const std::wstring file = SiteNumberFile();
    if (!siteNumber) {
        DeleteFileW(file.c_str());
        return;
    }
    CreateDirectoryW(file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
    ASSERT_TRUE(WritePrivateProfileStringW(L"ShopInfo", L"SiteNo", siteNumber, file.c_str()));
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
}

int PopupEnv::RunSteps(const std::function<void()>& call, std::vector<PopupStep> steps)
{
    dialogsCreated = 0;
    dialogsShown = 0;
    // Points at this function's own parameter, so it must be cleared again before returning.
    g_steps = &steps;
    g_next = 0;
    g_started = GetTickCount();
    g_created = &dialogsCreated;
    g_shown = &dialogsShown;
    g_cbt = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    g_calls = SetWindowsHookExW(WH_CALLWNDPROCRET, CallHook, nullptr, GetCurrentThreadId());
    UINT_PTR timer = SetTimer(nullptr, 0, 30, OnTimer);
    // Blocks while a pop-up is open; its message loop delivers the timer. A call that shows
    // nothing returns with no step run.
    call();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(g_calls);
    UnhookWindowsHookEx(g_cbt);
    g_created = nullptr;
    g_shown = nullptr;
    g_steps = nullptr;
    const int ran = static_cast<int>(g_next);
    // Pumped after the globals are cleared, so late messages neither run a step nor change the
    // counts.
    kit::PumpPending();
    return ran;
}

// Text beyond 255 characters is cut, and a missing item gives an empty text.
std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

std::wstring WindowTitle(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

void Click(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(nullptr, button) << id;
    // Sent, not posted: the click has been handled on return, so a test must read the window
    // before it clicks the closing button.
    SendMessageW(button, BM_CLICK, 0, 0);
}

COLORREF PictureCentre(HWND popup)
{
    HWND picture = GetDlgItem(popup, IDC_POPUP_PICTURE);
    // Reads the colour from the redrawn item itself, so a test checks what was painted rather than
    // which bitmap was chosen.
    kit::CClientShot shot = kit::Redraw(picture);
    return shot.At(shot.Width() / 2, shot.Height() / 2);
}
