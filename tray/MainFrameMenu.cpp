// CMainFrame: the notification-area icon, the popup menu with its owner-drawn
// extended items, and the programs the menu starts.
#include "MainFrame.h"

#include "CmdInfo.h"
#include "DatReader.h"
#include "DatRegistry.h"
#include "DriverEnvironment.h"
#include "DriverRegistryKey.h"
#include "MenuCommand.h"
#include "PrinterAccess.h"
#include "RtlChecker.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TraceLog.h"

#include <shellapi.h>

#include <cwchar>
#include <cwctype>

namespace {

// Builds the path of the key that describes one driver's extended menu. BuildExMenu reads
// "Separators" from it, and IsInkOrderMenu reads values named by IdName.
CWideString MenuKey(const wchar_t* driver)
{
    CWideString key;
    key.Printf(L"%s%s\\Menu", kDriverKeyBase, driver);
    return key;
}

CWideString IdName(UINT id)
{
    CWideString name;
    name.Printf(L"%u", id);
    return name;
}

// Writes the text together with its terminating null, so "AB" takes (2 + 1) * 2 = 6 bytes. The
// file is closed before its name goes on a command line, so that the started program does not meet
// a handle still open for writing. An empty file name counts as failure, because the callers
// append GetName() without a check.
bool WriteTextFile(CTempFile& file, const CWideString& text)
{
    DWORD bytes = static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t));
    if (!file.Write(text.GetText(), bytes)) return false;
    file.Close();
    return file.GetName() != nullptr && file.GetName()[0] != L'\0';
}

} // namespace

