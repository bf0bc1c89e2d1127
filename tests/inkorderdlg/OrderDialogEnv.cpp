#include "OrderDialogEnv.h"

#include "InkOrderDlgCall.h"
#include "KitTestEnv.h"
#include "MonitoredPrinterEntry.h"
#include "OrderKeyHelpers.h"
#include "SimFixture.h"
#include "SimPrinterFiles.h"

std::vector<std::wstring> OrderDialogEnv::openedUrls;
int OrderDialogEnv::questions = 0;

namespace {

// The key is that of kDriverName even when a test's request names another driver.
std::wstring DriverOrderKey() { return std::wstring(L"Software\\KAVRI\\") + JovSim::kDriverName + L" IO_URL"; }

// Deleted before and after each test, so a value that EntryDword finds was written during that
// test.
const wchar_t* const kEntryValues[] = {
    L"InkOrderLevel_1", L"InkOrderLevel_2", L"InkOrderLevel_3", L"InkOrderLevel_4", L"InkOrderLevel_5",
    L"InkOrderLevel_6", L"InkOrderLevel_7", L"InkOrderLevel_8", L"InkOrderDisable", L"IoEnablePopup",
};

// Answers at once, so no message box holds up the run.
int AskYes(HWND, const wchar_t*, const wchar_t*, UINT)
{
    ++OrderDialogEnv::questions;
    return IDOK;
}

// A null address is kept as an empty string, so the call still counts in openedUrls.
void RecordUrl(const wchar_t* url) { OrderDialogEnv::openedUrls.push_back(url ? url : L""); }

// The dialog run's timer: finds the dialog of this thread and acts once.
std::function<void(HWND)> g_act;
bool g_acted = false;
DWORD g_started = 0;
UINT_PTR g_timer = 0;

// Hidden windows are passed over, so the test's function first sees the dialog once it is shown.
// Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindOrderDialog(HWND window, LPARAM found)
{
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    if (IsWindowVisible(window) && wcscmp(caption, L"JOV Sim Ink Order") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnDialogTimer(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindOrderDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    if (!g_acted) {
        // Set before the call: the test's function may let messages through, and a further tick
        // must not start it again.
        g_acted = true;
        auto act = g_act;
        if (act)
            act(dialog);
        return;
    }
    // A dialog the test left open.
    if (GetTickCount() - g_started > 10000)
        DestroyWindow(dialog);
}

} // namespace

void OrderDialogEnv::SetUp()
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    ASSERT_NE(nullptr, kit::ResModule());
    wchar_t path[MAX_PATH] = {};
    // Nonzero means there is no entry yet. Only an entry created here is deleted in TearDown.
    if (GetTargetPrnKey(JovSim::kPrinterName, FALSE, path, MAX_PATH) != 0) {
        ASSERT_EQ(0, CreateTargetPrnKey(JovSim::kPrinterName, FALSE, path, MAX_PATH));
        m_createdEntry = true;
    }
    entryKey = path;
    for (const wchar_t* name : kEntryValues)
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entryKey.c_str(), name);

    openedUrls.clear();
    questions = 0;
    OrderUrlServices services = {&AskYes, &RecordUrl};
    SetOrderUrlServices(&services);
}

void OrderDialogEnv::TearDown()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverOrderKey().c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // Newest first, so a name set twice ends at its first state. If it was absent and then set
        // to "A" and "B", the saved states are absent and "A"; going back writes "A", then deletes
        // the value.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->present)
                RegSetValueExW(key, it->name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(it->text.c_str()),
                               static_cast<DWORD>((it->text.size() + 1) * 2));
            else
                RegDeleteValueW(key, it->name.c_str());
        }
        RegCloseKey(key);
    }
    m_saved.clear();
    for (const wchar_t* name : kEntryValues)
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entryKey.c_str(), name);
    if (m_createdEntry)
        DeleteTargetPrnKey(entryKey.c_str());
    SetOrderUrlServices(nullptr);
    m_printer.reset();
    kit::PumpPending();
}

InkOrderExpInfo OrderDialogEnv::Request(int orderType, const wchar_t* levels, const wchar_t* notifyCodes,
                                        const wchar_t* inkCodes)
{
    InkOrderExpInfo request = {};
    request.printerName = JovSim::kPrinterName;
    request.driverName = JovSim::kDriverName;
    request.portName = JovSim::kPortName;
    request.modelId = JovSim::kModelId;
    request.orderType = orderType;
    request.inkRemain = levels;
    request.orderUrl = JovSim::kInkOrderUrl;
    request.inkTankType = L"1";
    request.notifyCodes = notifyCodes;
    request.inkCodes = inkCodes;
    return request;
}

void OrderDialogEnv::SetDriverString(const wchar_t* name, const wchar_t* value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverOrderKey().c_str(), 0, KEY_ALL_ACCESS, &key));
    SavedValue saved = {name, false, L""};
    wchar_t text[512] = {};
    // One character is held back, so the zeroed buffer stays terminated even if the stored string
    // is not.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        saved.present = true;
        saved.text = text;
    }
    m_saved.push_back(saved);
    // A null value removes the string for the length of the test.
    if (value)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * 2));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

bool OrderDialogEnv::EntryDword(const wchar_t* name, DWORD* value) const
{
    // False for a missing value and also for one that is not a DWORD.
    DWORD size = sizeof *value;
    return RegGetValueW(HKEY_CURRENT_USER, entryKey.c_str(), name, RRF_RT_REG_DWORD, nullptr, value, &size) ==
           ERROR_SUCCESS;
}

void OrderDialogEnv::SetEntryDword(const wchar_t* name, DWORD value)
{
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CURRENT_USER, entryKey.c_str(), name, REG_DWORD, &value, sizeof value));
}

void OrderDialogEnv::UsePrinterDescription(const std::string& text)
{
    if (!m_printer)
        m_printer.reset(new CSimPrinterFiles);
    m_printer->Describe(text);
}

int OrderDialogEnv::RunDialog(const InkOrderExpInfo& request, std::function<void(HWND)> act, bool* acted)
{
    return RunWith([&request] { return ExpInkOrderDoModal(kit::ResModule(), &request); }, std::move(act), acted);
}

int OrderDialogEnv::RunWith(const std::function<int()>& run, std::function<void(HWND)> act, bool* acted)
{
    g_act = std::move(act);
    g_acted = false;
    g_started = GetTickCount();
    // Without a window the timer gets a new id, which KillTimer needs. The dialog's own message
    // loop delivers the ticks.
    g_timer = SetTimer(nullptr, 0, 30, OnDialogTimer);
    int result = run();
    KillTimer(nullptr, g_timer);
    g_timer = 0;
    // Stays false when no dialog came up, in which case the checks inside the test's function
    // never ran.
    if (acted)
        *acted = g_acted;
    // The function may hold references to the test's locals, so it is not kept past the run.
    g_act = nullptr;
    kit::PumpPending();
    return result;
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

void Click(HWND dialog, int id)
{
    // A missing button ends only this function; the caller goes on. BM_CLICK is sent, not posted,
    // so its effects can be checked right after the call.
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(nullptr, button) << id;
    SendMessageW(button, BM_CLICK, 0, 0);
}
