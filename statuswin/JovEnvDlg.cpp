/*
 * Runs the modal preferences dialog of one printer: notification choices, sound, tray icon, shared
 * monitoring and help. The printer's details have to be set first, then the resource library
 * loaded, and only then can the dialog run, because its template comes from that library. The
 * dialog procedure finds its object through the window's user data and hands messages to the
 * methods. Values travel from the registry, with the model's profile supplying defaults, into
 * fields, and between fields and controls through UpdateData. OK writes them back and, if the
 * shared monitoring choice changed, also applies that change through the wait dialog.
 */
#include "JovEnvDlg.h"

#include "CheckBid.h"
#include "DatReader.h"
#include "DriverEnvironment.h"
#include "DriverSettingsLib.h"
#include "ModelProfile.h"
#include "MonitoredPrinterEntry.h"
#include "PreferencesHelp.h"
#include "RegistryKey.h"
#include "RtlChecker.h"
#include "SharedPrinterMap.h"
#include "StatusValues.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "WaitDlg.h"
#include "WindowWrappers.h"

#include <cwchar>

namespace {

// Used twice: SetContextWindowType defines a help window under this name and DisplayTopic's
// address asks for it. Both have to use the same text, or the topic would not open in the window
// just placed.
const wchar_t kTypeName[] = L"JovHH_Context";
const int kKeyPathSize = 520;

// (control, topic) pairs of both dialogs, each ended by 0, 0.
const DWORD kTopics100[] = {
    CJovEnvDlg::TemplateId, CJovEnvDlg::TopicDialog,
    CJovEnvDlg::ItemNotifyGroup, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemNotifyList, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemSoundIcon, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemSound, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemDefaults, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemTrayGroup, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayIconPicture, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayEnable, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTraySelector, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemPreview, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayText1, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayText2, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemShared, CJovEnvDlg::TopicShared,
    0, 0,
};
// Template 101 has the rows of the other table plus three for its order and promotion controls. A
// control added to both templates needs a row in both tables.
const DWORD kTopics101[] = {
    101, CJovEnvDlg::TopicDialog,
    CJovEnvDlg::ItemNotifyGroup, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemNotifyList, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemSoundIcon, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemSound, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemDefaults, CJovEnvDlg::TopicNotify,
    CJovEnvDlg::ItemTrayGroup, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayIconPicture, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayEnable, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTraySelector, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemPreview, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayText1, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemTrayText2, CJovEnvDlg::TopicTrayIcon,
    CJovEnvDlg::ItemShared, CJovEnvDlg::TopicShared,
    31036, CJovEnvDlg::TopicOrderPopup,
    31038, CJovEnvDlg::TopicOrderPopup,
    31037, CJovEnvDlg::TopicPromotion,
    0, 0,
};

// Any template other than 101 gets the first table.
const DWORD* TopicTable(UINT templateId)
{
    return templateId == 101 ? kTopics101 : kTopics100;
}

// A DWORD value; when it is missing the default is written and given back.
DWORD ReadOrWriteDefault(CRegistryKey& key, const wchar_t* name, DWORD defaultValue)
{
    DWORD type = 0, value = 0, size = sizeof value;
    // A value of another type or size counts as missing too, so the default then replaces what was
    // stored.
    if (RegQueryValueExW(key.GetHandle(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        return value;
    key.SetDword(name, defaultValue);
    return defaultValue;
}

// Only 1 counts as on; a stored 2 becomes 0, not 1.
DWORD ZeroOrOne(DWORD value)
{
    return value == 1 ? 1 : 0;
}

// The right and bottom edges count as inside, unlike with PtInRect: in a rectangle from 10 to 20,
// x = 20 still matches.
bool Inside(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

// The point has to be in screen coordinates, as GetWindowRect gives them. A control the template
// lacks never matches.
bool InsideItem(HWND dialog, int id, POINT screenPoint)
{
    HWND item = GetDlgItem(dialog, id);
    RECT rect = {};
    return item && GetWindowRect(item, &rect) && Inside(rect, screenPoint);
}

// A template without the control is skipped quietly; GetCheck is the counterpart for reading.
void SetCheck(HWND dialog, int id, DWORD value)
{
    if (GetDlgItem(dialog, id)) CheckDlgButton(dialog, id, value ? BST_CHECKED : BST_UNCHECKED);
}

// Gives back the current value when the control does not exist, so reading the dialog cannot clear
// a setting that has no box in this template.
DWORD GetCheck(HWND dialog, int id, DWORD current)
{
    if (!GetDlgItem(dialog, id)) return current;
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0;
}

} // namespace

// m_generation starts at 1, the value for which IsNWLinkInstalled does look into the registry;
// GetFromReg replaces it.
CJovEnvDlg::CJovEnvDlg(HWND parent)
    : m_records(nullptr), m_recordCount(0), m_previews{}, m_icons{}, m_resource(nullptr), m_bitmap(nullptr), m_ownBitmap(0),
      m_trayIconSelected(0), m_allowedAtStart(0), m_smartModel(0), m_sharedCheckEnabled(0), m_helpCookie(0),
      m_winType{}, m_hWnd(nullptr), m_parent(parent), m_soundHidden(0), m_resourceLoaded(0), m_trayIconEnable(0),
      m_monitoringAllowed(0), m_soundNotifyEnable(0), m_generation(1), m_duplicate(0), m_platformId(0),
      m_map(nullptr), m_previousStringModule(nullptr), m_stringModuleSet(0)
{
}

// Also runs when the dialog was never shown, so each handle is tested before it is released. The
// resource library goes last, since the string module and possibly m_bitmap refer to it.
CJovEnvDlg::~CJovEnvDlg()
{
    FreeRecords();
    for (HBITMAP& picture : m_previews) {
        if (picture) DeleteObject(picture);
        picture = nullptr;
    }
    // The pictures only show the icons; they are this object's to destroy
    // (after the dialog and its pictures are gone).
    for (HICON& icon : m_icons) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
    // OnDestroy closes the map and nulls it, so it is still set here only if that handler did not
    // run.
    if (m_map) CloseHandle(m_map);
    // Without a picture library of its own, m_bitmap is the same handle as m_resource, and freeing
    // both would release one load twice.
    if (m_ownBitmap && m_bitmap) FreeLibrary(m_bitmap);
    // The former string module is put back before the library that replaced it is unloaded.
    if (m_stringModuleSet) SetStringResourceModule(m_previousStringModule);
    if (m_resource) FreeLibrary(m_resource);
}

// Null arguments become empty strings, which the other methods test with IsEmpty. Call it before
// LoadResourceDll, which reads the resource path and the names.
void CJovEnvDlg::SetPrinterInfo(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                const wchar_t* modelId, const wchar_t* profilePath, const wchar_t* resourcePath)
{
    m_printerName = printer ? printer : L"";
    m_driverName = driver ? driver : L"";
    m_portName = port ? port : L"";
    m_modelId = modelId ? modelId : L"";
    m_profilePath = profilePath ? profilePath : L"";
    m_resourcePath = resourcePath ? resourcePath : L"";
}

// Reads from the profile section named after the model. Without a profile path or a model the
// result is empty and defaultText is not used, whereas ProfileInt returns its default in that
// case.
CWideString CJovEnvDlg::ProfileString(const wchar_t* key, const wchar_t* defaultText, int size) const
{
    CWideString text;
    wchar_t* buffer = text.OpenBuffer(size);
    buffer[0] = L'\0';
    if (!m_profilePath.IsEmpty() && !m_modelId.IsEmpty())
        GetPrivateProfileStringW(m_modelId, key, defaultText, buffer, static_cast<DWORD>(size), m_profilePath);
    text.CloseBuffer();
    return text;
}

int CJovEnvDlg::ProfileInt(const wchar_t* key, int defaultValue) const
{
    if (m_profilePath.IsEmpty() || m_modelId.IsEmpty()) return defaultValue;
    return static_cast<int>(GetPrivateProfileIntW(m_modelId, key, defaultValue, m_profilePath));
}

CWideString CJovEnvDlg::SetupString(const wchar_t* name) const
{
    CDatReader reader;
    return reader.GetPrivateRegString(m_printerName, CWideString(kDriverKeyBase) + m_driverName, name);
}

int CJovEnvDlg::SetupDword(const wchar_t* name) const
{
    CDatReader reader;
    return reader.GetPrivateRegDword(m_printerName, CWideString(kDriverKeyBase) + m_driverName, name);
}

// Also records the platform, which later decides how shared monitoring is handled. On failure it
// shows a message and leaves m_resourceLoaded at 0 and the string module untouched.
void CJovEnvDlg::LoadResourceDll()
{
    CTraceLog trace(L"CJovEnvDlg::LoadResourceDll");
    OSVERSIONINFOW version = {};
    // GetVersionExW fails unless the size is filled in. m_platformId then stays 0, which matches
    // neither platform branch of InitSharedCheck.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&version)) m_platformId = version.dwPlatformId;
#pragma GCC diagnostic pop

    // The resource library only from a full path, never through the search path.
    if (IsFullPath(m_resourcePath)) m_resource = LoadLibraryW(m_resourcePath);
    if (!m_resource) {
        ShowMessageBox(m_hWnd, L"Cannot link Resource Dll", L"Kavri Jovwatch 3", MB_OK);
        return;
    }
    // The current module is remembered before it is replaced, and the flag tells the destructor
    // that there is something to restore, even if the former module was null.
    m_previousStringModule = GetStringResourceModule();
    m_stringModuleSet = 1;
    SetStringResourceModule(m_resource);
    wchar_t bitmapPath[MAX_PATH] = L"";
    if (GetBmpDllPath(bitmapPath, MAX_PATH, m_driverName, m_modelId, m_printerName) && IsFullPath(bitmapPath))
        m_bitmap = LoadLibraryW(bitmapPath);
    // Has to be decided before the fallback below, after which m_bitmap is set whether or not a
    // library was loaded for it.
    m_ownBitmap = m_bitmap ? 1 : 0;
    if (!m_bitmap) m_bitmap = m_resource;
    m_list.SetModules(m_resource, m_bitmap);
    m_serverInternalName = SetupString(L"JOVSRV_INTERNALNAME");
    m_resourceLoaded = 1;
}

// The list view class has to be registered before the template is created, or its list controls
// could not be made. The object travels as the parameter of WM_INITDIALOG.
INT_PTR CJovEnvDlg::DoModal()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    return RunModalDialog(m_resource, GetTemplateId(), m_parent, &CJovEnvDlg::DialogProc,
                          reinterpret_cast<LPARAM>(this));
}

// Loads the fields and shows them; missing values are written with their defaults on the way.
// Returns 0, with the fields unchanged, when the printer's key cannot be found or opened.
// m_printerKey, set here, is what CreateNtfyList and SetToReg work on.
int CJovEnvDlg::GetFromReg()
{
    CTraceLog trace(L"CJovEnvDlg::GetFromReg");
    BOOL network = FALSE;
    wchar_t keyPath[kKeyPathSize] = L"";
    GetOrCreateTargetPrnKey(m_printerName, m_portName, m_modelId, &network, keyPath, kKeyPathSize, nullptr);
    m_printerKey = keyPath;
    if (m_printerKey.IsEmpty()) return 0;
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_ALL_ACCESS);
    if (!key.IsOpen()) return 0;

    // m_soundHidden has to be known by now. For a model without sound controls the stored value is
    // not read, and OK later stores 0.
    if (m_soundHidden)
        m_soundNotifyEnable = 0;
    else
        m_soundNotifyEnable =
            ZeroOrOne(ReadOrWriteDefault(key, L"SoundNotifyEnable", ProfileInt(L"SoundNotifyEnable", 0)));
    m_trayIconEnable = ZeroOrOne(ReadOrWriteDefault(key, L"TrayIconEnable", ProfileInt(L"TrayIconEnable", 0)));
    // Icons are numbered 0 to 2.
    DWORD selected = ReadOrWriteDefault(key, L"TrayIconSelected", ProfileInt(L"TrayIconSelected", 0));
    // A stored number outside the range, such as 3, falls back to the first icon, because the
    // number is used as an index into m_previews.
    m_trayIconSelected = selected < TrayIconSelector::IconCount ? selected : 0;

    CCheckBid bid(m_driverName, m_printerName);
    m_generation = bid.GetGeneration();
    m_monitoringAllowed = bid.IsMonitoringAllowed() ? 1 : 0;
    // Kept for OnOK, which starts the wait dialog only if the box differs from this.
    m_allowedAtStart = m_monitoringAllowed;
    UpdateData(0);
    return 1;
}

// Returns 0 when the printer's key or its notification subkey cannot be opened; in the latter case
// the three main values have already been written.
int CJovEnvDlg::SetToReg()
{
    CTraceLog trace(L"CJovEnvDlg::SetToReg");
    if (m_printerKey.IsEmpty()) return 0;
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_ALL_ACCESS);
    if (!key.IsOpen()) return 0;
    UpdateData(1);
    key.SetDword(L"SoundNotifyEnable", m_soundNotifyEnable);
    key.SetDword(L"TrayIconEnable", m_trayIconEnable);
    key.SetDword(L"TrayIconSelected", m_trayIconSelected);
    CRegistryKey notify;
    notify.Create(HKEY_CURRENT_USER, m_printerKey + L"\\" + kEntryNotifyKey, nullptr, KEY_ALL_ACCESS);
    if (!notify.IsOpen()) return 0;
    HWND list = m_list.GetWindow();
    int index = -1;
    // LVM_GETNEXTITEM starts from the item after the given index, so -1 yields the first row, and
    // it answers -1 after the last. Without a list window no notification value is written.
    while (list) {
        index = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_ALL));
        if (index < 0) break;
        const int notifyClass = m_list.GetClass(index);
        // Rows and records are paired by class, not by position, because the list is sorted after
        // it is filled.
        for (int i = 0; i < m_recordCount; ++i) {
            if (static_cast<int>(m_records[i].notifyClass) != notifyClass) continue;
            m_records[i].value = m_list.GetValue(index) == 1 ? 1 : 0;
            notify.SetDword(m_records[i].valueName, m_records[i].value);
        }
    }
    return 1;
}