// With add set, fills m_nid and registers the icon. With add zero, changes the picture and tip of
// the icon already registered, relying on the window, id and flags that an earlier add left in
// m_nid, and returns 1 whatever the shell answers.
int CMainFrame::SetTrayIcon(DWORD index, int add)
{
    if (index > 2) index = 0;
    // The tip holds 128 characters including the terminator, so a longer name fails here, before
    // wcscpy and before m_nid is touched.
    if (wcslen(DisplayName()) > 127) return 0;
    wcscpy(m_nid.szTip, DisplayName());
    if (!add) {
        m_nid.hIcon = m_hIcons[index];
        Shell_NotifyIconW(NIM_MODIFY, &m_nid);
        return 1;
    }
    m_nid.cbSize = NOTIFYICONDATAW_V2_SIZE;
    m_nid.hWnd = m_hWnd;
    m_nid.uID = 0;
    m_nid.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
    for (int i = 0; i < 3; ++i) {
        // m_hBitmap is used as a module handle, the source of the icon resources. Icons loaded
        // earlier are kept, so a second add does not load them again.
        if (m_hIcons[i] == nullptr)
            m_hIcons[i] = static_cast<HICON>(
                LoadImageW(m_hBitmap, MAKEINTRESOURCEW(kTrayIconFirst + i), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    }
    m_nid.hIcon = m_hIcons[index];
    if (!Shell_NotifyIconW(NIM_ADD, &m_nid)) {
        m_nid.hWnd = nullptr;
        return 0;
    }
    return 1;
}

// Reads the icon choice again and shows it. The result is 0 only when there is no key path or the
// key does not open; a missing value, or one of the wrong size, keeps the present icon and still
// gives 1.
int CMainFrame::ReloadIconSelection()
{
    HKEY key = nullptr;
    if (m_szKeyPath[0] == L'\0' || RegOpenKeyExW(HKEY_CURRENT_USER, m_szKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    LONG r = RegQueryValueExW(key, L"TrayIconSelected", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && size == sizeof value) {
        m_dwIconSelected = value > 2 ? 0 : value;
        SetTrayIcon(m_dwIconSelected, 0);
    }
    UpdateWindow(m_hWnd);
    return 1;
}

// Handles the mouse messages that arrive through WM_TRAY_NOTIFY. ChkDelPrn is asked only when
// m_fIconInstall is not set, and a zero from it closes the program instead of opening anything.
// The result is 1 when that close was posted and 0 otherwise, even for the close by key
// combination.
int CMainFrame::OnTrayNotify(WPARAM id, LPARAM message)
{
    if (message == WM_LBUTTONDBLCLK) {
        if (m_fIconInstall || ChkDelPrn() != 0) {
            OnPrinterStatus();
            return 0;
        }
        TrayLogWrite(L"Post WM_CLOSE(1)");
        // Posted rather than sent, so this handler returns before the window processes the close.
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return 1;
    }
    if (message == WM_RBUTTONDOWN) {
        if (!m_fIconInstall && ChkDelPrn() == 0) {
            TrayLogWrite(L"Post WM_CLOSE(2)");
            PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
            return 1;
        }
        // The window must be in the foreground before the popup opens; otherwise the menu stays up
        // when the user clicks elsewhere.
        SetForegroundWindow(m_hWnd);
        SetFocus(m_hWnd);
        // The high bit means that the key is down now. Ctrl, Shift and Space held during the right
        // click end the program instead of showing the menu.
        if ((GetAsyncKeyState(VK_CONTROL) & 0x8000) && (GetAsyncKeyState(VK_SHIFT) & 0x8000) &&
            (GetAsyncKeyState(VK_SPACE) & 0x8000)) {
            TrayLogWrite(L"Post WM_CLOSE(3)");
            PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        }
        POINT cursor = {0, 0};
        GetCursorPos(&cursor);
        HMENU popup = m_hMenu != nullptr ? GetSubMenu(m_hMenu, 0) : nullptr;
        // Climbs to the first ancestor that is not a child window. As the popup's owner it
        // receives the commands and the measure and draw messages.
        HWND owner = m_hWnd;
        while (owner != nullptr && (GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
        if (popup != nullptr && owner != nullptr) {
            DrawMenuBar(owner);
            TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr);
        }
    }
    return 0;
}

// Judges the reading direction by the caption of the kCmdPreferences item, not by a system
// setting, so that item must already be in the popup. A missing or empty caption, or one above
// 1024 characters, gives 0.
int CMainFrame::IsRtlOS(HMENU popup)
{
    MENUITEMINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    if (!GetMenuItemInfoW(popup, kCmdPreferences, FALSE, &info)) return 0;
    TrayLogWriteNumber(L"StringSize", static_cast<int>(info.cch));
    if (info.cch == 0 || info.cch > 1024) return 0;
    wchar_t text[1026];
    info.dwTypeData = text;
    // The first query returned the length without the terminator, and the second needs room for
    // it. At the limit of 1024 this asks for 1025 characters, which fits the 1026 of the buffer.
    info.cch += 1;
    if (!GetMenuItemInfoW(popup, kCmdPreferences, FALSE, &info)) return 0;
    text[1025] = L'\0';
    TrayLogWriteText(L"EnvName", text);
    TrayLogWriteNumber(L"EnvNameLen", static_cast<int>(info.cch));
    bool rtl = CRtlChecker::HasRtlChar(text);
    TrayLogWriteText(L"RtlReading", rtl ? L"TRUE" : L"FALSE");
    return rtl ? 1 : 0;
}

// Wraps BuildExMenu so that each of its early returns still passes the line that clears
// m_pMenuData. The pointer refers to a local object and must not outlive this call.
int CMainFrame::AddExMenu(HMENU popup)
{
    TrayLogWrite(L"CMainFrame::AddExMenu");
    // Every value the menu needs comes from one reading of the set-up data
    // (each query alone finds the printer's driver and parses the file).
    CDatRegistry menuData;
    CDatReader().LoadPrinterData(m_szPrinterName, menuData);
    m_pMenuData = &menuData;
    const int result = BuildExMenu(popup);
    m_pMenuData = nullptr;
    return result;
}

// Walks the extended ids and appends an owner-drawn item for each one that has a menu value and a
// caption. A slot belongs to its id, not to its place in the menu, so skipped ids leave unused
// slots and the drawing code can get from an id back to its slot. A return of 0 from inside the
// loop leaves the items appended so far in the popup.
int CMainFrame::BuildExMenu(HMENU popup)
{
    // A separator stands only between items: the one that parts the
    // extended items from 900 and 901 comes with the first extended item,
    // and a listed position never puts a second one beside it.
    bool separated = false;

    wchar_t orderingName[kNameChars];
    GetDepExeName(orderingName, kNameChars);
    const int inkOrderAllowed = IsEnableInkOrder();
    // Stays 0 when no item matches; otherwise the lowest matching id is taken. An empty ordering
    // name matches nothing.
    UINT inkOrderId = 0;
    for (UINT id = kCmdExFirst; id <= kCmdExLast; ++id) {
        if (IsInkOrderMenu(id, orderingName)) {
            inkOrderId = id;
            break;
        }
    }
    wchar_t updateName[kNameChars];
    if (GetDriverUpdateExeName(updateName, kNameChars, nullptr, 0))
        TrayLogWrite(L"CMainFrame::AddExMenu  bIsDriverUpdate = TRUE");

    // Positions of the items that get a separator in front: "3,5" means the third and the fifth
    // item shown. At most 79 entries are read and the rest stay 0, which matches no item because
    // counting starts at 1.
    int separators[80] = {0};
    CWideString list = SetupValue(MenuKey(m_szDriverName), L"Separators");
    TrayLogWriteText(L"CMainFrame::AddExMenu : csSeparators", list);
    if (!list.IsEmpty()) {
        if (list.GetLength() > kNameChars - 1) return 0;
        wchar_t buffer[kNameChars];
        wcscpy(buffer, list);
        int index = 0;
        wchar_t* piece = buffer;
        while (piece != nullptr && index < 79) {
            wchar_t* comma = wcschr(piece, L',');
            if (comma != nullptr) *comma = L'\0';
            long n = wcstol(piece, nullptr, 10);
            // wcstol answers an overflow with LONG_MAX or LONG_MIN; such an entry stays 0.
            if (n != LONG_MAX && n != LONG_MIN) separators[index] = static_cast<int>(n);
            ++index;
            piece = comma != nullptr ? comma + 1 : nullptr;
        }
    }

    int itemCount = 0;
    // Entries are used up strictly in order, so the list has to ascend. With "5,3" the fifth item
    // takes the first entry, and the 3 is then compared only with counts already past it.
    int separatorIndex = 0;
    for (UINT id = kCmdExFirst; id <= kCmdExLast; ++id) {
        CWideString value = MenuValue(id);
        TrayLogWriteText(L"ValueName", IdName(id));
        if (value.IsEmpty()) continue;
        wchar_t text[kNameChars];
        text[0] = L'\0';
        if (m_hResource != nullptr && LoadStringW(m_hResource, id, text, kNameChars) <= 0) text[0] = L'\0';
        TrayLogWriteText(L"MenuName", text);
        if (id == inkOrderId && !inkOrderAllowed) text[0] = L'\0';
        if (text[0] == L'\0') continue;
        // Counts only items with a value and a caption, so the positions in "Separators" ignore
        // skipped ids, including an ink-order item that is not allowed.
        ++itemCount;
        if (m_pExMenu == nullptr || static_cast<int>(id - kCmdExFirst) >= m_exMenuCount) return 0;
        ExMenuSlot& slot = m_pExMenu[id - kCmdExFirst];
        slot.m_bitmap = m_hBitmap != nullptr ? LoadBitmapW(m_hBitmap, MAKEINTRESOURCEW(id)) : nullptr;
        TrayLogWriteNumber(L"Bmp Handle", slot.m_bitmap != nullptr ? 1 : 0);
        slot.m_commandId = static_cast<int>(id);
        slot.m_driverUpdate = updateName[0] != L'\0' && IsDriverUpdateMenu(id, updateName) != 0;
        TrayLogWriteNumber(L"ID", static_cast<int>(id));
        // The caption is appended to whatever the slot already holds, so both lengths count, and
        // the sum must leave room for the terminator.
        if (wcslen(slot.m_text) + wcslen(text) >= ExMenuSlot::kTextChars) return 0;
        wcscat(slot.m_text, text);
        // (After the checks that may end the menu: a separator is put only
        // before an item that follows it.)
        const bool listed = separatorIndex < 79 && itemCount == separators[separatorIndex];
        if (!separated || listed) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        separated = true;
        if (listed) ++separatorIndex;
        // For an owner-drawn item this pointer is only item data; OnMeasureItem and OnDrawItem
        // find the text through the id instead.
        BOOL appended = AppendMenuW(popup, MF_OWNERDRAW, id, reinterpret_cast<LPCWSTR>(slot.m_text));
        TrayLogWriteNumber(L"AppendMenu", appended);
    }
    return 1;
}

// Takes the file name out of "DepExe" in capitals: in "C:\Ink\Order.exe" the last backslash is at
// 6, so the text from 7 on gives "ORDER.EXE". IsInkOrderMenu depends on the capitals, since it
// searches a capitalised value.
int CMainFrame::GetDepExeName(wchar_t* out, int size)
{
    if (out == nullptr || size <= 0) return 0;
    out[0] = L'\0';
    CWideString value = DriverValue(L"DepExe");
    TrayLogWriteText(L"CMainFrame::GetDepExeName : csValue", value);
    if (value.IsEmpty()) return 0;
    int slash = value.FindLastChar(L'\\');
    CWideString name = slash >= 0 ? value.SubStringFrom(slash + 1) : value;
    name.ToUpper();
    if (!CopyTextBounded(out, size, name)) return 0;
    return 1;
}

// Only the existence of the key counts; nothing is read from it. CDriverRegistryKey is tried when
// the plain open fails.
int CMainFrame::IsEnableInkOrder()
{
    CWideString path;
    path.Printf(L"Software\\KAVRI\\%s IO_URL", m_szDriverName);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return 1;
    }
    CDriverRegistryKey routed(HKEY_LOCAL_MACHINE, path, 0, KEY_READ);
    return routed.IsOpen() ? 1 : 0;
}

// An item matches when its value holds both the ordering program's name and MENU, in any case: for
// "ORDER.EXE", "order.exe /menu" matches and "order.exe" alone does not. MenuValue is consulted
// only when the key cannot be opened; an open key without the value means no match.
int CMainFrame::IsInkOrderMenu(UINT id, const wchar_t* orderingName)
{
    if (orderingName == nullptr || orderingName[0] == L'\0') return 0;
    const CWideString menuKey = MenuKey(m_szDriverName);
    CWideString value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, menuKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // One zeroed character more than the query may fill, so the text ends even if the stored
        // string has no terminator.
        wchar_t data[kNameChars + 1];
        ZeroMemory(data, sizeof data);
        DWORD bytes = kNameChars * sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, IdName(id), nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            value = data;
        RegCloseKey(key);
    } else {
        value = MenuValue(id);
        TrayLogWriteText(L"CMainFrame::IsInkOrderMenu : csValue", value);
    }
    if (value.IsEmpty()) return 0;
    value.ToUpper();
    return value.FindText(orderingName) >= 0 && value.FindText(L"MENU") >= 0 ? 1 : 0;
}

// Splits "DriverUpdateName" into a capitalised file name and a folder that keeps its case and
// closing backslash: "C:\Upd\Run.exe" gives "RUN.EXE" and "C:\Upd\". A caller that needs only the
// name passes a null folder.
int CMainFrame::GetDriverUpdateExeName(wchar_t* name, int size, wchar_t* folder, int folderSize)
{
    if (name == nullptr || size <= 0) return 0;
    name[0] = L'\0';
    if (folder != nullptr && folderSize > 0) folder[0] = L'\0';
    CWideString value = DriverValue(L"DriverUpdateName");
    TrayLogWriteText(L"CMainFrame::GetDriverUpdateExeName : csValue", value);
    if (value.IsEmpty() || value.GetLength() >= MAX_PATH) return 0;
    wchar_t drive[_MAX_DRIVE], dir[_MAX_DIR], file[_MAX_FNAME], ext[_MAX_EXT];
    _wsplitpath(value, drive, dir, file, ext);
    CWideString fileName(file);
    fileName += ext;
    fileName.ToUpper();
    CWideString path(drive);
    path += dir;
    TrayLogWriteText(L"CMainFrame::GetDriverUpdateExeName : Path", path);
    if (!CopyTextBounded(name, size, fileName)) return 0;
    if (folder != nullptr && folderSize > 0 && !CopyTextBounded(folder, folderSize, path)) {
        // A folder that does not fit clears the name too, so a failed call does not leave a name
        // without its folder.
        name[0] = L'\0';
        return 0;
    }
    return 1;
}

// The name must come in capitals, as GetDriverUpdateExeName delivers it, because the value is
// capitalised before the search.
int CMainFrame::IsDriverUpdateMenu(UINT id, const wchar_t* name)
{
    if (name == nullptr || name[0] == L'\0') return 0;
    CWideString value = MenuValue(id);
    TrayLogWriteText(L"CMainFrame::IsDriverUpdateMenu : csValue", value);
    if (value.IsEmpty()) return 0;
    value.ToUpper();
    return value.FindText(name) >= 0 ? 1 : 0;
}

int CMainFrame::IsDriverUpdateItem(UINT id)
{
    wchar_t name[kNameChars];
    return GetDriverUpdateExeName(name, kNameChars, nullptr, 0) && IsDriverUpdateMenu(id, name) ? 1 : 0;
}

// The chain stops at the first failure, so StartJOVExe is not called with an empty path, and each
// failure shows the same message.
void CMainFrame::OnPrinterStatus()
{
    wchar_t path[kNameChars];
    if (!GetRunExePath(path, kNameChars, m_szDriverName, m_szModelID, m_szPrinterName) || path[0] == L'\0' ||
        !StartJOVExe(path, 0))
        ShowError(m_szStatusFailed);
}

// Takes the same way as OnPrinterStatus, but the flag 1 adds "/E" to the command file.
void CMainFrame::OnMonitoringPreferences()
{
    wchar_t path[kNameChars];
    if (!GetRunExePath(path, kNameChars, m_szDriverName, m_szModelID, m_szPrinterName) || path[0] == L'\0' ||
        !StartJOVExe(path, 1))
        ShowError(m_szPrefsFailed);
}

// Puts the parameters into a temporary file and passes only its name, after /FU, on the command
// line. The stored port is the fallback for the one that FillPrinterInfo finds.
int CMainFrame::StartJOVExe(const wchar_t* path, int preferences)
{
    TrayLogWrite(L"CMainFrame::StartJOVExe");
    wchar_t port[kNameChars];
    if (!CopyTextBounded(port, kNameChars, m_szPortName)) return 0;
    CCmdInfo info;
    info.m_szPrinterName = m_szPrinterName;
    if (info.FillPrinterInfo() == 1 && !CopyTextBounded(port, kNameChars, info.m_szPortName)) return 0;
    TrayLogWriteText(L"CMainFrame::StartJOVExe : printer name", m_szPrinterName);
    TrayLogWriteText(L"CMainFrame::StartJOVExe : port name", port);
    TrayLogWriteText(L"CMainFrame::StartJOVExe : model id", m_szModelID);
    CWideString text = BuildStatusParamText(m_szPrinterName, port, m_szModelID, preferences != 0);
    TrayLogWriteText(L"CMainFrame::StartJOVExe : command line", text);

    CTempFile file;
    if (!WriteTextFile(file, text)) return 0;
    CWideString commandLine = QuoteProgram(path);
    commandLine += L" /FU \"";
    commandLine += file.GetName();
    commandLine += L"\"";
    // StartExe takes a writable buffer, so the string lends its own storage; CloseBuffer has to
    // follow before the string is used again.
    wchar_t* buffer = commandLine.OpenBuffer(commandLine.GetLength());
    BOOL started = StartExe(buffer);
    commandLine.CloseBuffer();
    if (!started) {
        // No program will read the file now. After a successful start it is not deleted here,
        // because the program still has to read it.
        file.Delete();
        return 0;
    }
    return 1;
}

// Starts the program behind an extended item by the first route that fits: the shell for ids from
// kCmdShellFirst on, then a utility call, then the driver update, and otherwise a program with a
// command file. An item without a value starts nothing.
void CMainFrame::OnUniAux(UINT id)
{
    TrayLogWriteNumber(L"CMainFrame::OnAux : id", static_cast<int>(id));
    CWideString param = MenuValue(id);
    TrayLogWriteText(L"CMainFrame::OnAux : Param", param);
    if (param.IsEmpty()) return;

    if (id >= kCmdShellFirst) {
        TrayLogWrite(L"over ID:950 param");
        CWideString program, arguments;
        SplitShellCommand(param, program, arguments);
        TrayLogWriteText(L"ExeName", program);
        TrayLogWriteText(L"parameter", arguments);
        if (program.IsEmpty()) return;
        ShellExecuteW(nullptr, L"open", program, arguments.IsEmpty() ? nullptr : arguments.GetText(), nullptr,
                      SW_SHOWNORMAL);
        return;
    }

    // Both tests run before either result is used; a value that passes both is treated as a
    // utility call.
    const int utility = m_utyCall.IsUtyCallMenu(m_szDriverName, m_szPrinterName, m_szModelID, param);
    wchar_t updateName[kNameChars];
    wchar_t updateFolder[kNameChars];
    const bool driverUpdate = GetDriverUpdateExeName(updateName, kNameChars, updateFolder, kNameChars) &&
                              param.FindText(updateName) >= 0;
    if (utility) {
        TrayLogWriteText(L"CMainFrame::OnUniAux : UtyCall Param", param);
        m_utyCall.StartUtyCall(m_szPrinterName, param);
        return;
    }
    if (driverUpdate) {
        TrayLogWrite(L"DriverUpdate(Unicode)");
        CWideString command;
        // The value names where the folder goes with "%s"; it is never used
        // as a format, and a value with any other conversion starts nothing.
        if (!ExpandDriverUpdateCommand(param, updateFolder, command)) {
            TrayLogWriteText(L"Driver update value refused", param);
            return;
        }
        TrayLogWriteText(L"CmdLine", command);
        CWideString arguments;
        // ShellExecuteW wants the program and its arguments apart. With the folder "C:\Upd\", the
        // value "%sRUN.EXE /S" has become "C:\Upd\RUN.EXE /S"; the cut at the '/' leaves "/S" as
        // arguments, and the blank before it is stripped from the program.
        int slash = command.FindChar(L'/');
        if (slash >= 0) {
            arguments = command.SubStringFrom(slash);
            command = command.HeadPart(slash);
            command.StripTrailingSpace();
        }
        TrayLogWriteText(L"Driver update exe", command);
        TrayLogWriteText(L"Driver update param", arguments);
        ShellExecuteW(nullptr, L"open", command, arguments.IsEmpty() ? nullptr : arguments.GetText(), nullptr,
                      SW_SHOWNORMAL);
        return;
    }

    wchar_t port[kNameChars];
    if (!CopyTextBounded(port, kNameChars, m_szPortName)) return;
    CCmdInfo info;
    info.m_szPrinterName = m_szPrinterName;
    if (info.FillPrinterInfo() != 0 && !CopyTextBounded(port, kNameChars, info.m_szPortName)) return;
    TrayLogWriteText(L"CMainFrame::OnUniAux : printer name", m_szPrinterName);
    TrayLogWriteText(L"CMainFrame::OnUniAux : port name", port);
    TrayLogWriteText(L"CMainFrame::OnUniAux : model id", m_szModelID);
    TrayLogWriteText(L"CMainFrame::OnUniAux : driver name", m_szDriverName);

    CWideString program, arguments;
    bool hasArguments = false;
    SplitProgramValue(param, program, arguments, hasArguments);
    if (program.IsEmpty()) return;
    CWideString commandLine = QuoteProgram(program);
    // Without arguments the program is started bare: no command file, and so no printer, model,
    // driver or port.
    if (hasArguments) {
        CWideString text;
        if (!BuildAuxParamText(arguments, m_szPrinterName, m_szModelID, m_szDriverName, port, text)) return;
        TrayLogWriteText(L"CMainFrame::OnUniAux : command line", text);
        CTempFile file;
        if (!WriteTextFile(file, text)) return;
        commandLine += L" /FU \"";
        commandLine += file.GetName();
        commandLine += L"\"";
    }
    wchar_t* buffer = commandLine.OpenBuffer(commandLine.GetLength());
    StartExe(buffer);
    commandLine.CloseBuffer();
}

void CMainFrame::OnMeasureItem(MEASUREITEMSTRUCT* item)
{
    if (item == nullptr || m_pExMenu == nullptr) return;
    int slot = static_cast<int>(item->itemID) - static_cast<int>(kCmdExFirst);
    if (slot < 0 || slot >= m_exMenuCount) return;
    // Nothing is drawn here, so an information context for the display is enough to measure the
    // caption.
    HDC hdc = CreateICW(L"DISPLAY", nullptr, nullptr, nullptr);
    if (hdc == nullptr) return;
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(hdc, m_pExMenu[slot].m_text, lstrlenW(m_pExMenu[slot].m_text), &extent);
    item->itemWidth = GetSystemMetrics(SM_CXMENUCHECK) + extent.cx;
    item->itemHeight = GetSystemMetrics(SM_CYMENU);
    DeleteDC(hdc);
}

// Paints the background, then the bitmap, then the caption. The device context belongs to the
// caller, so the colours and the alignment are put back at the end.
void CMainFrame::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    if (item == nullptr || m_pExMenu == nullptr) return;
    int slot = static_cast<int>(item->itemID) - static_cast<int>(kCmdExFirst);
    if (slot < 0 || slot >= m_exMenuCount) return;
    TrayLogWrite(L"CMainFrame::OnDrawItem ExMenuDrawn");
    const ExMenuSlot& s = m_pExMenu[slot];
    HDC hdc = item->hDC;
    const RECT& rc = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const int fillColour = selected ? COLOR_HIGHLIGHT : COLOR_MENU;
    HBRUSH brush = CreateSolidBrush(GetSysColor(fillColour));
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
    const int itemHeight = rc.bottom - rc.top;

    // Without a bitmap the caption starts 20 + 10 = 30 pixels from the edge. A bitmap 16 wide
    // gives 16 + 4 = 20 as well, so both kinds of item line up.
    int textOffset = 20;
    if (s.m_bitmap != nullptr) {
        BITMAP bm;
        ZeroMemory(&bm, sizeof bm);
        GetObjectW(s.m_bitmap, sizeof bm, &bm);
        // Right-to-left menus mirror the position, not the picture: a bitmap 16 wide starts at
        // right - 20 instead of left + 4.
        int x = m_fRtl ? rc.right - bm.bmWidth - 4 : rc.left + 4;
        int y = rc.top + (itemHeight - bm.bmHeight) / 2;
        HDC memory = CreateCompatibleDC(hdc);
        if (memory != nullptr) {
            HGDIOBJ old = SelectObject(memory, s.m_bitmap);
            BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
            // The bitmap must be released from this context before DeleteDC, so that the next
            // drawing can select it again.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        textOffset = bm.bmWidth + 4;
        if (s.m_driverUpdate) {
            TrayLogWrite(L"DriverUpdateMenuDrawn");
            Qd_SHGetStockSmallIconInfo(hdc, x, y, bm.bmWidth, bm.bmHeight);
        }
    }

    COLORREF oldText = SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    // TextOutW in opaque mode fills the area behind the characters, so the background colour has
    // to equal the fill.
    COLORREF oldBack = SetBkColor(hdc, GetSysColor(fillColour));
    SIZE extent = {0, 0};
    const int length = lstrlenW(s.m_text);
    GetTextExtentPoint32W(hdc, s.m_text, length, &extent);
    int y = rc.top + (itemHeight - extent.cy) / 2;
    if (m_fRtl) {
        // TA_RIGHT makes the x given to TextOutW the right end of the caption, which then grows to
        // the left, away from the bitmap.
        UINT oldAlign = SetTextAlign(hdc, TA_RTLREADING | TA_RIGHT);
        if (oldAlign == GDI_ERROR) TrayLogWrite(L"GDI Error");
        TextOutW(hdc, rc.right - textOffset - 10, y, s.m_text, length);
        if (oldAlign != GDI_ERROR) SetTextAlign(hdc, oldAlign);
    } else {
        TextOutW(hdc, rc.left + textOffset + 10, y, s.m_text, length);
    }
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBack);
}

// Draws the system's small shield icon over a bitmap already painted at x, y. The result tells
// whether the icon was obtained; a failed drawing is only logged.
HRESULT Qd_SHGetStockSmallIconInfo(HDC hdc, int x, int y, int width, int height)
{
    TrayLogWrite(L"Qd_SHGetStockSmallIconInfo");
    // GetModuleHandleW adds no reference, so nothing has to be freed. The function is looked up at
    // run time because Windows before Vista lacks it; the result is then -1 and no shield is
    // drawn.
    HMODULE shell = GetModuleHandleW(L"Shell32.dll");
    TrayLogWriteNumber(L"hMod", shell != nullptr ? 1 : 0);
    typedef HRESULT(WINAPI * StockIconProc)(SHSTOCKICONID, UINT, SHSTOCKICONINFO*);
    StockIconProc proc = shell != nullptr ? reinterpret_cast<StockIconProc>(reinterpret_cast<void*>(
                                                GetProcAddress(shell, "SHGetStockIconInfo")))
                                          : nullptr;
    TrayLogWriteNumber(L"pShStockIconInfo", proc != nullptr ? 1 : 0);
    if (proc == nullptr) return static_cast<HRESULT>(-1);
    SHSTOCKICONINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    HRESULT hr = proc(SIID_SHIELD, SHGSI_ICON | SHGSI_SMALLICON, &info);
    if (FAILED(hr)) {
        TrayLogWriteNumber(L"Error hRes", static_cast<int>(hr));
        return hr;
    }
    TrayLogWrite(L"Success hRes == S_OK");
    TrayLogWriteNumber(L"hiconShield", info.hIcon != nullptr ? 1 : 0);
    BOOL drawn = DrawIconEx(hdc, x + 5, y + 5, info.hIcon, width - 4, height - 4, 0, nullptr, DI_NORMAL);
    TrayLogWriteNumber(L"LastError", static_cast<int>(GetLastError()));
    TrayLogWriteNumber(L"bDraw", drawn);
    // The shell hands over its own copy of the icon.
    if (info.hIcon != nullptr) DestroyIcon(info.hIcon);
    return hr;
}
