/*
 * Gives the preferences tests their hands and eyes on the dialog and the system around it. While a
 * CHelpRecorder lives, the dialog's help calls land in three recording functions, which reach the
 * recorder through one global pointer and answer with what the test set in it. Other helpers read,
 * write and compare registry keys, and click the notification list with real mouse input, waiting
 * for each effect because input and painting lag behind. The service helpers poll the service
 * manager, since starting and removing a service finish some time after the call that asks for
 * them.
 */
#include "PrefTestEnv.h"

#include "KitTestEnv.h"
#include "MessagePump.h"

#include "JovEnvDlg.h"
#include "JovwatchSetting.h"
#include "PreferencesHelp.h"
#include "SimFixture.h"
#include "TrayRegistration.h"
#include "ProcessWatch.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdint>
#include <map>

namespace pref {

namespace {

// The recording functions are plain callbacks without a context argument, so this is their only
// way to the recorder. It holds one recorder at a time: a second one would take over the calls,
// and its end would clear the pointer for both.
CHelpRecorder* g_recorder = nullptr;

// Only these four commands carry a table of DWORD pairs. For the others the data is something
// else, and reading it as a table would go astray.
std::vector<DWORD> TableOf(UINT command, DWORD_PTR data)
{
    std::vector<DWORD> table;
    if (command != HELP_WM_HELP && command != HELP_CONTEXTMENU && command != 0x11 /* HH_TP_HELP_CONTEXTMENU */ &&
        command != 0x12 /* HH_TP_HELP_WM_HELP */)
        return table;
    const DWORD* row = reinterpret_cast<const DWORD*>(data);
    // Stops after 100 rows should the closing pair of zeros be missing. That pair is kept in the
    // result: a table of 100, 0x3000, 0, 0 gives four elements. A null table gives none.
    for (int i = 0; row && i < 200; i += 2) {
        table.push_back(row[i]);
        table.push_back(row[i + 1]);
        if (row[i] == 0 && row[i + 1] == 0) break;
    }
    return table;
}

HWND RecordHtmlHelp(HWND, const wchar_t* file, UINT command, DWORD_PTR data)
{
    if (!g_recorder) return nullptr;
    // The strings are copied because the caller's pointers need not outlive the call, and a null
    // file becomes an empty string, since a wstring can't be built from null.
    HelpCall call = {'H', command, file ? file : L"", TableOf(command, data), L""};
    const HH_WINTYPE* setType = command == HH_SET_WIN_TYPE ? reinterpret_cast<const HH_WINTYPE*>(data) : nullptr;
    if (setType && setType->pszCaption) call.caption = setType->pszCaption;
    g_recorder->calls.push_back(call);
    if (command != HH_GET_WIN_TYPE) return nullptr;
    // Static because the caller gets a pointer to it and reads it after this function has
    // returned. Each query resets it, so nothing of an earlier caption remains.
    static HH_WINTYPE type;
    type = HH_WINTYPE();
    type.cbStruct = sizeof type;
    type.pszCaption = g_recorder->winTypeCaption;
    // Without a caption the caller's pointer is left untouched. The result is set separately, so a
    // test can answer -1 and still supply a window type.
    if (g_recorder->winTypeCaption && data) *reinterpret_cast<HH_WINTYPE**>(data) = &type;
    return g_recorder->winTypeResult;
}

BOOL RecordWinHelp(HWND, const wchar_t* file, UINT command, ULONG_PTR data)
{
    if (g_recorder) g_recorder->calls.push_back({'W', command, file ? file : L"", TableOf(command, data)});
    return TRUE;
}

// Shows no menu: it notes the first item's id and text and returns the test's answer as the chosen
// command, 0 standing for a dismissed menu.
int RecordMenu(HMENU menu, UINT, int, int, HWND)
{
    if (!g_recorder) return 0;
    wchar_t text[64] = L"";
    GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
    g_recorder->calls.push_back({'M', GetMenuItemID(menu, 0), text, {}});
    return g_recorder->menuAnswer;
}

const PreferencesHelpCalls kRecording = {RecordHtmlHelp, RecordWinHelp, RecordMenu};

} // namespace

// Both drivers' tests use the module from the first driver's folder.
std::wstring ResourcePath()
{
    return CSimFixture::InstallFolder(1) + L"\\" + JovSim::kResDll;
}

std::wstring ProfilePath(int driver)
{
    return CSimFixture::ProfilePath(driver);
}

const wchar_t* DriverName(int driver)
{
    return driver == 1 ? JovSim::kDriverName : JovSim::kDriverName2;
}

const wchar_t* ModelId(int driver)
{
    return driver == 1 ? JovSim::kModelId : JovSim::kModelId2;
}

std::wstring FreshEntry(const wchar_t* printer)
{
    wchar_t path[MAX_PATH] = L"";
    if (CreateMonitoringReg(printer, path, MAX_PATH) <= 0) return std::wstring();
    return path;
}

// A value of another type than REG_DWORD also counts as missing, because the type filter makes the
// read fail.
DWORD Dword(const std::wstring& key, const wchar_t* name, DWORD missing)
{
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return missing;
    return value;
}

void SetDword(const std::wstring& key, const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof value);
}