// Nonzero copies the boxes into the fields, 0 the fields into the boxes. The selected icon has no
// box: OnTrayIconSelected keeps it. Handlers read before they change a field and write back
// afterwards, so that unsaved ticks survive.
void CJovEnvDlg::UpdateData(int toFields)
{
    if (!m_hWnd) return;
    if (toFields) {
        m_trayIconEnable = GetCheck(m_hWnd, ItemTrayEnable, m_trayIconEnable);
        m_soundNotifyEnable = GetCheck(m_hWnd, ItemSound, m_soundNotifyEnable);
        m_monitoringAllowed = GetCheck(m_hWnd, ItemShared, m_monitoringAllowed);
    } else {
        SetCheck(m_hWnd, ItemTrayEnable, m_trayIconEnable);
        SetCheck(m_hWnd, ItemSound, m_soundNotifyEnable);
        SetCheck(m_hWnd, ItemShared, m_monitoringAllowed);
    }
}

// Leaves the pointer null, so that the second call, from the destructor after OnDestroy, does
// nothing.
void CJovEnvDlg::FreeRecords()
{
    delete[] m_records;
    m_records = nullptr;
    m_recordCount = 0;
}

// Goes through the notification items twice, first to count them and then to fill records and list
// rows. Needs m_printerKey from GetFromReg and a list that is already bound.
void CJovEnvDlg::CreateNtfyList()
{
    CTraceLog trace(L"CJovEnvDlg::CreateNtfyList");
    CRegistryKey notify;
    if (!m_printerKey.IsEmpty()) {
        SetNotifyDefaults(m_printerKey, m_modelId, m_profilePath);
        notify.Create(HKEY_CURRENT_USER, m_printerKey + L"\\" + kEntryNotifyKey, nullptr, KEY_ALL_ACCESS);
    }
    int count = 0;
    int index = 0;
    wchar_t text[260];
    int notifyClass = 0;
    while (GetNextNotifyItem(m_resource, &index, text, &notifyClass) == 0) ++count;
    FreeRecords();
    // The parentheses zero the records, so their texts start out empty.
    m_records = new NotifyRecord[count + 1]();
    // The index is the cursor of GetNextNotifyItem, so the second pass has to start again from 0.
    index = 0;
    // The test of n keeps the second pass within the array even if it were to find more items than
    // the first.
    for (int n = 0; n < count && GetNextNotifyItem(m_resource, &index, text, &notifyClass) == 0; ++n) {
        NotifyRecord& record = m_records[n];
        record.notifyClass = static_cast<DWORD>(notifyClass);
        // Class 7 is stored under the name 007, and its profile key below becomes ITEM007.
        _snwprintf(record.valueName, 260, L"%03d", notifyClass);
        // _snwprintf writes no terminator when the text fills the buffer, so the last character is
        // set by hand.
        record.valueName[259] = L'\0';
        wcsncpy(record.text, text, 259);
        record.text[259] = L'\0';
        // Without an open notification key the item is shown as off and no default is stored.
        DWORD value = 0;
        if (notify.IsOpen()) {
            wchar_t profileKey[270];
            _snwprintf(profileKey, 270, L"ITEM%s", record.valueName);
            profileKey[269] = L'\0';
            value = ReadOrWriteDefault(notify, record.valueName, static_cast<DWORD>(ProfileInt(profileKey, 0)));
        }
        record.value = ZeroOrOne(value);
        // Counts only filled records, so that SetToReg never sees the spare one at the end.
        m_recordCount = n + 1;
        m_list.InsertItem(record.text, static_cast<int>(record.value), notifyClass);
    }
    m_list.SortByClass();
}

// Puts the sound and every list row back to the model's profile values. The tray icon and shared
// monitoring settings stay as the user has them, and SetToReg stores the result only on OK.
void CJovEnvDlg::RestoreDefaults()
{
    // Fetches the other boxes first; otherwise the UpdateData(0) at the end would undo ticks made
    // since the last read.
    UpdateData(1);
    // A model without sound controls keeps its sounds off.
    m_soundNotifyEnable = m_soundHidden ? 0 : ZeroOrOne(static_cast<DWORD>(ProfileInt(L"SoundNotifyEnable", 0)));
    const int count = m_list.GetCount();
    for (int i = 0; i < count; ++i) {
        wchar_t profileKey[16];
        _snwprintf(profileKey, 16, L"ITEM%03d", m_list.GetClass(i));
        profileKey[15] = L'\0';
        m_list.SetValue(i, static_cast<int>(ZeroOrOne(static_cast<DWORD>(ProfileInt(profileKey, 0)))));
    }
    UpdateData(0);
}

// Slots 0 to 2 hold the pictures of the three icons and slot 3 the one for a disabled tray icon.
// With icon 1 selected, slot 1 is shown while the box is ticked and slot 3 once it is cleared.
void CJovEnvDlg::ShowPreview()
{
    HBITMAP picture = m_previews[m_trayIconEnable == 1 ? m_trayIconSelected : 3];
    SendDlgItemMessageW(m_hWnd, ItemPreview, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
}

// Reads the box first, since the preview and the selector both follow m_trayIconEnable.
void CJovEnvDlg::OnTrayIconSwitch()
{
    UpdateData(1);
    ShowPreview();
    m_selector.SetEnabled(static_cast<int>(m_trayIconEnable));
    m_selector.SetSelected(static_cast<int>(m_trayIconSelected));
    m_selector.ShowForm();
    UpdateData(0);
    UpdateWindow(m_hWnd);
}

// The index is a row of the selector; the image number of that row is what gets stored. An image
// number out of range keeps the former choice.
void CJovEnvDlg::OnTrayIconSelected(int index)
{
    UpdateData(1);
    const int image = m_selector.GetItemImage(index);
    if (image >= 0 && image < TrayIconSelector::IconCount) m_trayIconSelected = static_cast<DWORD>(image);
    m_selector.SetSelected(static_cast<int>(m_trayIconSelected));
    m_selector.ClearItemState(index);
    ShowPreview();
    if (m_selector.GetWindow()) InvalidateRect(m_selector.GetWindow(), nullptr, TRUE);
    UpdateData(0);
}

// The order matters: the map check comes before anything is loaded, the sound flag before
// GetFromReg, and GetFromReg before the list, the selector and the shared box, which use what it
// read.
BOOL CJovEnvDlg::OnInitDialog()
{
    CTraceLog trace(L"CJovEnvDlg::OnInitDialog");
    HWND other = nullptr;
    const int check = MultiExecuteCheck(m_printerName, m_portName, kMapKindPreferences, m_hWnd, &other, &m_map);
    if (check != kMapStored) {
        // Another preferences dialog for this printer is brought to the front instead of opening a
        // second one.
        if (check == kMapInUse && other) SetForegroundWindow(other);
        // Tells OnDestroy that the slot belongs to someone else and must not be released.
        m_duplicate = 1;
        // Posted, so that the dialog closes after its initialization has returned; the default
        // handling of WM_CLOSE turns it into IDCANCEL.
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }

    m_smartModel = ProfileString(L"QDJTYPE", L"", 32).CompareIgnoreCase(L"SMART") == 0 ? 1 : 0;

    wchar_t section[260] = L"";
    int sectionSize = 260;
    if (SelectLanguageSection(section, &sectionSize, m_profilePath) < 0) section[0] = L'\0';
    wchar_t helpName[260] = L"";
    if (section[0]) GetPrivateProfileStringW(section, L"HelpFile", L"", helpName, 260, m_profilePath);
    // The help file named in the language section is preferred. Folder and name are joined without
    // a separator, so the folder has to end with one.
    if (helpName[0]) {
        wchar_t folder[MAX_PATH] = L"";
        if (GetInstallPath(folder, MAX_PATH, m_driverName, m_modelId, m_printerName))
            m_helpFile = CWideString(folder) + helpName;
    }
    // With no name in the profile or no install path, the driver settings supply the help file.
    if (m_helpFile.IsEmpty()) {
        CDriverSettingsLib settings(m_driverName, m_modelId, m_printerName, m_portName);
        m_helpFile = settings.GetHelpFileName(m_profilePath);
    }

    SetWindowData(m_hWnd, GWL_EXSTYLE, GetWindowData(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    SetWindowContextHelpId(m_hWnd, TopicDialog);

    CWideString caption;
    caption.LoadFromResource(StringCaptionPrefix, m_resource);
    caption += L" : ";
    caption += m_printerName.IsEmpty() ? m_portName : m_printerName;
    SetWindowTextW(m_hWnd, caption);

    // A missing SOUND entry counts as 0 and hides the sound controls.
    m_soundHidden = GetPrivateProfileIntW(section, L"SOUND", 0, m_profilePath) == 0 ? 1 : 0;

    GetFromReg();

    m_list.Bind(GetDlgItem(m_hWnd, ItemNotifyList));
    m_list.Initialize();
    CreateNtfyList();
    m_list.SizeColumns();

    m_selector.SetEnabled(static_cast<int>(m_trayIconEnable));
    m_selector.SetSelected(static_cast<int>(m_trayIconSelected));
    UpdateData(0);
    m_selector.Initialize(m_bitmap);

    // Ordered to match m_previews: 501 to 503 for icons 0 to 2, and 500 for the disabled state in
    // slot 3.
    static const WORD kPreviewIds[4] = {501, 502, 503, 500};
    for (int i = 0; i < 4; ++i) {
        if (!m_previews[i])
            m_previews[i] = static_cast<HBITMAP>(
                LoadImageW(m_bitmap, MAKEINTRESOURCEW(kPreviewIds[i]), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    }
    ShowPreview();

    // Loaded without LR_SHARED, so the icon has to be destroyed by this object.
    if (!m_icons[0])
        m_icons[0] = static_cast<HICON>(LoadImageW(m_bitmap, MAKEINTRESOURCEW(IconInfo), IMAGE_ICON, 16, 16, 0));
    SendDlgItemMessageW(m_hWnd, ItemTrayIconPicture, STM_SETICON, reinterpret_cast<WPARAM>(m_icons[0]), 0);
    if (m_soundHidden) {
        ShowWindow(GetDlgItem(m_hWnd, ItemSound), SW_HIDE);
        ShowWindow(GetDlgItem(m_hWnd, ItemSoundIcon), SW_HIDE);
    } else {
        if (!m_icons[1])
            m_icons[1] = static_cast<HICON>(LoadImageW(m_bitmap, MAKEINTRESOURCEW(IconSound), IMAGE_ICON, 16, 16, 0));
        SendDlgItemMessageW(m_hWnd, ItemSoundIcon, STM_SETICON, reinterpret_cast<WPARAM>(m_icons[1]), 0);
    }

    // May clear m_monitoringAllowed, which the last UpdateData(0) below then shows in the box.
    InitSharedCheck();

    const PreferencesHelpCalls& help = GetPreferencesHelpCalls();
    // The cookie received here is needed again for HH_UNINITIALIZE in OnDestroy.
    help.htmlHelp(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&m_helpCookie));
    if (IsChmFile(m_helpFile)) {
        // HH_GET_WIN_TYPE answers the help window (null while none is open)
        // or -1 when the file has no such window type.
        HH_WINTYPE* type = nullptr;
        const HWND found = help.htmlHelp(m_hWnd, m_helpFile, HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type));
        if (found != reinterpret_cast<HWND>(-1) && type) {
            // The structure belongs to the help system, so it is copied, and the caption text too,
            // for use in the context window.
            m_winType = *type;
            if (type->pszCaption) m_winTypeCaption = type->pszCaption;
        }
    }
    UpdateData(0);
    // FALSE keeps the system from setting the default focus.
    return FALSE;
}

void CJovEnvDlg::OnDestroy()
{
    FreeRecords();
    // Only the dialog that stored the slot gives it back; a duplicate would otherwise release that
    // of the dialog still open.
    if (!m_duplicate) ReleaseMapSlot(m_map, m_printerName, m_portName, kMapKindPreferences);
    if (m_map) CloseHandle(m_map);
    m_map = nullptr;
    GetPreferencesHelpCalls().htmlHelp(nullptr, nullptr, HH_UNINITIALIZE, m_helpCookie);
}

bool CJovEnvDlg::IsAdministrator()
{
    // Counts only an Administrators membership that is in effect, not a
    // deny-only group of a restricted token.
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    // A null token means the token of the calling thread or process. A failed check counts as not
    // an administrator.
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

int CJovEnvDlg::IsEnableSharedCheck()
{
    CTraceLog trace(L"CJovEnvDlg::IsEnableSharedCheck");
    const int type = SetupDword(L"SAgentType");
    // -1: the value is missing.
    if (type == 0 || type == -1) {
        trace.Printf(L"0 == SAgentType\n");
        return 0;
    }
    return 1;
}

// From generation 2 on the answer is 0 without a look at the registry; below that, the mere
// existence of the key counts as installed.
int CJovEnvDlg::IsNWLinkInstalled() const
{
    if (m_generation >= 2) return 0;
    CRegistryKey key(HKEY_LOCAL_MACHINE, L"Enum\\Network\\NWLINK", 0, KEY_READ);
    return key.IsOpen() ? 1 : 0;
}

// Disables the box where the choice is not available and brings the service state into line with
// the stored permission. Expects m_monitoringAllowed, m_generation and m_platformId to be set.
void CJovEnvDlg::InitSharedCheck()
{
    CTraceLog trace(L"CJovEnvDlg::InitSharedCheck");
    HWND box = GetDlgItem(m_hWnd, ItemShared);
    CCheckBid bid(m_driverName, m_printerName);
    if (!bid.IsSharedPrinter()) {
        EnableWindow(box, FALSE);
        return;
    }
    m_sharedCheckEnabled = IsEnableSharedCheck();
    // Only smart models depend on SAgentType; for others the box stays usable when the value is 0
    // or missing.
    if (m_smartModel && !m_sharedCheckEnabled) {
        EnableWindow(box, FALSE);
        return;
    }
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        // Only the box is disabled; the steps below still run for a user who is not an
        // administrator.
        if (!IsAdministrator()) EnableWindow(box, FALSE);
        const int allowed = bid.IsMonitoringAllowed() ? 1 : 0;
        // With monitoring allowed, -1 leads to SetSRP(1) and a positive state to
        // UpdateServiceCopy. With it not allowed, only a positive state leads to a call,
        // SetSRP(0). State 0 changes nothing.
        const int state = ChkSRP();
        if (state == -1 && allowed)
            SetSRP(1);
        else if (state > 0 && allowed)
            UpdateServiceCopy();
        else if (state > 0 && !allowed)
            SetSRP(0);
    } else if (m_platformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (IsNWLinkInstalled() && m_monitoringAllowed) {
            CWideString text, title;
            text.LoadFromResource(StringSharedWarning, m_resource);
            title.LoadFromResource(StringBoxCaption, m_resource);
            ShowMessageBox(m_hWnd, text, title, MB_OK);
            CWaitDlg wait(m_resourcePath, nullptr);
            wait.RunZxApiSet(0);
            // Both fields are cleared, so that OnOK sees no difference and does not start the wait
            // dialog for a change already made here.
            m_monitoringAllowed = 0;
            m_allowedAtStart = 0;
        }
    }
}

// With NWLink installed on that platform a fresh tick is refused: after the warning the field is
// cleared and UpdateData(0) removes the tick.
void CJovEnvDlg::OnSharedClick()
{
    UpdateData(1);
    if (m_monitoringAllowed && m_platformId == VER_PLATFORM_WIN32_WINDOWS && IsNWLinkInstalled()) {
        CWideString text, title;
        text.LoadFromResource(StringSharedWarning, m_resource);
        title.LoadFromResource(StringBoxCaption, m_resource);
        ShowMessageBox(m_hWnd, text, title, MB_OK);
        m_monitoringAllowed = 0;
    }
    UpdateData(0);
}

void CJovEnvDlg::OnOK()
{
    CTraceLog trace(L"CJovEnvDlg::OnOK");
    // SetToReg reads the boxes only once its key is open, so this call makes sure the comparison
    // below uses the current tick even if saving fails.
    UpdateData(1);
    SetToReg();
    if (m_monitoringAllowed == m_allowedAtStart) {
        EndDialog(m_hWnd, IDOK);
        return;
    }
    const int on = m_monitoringAllowed ? 1 : 0;
    int started = 0;
    {
        // The block ends the wait dialog's life before the service is checked and changed.
        CWaitDlg wait(m_driverName, m_printerName, m_resourcePath, m_hWnd);
        started = wait.DoModal(on);
    }
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        // Asks for the permission again, since it may differ from the tick after the wait dialog
        // has run.
        CCheckBid bid(m_driverName, m_printerName);
        const int allowed = bid.IsMonitoringAllowed() ? 1 : 0;
        // At -1 the service is set when switching on succeeded or monitoring is allowed. At other
        // states it is reset when monitoring is not allowed or switching off succeeded. For
        // example, a cleared box with started = 1 and state 1 ends in SetSRP(0).
        if (ChkSRP() == -1) {
            if ((started && on) || allowed == 1) SetSRP(1);
        } else if (allowed == 0 || (started && !on)) {
            SetSRP(0);
        }
    }
    EndDialog(m_hWnd, IDOK);
}

// Returns 0 for a control without a row, which callers take as a sign to go by the mouse position
// instead.
int CJovEnvDlg::TopicOf(int controlId) const
{
    for (const DWORD* row = TopicTable(GetTemplateId()); row[0] || row[1]; row += 2) {
        if (row[1] == 0) break;
        if (row[0] == static_cast<DWORD>(controlId)) return static_cast<int>(row[1]);
    }
    return 0;
}

// Defines the small help window for single topics, a quarter of the screen in each direction and
// placed at the mouse. It has to run before each DisplayTopic so that the window follows the
// cursor.
void CJovEnvDlg::SetContextWindowType()
{
    HH_WINTYPE type = {};
    type.cbStruct = sizeof type;
    type.pszType = kTypeName;
    type.fsValidMembers = 0xD58;
    type.dwExStyles = WS_EX_TOOLWINDOW;
    type.nShowState = 9;
    type.hwndCaller = m_hWnd;
    type.pszCaption = m_winTypeCaption.IsEmpty() ? nullptr : m_winTypeCaption.GetText();
    // Entries 5 to 10 get 255 and the others their own index, so entry 4 holds 4 and entry 11
    // holds 11.
    for (int i = 0; i < 20; ++i) type.tabOrder[i] = static_cast<BYTE>(i >= 5 && i <= 10 ? 255 : i);

    const int width = GetSystemMetrics(SM_CXSCREEN) / 4;
    const int height = GetSystemMetrics(SM_CYSCREEN) / 4;
    POINT cursor = {};
    GetCursorPos(&cursor);
    RECT rect = {cursor.x, cursor.y, cursor.x + width, cursor.y + height};
    // A window that would cross the edge moves to the other side of the cursor. On a screen 1920
    // wide the width is 480; with the cursor at 1600, 1600 to 2080 becomes 1120 to 1600.
    if (rect.right > GetSystemMetrics(SM_CXSCREEN)) OffsetRect(&rect, -width, 0);
    if (rect.bottom > GetSystemMetrics(SM_CYSCREEN)) OffsetRect(&rect, 0, -height);
    type.rcWindowPos = rect;
    GetPreferencesHelpCalls().htmlHelp(m_hWnd, nullptr, HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type));
}

void CJovEnvDlg::ShowTopic(int topic)
{
    SetContextWindowType();
    DisplayTopic(topic);
}

void CJovEnvDlg::DisplayTopic(int topic)
{
    wchar_t address[MAX_PATH * 2];
    // Topic pages are named by number in hexadecimal: topic 1001 gives 0X03E9.htm, followed by the
    // name of the window type to show it in.
    _snwprintf(address, MAX_PATH * 2, L"%s::HTML\\0X%04X.htm>%s", m_helpFile.GetText(), topic, kTypeName);
    address[MAX_PATH * 2 - 1] = L'\0';
    GetPreferencesHelpCalls().htmlHelp(m_hWnd, address, HH_DISPLAY_TOPIC, 0);
}

// Hands over the whole table of control and topic pairs, from which the help system picks the row
// of the window itself.
void CJovEnvDlg::WinHelpTable(HWND window, UINT command)
{
    GetPreferencesHelpCalls().winHelp(window, m_helpFile, command,
                                      reinterpret_cast<ULONG_PTR>(TopicTable(GetTemplateId())));
}

void CJovEnvDlg::HtmlHelpTable(HWND window, UINT command)
{
    GetPreferencesHelpCalls().htmlHelp(window, m_helpFile, command,
                                       reinterpret_cast<DWORD_PTR>(TopicTable(GetTemplateId())));
}

void CJovEnvDlg::OnHelpButton()
{
    if (m_helpFile.IsEmpty()) return;
    const PreferencesHelpCalls& help = GetPreferencesHelpCalls();
    if (IsChmFile(m_helpFile)) {
        // The structure is still all zero if no window type was found at start, so the size is set
        // here before each use.
        m_winType.cbStruct = sizeof m_winType;
        help.htmlHelp(m_hWnd, nullptr, HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&m_winType));
        help.htmlHelp(m_hWnd, m_helpFile, HH_HELP_CONTEXT, TopicDialog);
    } else {
        help.winHelp(m_hWnd, m_helpFile, HELP_CONTEXT, TopicDialog);
    }
}