void DeleteValue(const std::wstring& key, const wchar_t* name)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name);
}

std::wstring Snapshot(const std::wstring& key)
{
    std::wstring out;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return L"<none>";
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The sizes are both input and output of the enumeration, so they are set anew for each
        // value; otherwise a short name would limit the next one.
        DWORD nameSize = 256, type = 0, dataSize = 0;
        BYTE data[1024];
        dataSize = sizeof data;
        if (RegEnumValueW(handle, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        out += name;
        out += L"=";
        for (DWORD b = 0; b < dataSize; ++b) out += std::to_wstring(data[b]) + L",";
        out += L";";
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        if (RegEnumKeyExW(handle, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out += L"[" + std::wstring(name) + L"]{" + Snapshot(key + L"\\" + name) + L"}";
    }
    RegCloseKey(handle);
    return out;
}

int RunPreferences(int driver, const wchar_t* printer, CDialogScript& script)
{
    // The script is armed before the call because the dialog runs inside it, and nothing after it
    // executes until the dialog has closed.
    script.Arm();
    return JovwatchSetting(printer, DriverName(driver), JovSim::kPortName, ModelId(driver),
                           ProfilePath(driver).c_str(), ResourcePath().c_str());
}

std::vector<std::pair<int, int>> ListItems(HWND dialog)
{
    std::vector<std::pair<int, int>> items;
    HWND list = GetDlgItem(dialog, CJovEnvDlg::ItemNotifyList);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        // The message carries a pointer that Windows doesn't translate between processes, so the
        // dialog has to run in this one.
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        items.push_back({static_cast<int>(item.lParam), item.iImage});
    }
    return items;
}

void ClickListIcon(HWND dialog, int index)
{
    HWND list = GetDlgItem(dialog, CJovEnvDlg::ItemNotifyList);
    // The list arranges its items at its first paint, which a loaded
    // machine may not have reached yet: the place is asked for once the
    // list is painted, and the click is sent once the list is the window
    // at that place on the screen.
    PumpMessagesUntil(
        [&] {
            RedrawWindow(list, nullptr, nullptr, RDW_UPDATENOW);
            return IsWindowVisible(list) && !GetUpdateRect(list, nullptr, FALSE);
        },
        10000);
    // Scrolling comes before asking for the rectangle, as it can move the item.
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT icon = {};
    // On input the left member says which part of the item is wanted; the answer then overwrites
    // it.
    icon.left = LVIR_ICON;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&icon));
    POINT at = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    POINT screen = at;
    ClientToScreen(list, &screen);
    PumpMessagesUntil([&] { return WindowFromPoint(screen) == list; }, 10000);
    // A real click: the list reads its place from the message position.
    // It goes through the input queue, which a loaded machine empties late:
    // the click has landed when the item's switch shows its other picture
    // and no button message is left queued (a click still queued would
    // land at the place of the next one).
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The picture before the click is the reference: the wait below ends only once it differs.
    const int before = item.iImage;
    SetCursorPos(screen.x, screen.y);
    // The place goes with the click itself: a loaded display may bring in a
    // pointer move from before the SetCursorPos after it.
    INPUT input[2] = {};
    for (INPUT& event : input) {
        event.type = INPUT_MOUSE;
        // Absolute mouse input counts from 0 to 65535 across the primary screen. On a screen 1024
        // wide, x = 512 gives 512 * 65535 / 1023, rounded to 32800, and the last pixel, 1023,
        // gives 65535.
        event.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        event.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    EXPECT_TRUE(PumpMessagesUntil(
        [&] {
            SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            // The high word tells what is in the queue now; the low word would tell what arrived
            // since the last look.
            return item.iImage != before && (HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) & QS_MOUSEBUTTON) == 0;
        },
        30000))
        << "the click on list item " << index << " did not toggle it within 30 s";
}

COLORREF MostCommonColour(HWND window, const RECT& area)
{
    // Paints at once, child windows included, so that the shot below doesn't catch an older
    // picture.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (area.right <= area.left || area.bottom <= area.top) return CLR_INVALID;
    const kit::CClientShot shot(window);
    std::map<COLORREF, int> counts;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF colour = shot.At(x, y);
            // Points for which the shot has no colour are left out, so they can't win the count.
            if (colour != CLR_INVALID) ++counts[colour];
        }
    COLORREF best = CLR_INVALID;
    int most = 0;
    for (const auto& c : counts)
        if (c.second > most) {
            best = c.first;
            most = c.second;
        }
    return best;
}