// F1 and the caption's question mark arrive here. Other help formats get the table at once; for a
// CHM file the topic is looked up here.
BOOL CJovEnvDlg::OnHelpInfo(const HELPINFO* info)
{
    if (!info || m_helpFile.IsEmpty()) return TRUE;
    HWND item = static_cast<HWND>(info->hItemHandle);
    if (!IsChmFile(m_helpFile)) {
        WinHelpTable(item, HELP_WM_HELP);
        return TRUE;
    }
    SetContextWindowType();
    const int topic = TopicOf(info->iCtrlId);
    if (topic) {
        DisplayTopic(topic);
        return TRUE;
    }
    // The three standard buttons have no row in the tables, so they are recognized by position and
    // left to the help system's own handling.
    if (InsideItem(m_hWnd, IDOK, info->MousePos) || InsideItem(m_hWnd, IDCANCEL, info->MousePos) ||
        InsideItem(m_hWnd, ItemHelp, info->MousePos))
        HtmlHelpTable(item, HH_TP_HELP_WM_HELP);
    return TRUE;
}

bool CJovEnvDlg::PopUpHelpMenu()
{
    CTraceLog trace(L"CJovEnvDlg::PopUpHelpMenu");
    HMENU menu = CreatePopupMenu();
    if (!menu) return false;
    CWideString text;
    text.LoadFromResource(StringHelpMenu, m_resource);
    AppendMenuW(menu, MF_STRING, CommandHelpMenu, text);
    POINT cursor = {};
    GetCursorPos(&cursor);
    // With TPM_RETURNCMD the chosen command is returned instead of being posted as WM_COMMAND; 0
    // means the menu was dismissed.
    const int chosen = GetPreferencesHelpCalls().trackMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                                           cursor.x, cursor.y, m_hWnd);
    trace.Printf(L"bTrack = %d\n", chosen);
    DestroyMenu(menu);
    return chosen == CommandHelpMenu;
}

void CJovEnvDlg::OnContextMenu(HWND window, int x, int y)
{
    CTraceLog trace(L"CJovEnvDlg::OnContextMenu");
    trace.Printf(L"hWnd=%d, m_hWnd=%d, x = %d, y = %d\n", static_cast<int>(reinterpret_cast<INT_PTR>(window)),
                 static_cast<int>(reinterpret_cast<INT_PTR>(m_hWnd)), x, y);
    if (m_helpFile.IsEmpty()) return;
    if (!IsChmFile(m_helpFile)) {
        WinHelpTable(window, HELP_CONTEXTMENU);
        return;
    }
    int topic = 0;
    // The dialog itself has no row: a click on it is placed by position.
    if (window && window != m_hWnd) topic = TopicOf(GetDlgCtrlID(window));
    // These are screen coordinates, as InsideItem expects them.
    const POINT at = {x, y};
    // A control without a topic of its own takes that of the group box around the click.
    if (!topic) {
        if (InsideItem(m_hWnd, ItemNotifyGroup, at)) topic = TopicNotify;
        if (InsideItem(m_hWnd, ItemTrayGroup, at)) topic = TopicTrayIcon;
    }
    if (topic) {
        if (PopUpHelpMenu()) ShowTopic(topic);
        return;
    }
    if (InsideItem(m_hWnd, IDOK, at) || InsideItem(m_hWnd, IDCANCEL, at) || InsideItem(m_hWnd, ItemHelp, at)) {
        if (PopUpHelpMenu()) HtmlHelpTable(window, HH_TP_HELP_CONTEXTMENU);
    }
}