CHelpRecorder::CHelpRecorder()
{
    // The pointer is set before the functions are installed and cleared after they are withdrawn,
    // so a call between the two steps always finds a recorder.
    g_recorder = this;
    SetPreferencesHelpCalls(&kRecording);
}

CHelpRecorder::~CHelpRecorder()
{
    SetPreferencesHelpCalls(nullptr);
    g_recorder = nullptr;
}

std::wstring CHelpRecorder::LastTopic() const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == 'H' && it->command == HH_DISPLAY_TOPIC) return it->file;
    return std::wstring();
}

int CHelpRecorder::Count(char kind, UINT command) const
{
    int n = 0;
    for (const HelpCall& call : calls)
        if (call.kind == kind && call.command == command) ++n;
    return n;
}

// Gives -2 when the service manager can't be reached, -1 when the service can't be opened and 0
// when its status can't be read. Real states start at 1, so none of these collides with one.
int ServiceState()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return -2;
    SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_STATUS);
    int state = -1;
    if (service) {
        SERVICE_STATUS status = {};
        state = QueryServiceStatus(service, &status) ? static_cast<int>(status.dwCurrentState) : 0;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

bool WaitForServiceState(int state, DWORD milliseconds)
{
    // The state is checked before the time, so even a limit of 0 looks once. A limit of 250 looks
    // at 0, 100, 200 and 300 ms; the time spent in the checks themselves isn't counted.
    for (DWORD waited = 0;; waited += 100) {
        if (ServiceState() == state) return true;
        if (waited >= milliseconds) return false;
        Sleep(100);
    }
}

std::wstring ServiceBinary()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return std::wstring();
    std::wstring path;
    if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_CONFIG)) {
        DWORD needed = 0;
        // This first call only asks for the size. The path then lies in the same buffer behind the
        // structure, so it is copied out before the buffer goes.
        QueryServiceConfigW(service, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed + 16);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed) &&
            config->lpBinaryPathName)
            path = config->lpBinaryPathName;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return path;
}

std::wstring ServiceFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring(folder) + L"\\KAVRI\\QDJ!3 SSRP";
}

std::wstring ServiceCopy()
{
    return ServiceFolder() + L"\\vormsrv.exe";
}

void RemoveService()
{
    if (ServiceState() != -1) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::wstring program = CSimFixture::BinFile(L"vormsrv.exe");
        // The quotes keep a path with spaces together as one argument. The line is a string of its
        // own because process creation may write into the buffer it is given.
        std::wstring line = L"\"" + program + L"\" /R";
        if (StartTestProcess(program.c_str(), &line[0], FALSE, 0, &startup, &process)) {
            WaitForSingleObject(process.hProcess, 20000);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        // The end of the program isn't yet the end of the service: the manager keeps a deleted
        // service until its last handle is closed.
        WaitForServiceState(-1, 10000);
    }
    // Comes last, as Windows won't delete the file of a running program, and also when no service
    // was found, so that a stray copy goes too.
    DeleteFileW(ServiceCopy().c_str());
}

bool InstallService()
{
    // The dialog is never shown; the object serves only to call SetSRP with the second driver's
    // settings. If that fails, the wait for the running state is skipped.
    CJovEnvDlg dialog(nullptr);
    dialog.SetPrinterInfo(kSharedPrinter, DriverName(2), JovSim::kPortName, ModelId(2), ProfilePath(2).c_str(),
                          ResourcePath().c_str());
    dialog.LoadResourceDll();
    return dialog.SetSRP(1) == 1 && WaitForServiceState(SERVICE_RUNNING);
}

namespace {

// Removing goes the same way as setting, so the key is created if absent and only the value is
// taken out. If the key can't be opened for writing, nothing changes and the caller isn't told.
void SetMachineValue(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size, bool set)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (set)
        RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size);
    else
        RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

} // namespace

void SetShared(bool shared)
{
    const wchar_t text[] = L"SHARE";
    // The size of the array includes the closing zero, as a REG_SZ value needs: 6 characters, 12
    // bytes.
    SetMachineValue(L"Software\\KAVRI\\ZXPrinter\\ZXRequestRouter", L"ZXP01", REG_SZ, text, sizeof text, shared);
}

void SetAllowMonitoring(DWORD allowed)
{
    SetMachineValue(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", REG_DWORD, &allowed, sizeof allowed,
                    true);
}

void SetZxApiSetFolder(const std::wstring& folder)
{
    // The closing zero is counted here by hand: a folder of 4 characters is stored as 10 bytes.
    SetMachineValue(L"Software\\KAVRI\\ZXAPIInfo", L"InstallDir", REG_SZ, folder.c_str(),
                    static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)), !folder.empty());
}

} // namespace pref