// Goes by the control alone; the notification code is not passed on.
INT_PTR CJovEnvDlg::OnCommand(WORD id)
{
    switch (id) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        EndDialog(m_hWnd, IDCANCEL);
        return TRUE;
    case ItemHelp:
        OnHelpButton();
        return TRUE;
    case ItemSound:
        UpdateData(1);
        return TRUE;
    case ItemDefaults:
        RestoreDefaults();
        return TRUE;
    case ItemTrayEnable:
        OnTrayIconSwitch();
        return TRUE;
    case ItemShared:
        OnSharedClick();
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CJovEnvDlg::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CJovEnvDlg*>(lParam);
        if (!self) return FALSE;
        self->m_hWnd = hDlg;
        // The selector is attached before OnInitDialog, which fills it and sets its state.
        self->m_selector.Subclass(GetDlgItem(hDlg, ItemTraySelector));
        SetWindowData(hDlg, DWLP_USER, lParam);
        RECT rect = {};
        GetWindowRect(hDlg, &rect);
        // Centres the dialog: with a screen 1920 wide and edges at 100 and 500, x is (100 + 1920 -
        // 500) / 2 = 760, leaving 760 on both sides of its 400.
        const int x = (rect.left + GetSystemMetrics(SM_CXSCREEN) - rect.right) / 2;
        const int y = (rect.top + GetSystemMetrics(SM_CYSCREEN) - rect.bottom) / 2;
        SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CJovEnvDlg*>(GetWindowData(hDlg, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no object yet and get the default handling.
    if (!self) return FALSE;
    self->m_hWnd = hDlg;
    switch (message) {
    case WM_DESTROY:
        self->OnDestroy();
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hDlg, &paint);
        EndPaint(hDlg, &paint);
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        if (header->idFrom == ItemNotifyList) {
            if (header->code == NM_CLICK) {
                const DWORD position = GetMessagePos();
                // The cast to short keeps coordinates negative on a monitor left of or above the
                // primary one; ToggleAt then gets list coordinates.
                POINT at = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
                ScreenToClient(header->hwndFrom, &at);
                self->m_list.ToggleAt(at);
                // A dialog procedure passes the result of a notification through this slot,
                // because its own return value only says that the message was handled.
                SetWindowData(hDlg, DWLP_MSGRESULT, 0);
                return TRUE;
            }
            if (header->code == LVN_KEYDOWN &&
                reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_SPACE) {
                self->m_list.ToggleSelected();
                return TRUE;
            }
        } else if (header->idFrom == ItemTraySelector) {
            if (header->code == LVN_ITEMCHANGED) {
                const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                // Acts only when a row becomes selected; the message for the row losing its
                // selection is ignored.
                if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED))
                    self->OnTrayIconSelected(change->iItem);
                return TRUE;
            }
            if (header->code == NM_SETFOCUS || header->code == NM_KILLFOCUS) {
                self->m_selector.SetFocusFlag(header->code == NM_SETFOCUS ? 1 : 0);
                return TRUE;
            }
        }
        return FALSE;
    }
    case WM_HELP:
        return self->OnHelpInfo(reinterpret_cast<const HELPINFO*>(lParam));
    case WM_CONTEXTMENU:
        self->OnContextMenu(reinterpret_cast<HWND>(wParam), static_cast<short>(LOWORD(lParam)),
                            static_cast<short>(HIWORD(lParam)));
        return TRUE;
    case WM_COMMAND:
        return self->OnCommand(LOWORD(wParam));
    default:
        return FALSE;
    }
}
