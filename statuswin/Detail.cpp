/*
 * Drives a printer's status window from start-up to shut-down. OnInitDialog claims the printer's
 * slot, builds channels, views and a first status, and starts the threads last; their results come
 * back to DialogProc as messages. A result passes through UpdateStatus, where StatusProc replaces
 * m_current, CheckDialogCondition picks the form or the end, and the views receive copies. m_lock
 * guards m_current and m_progress, and slow work such as meter calls mostly happens after it is
 * released. EndProc undoes the start-up, and m_closing makes result handlers ignore messages that
 * arrive afterwards.
 */
#include "Detail.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "DriverSettingsLib.h"
#include "DriverRegistryKey.h"
#include "InkOrder.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "PollPeriod.h"
#include "PreferencesHelp.h"
#include "PrinterStatus.h"
#include "InkTankViewLink.h"
#include "RegistryKey.h"
#include "RunAndWaitLink.h"
#include "SharedPrinterMap.h"
#include "StatusValues.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TroubleshootGuideLink.h"
#include "VersionDialogLink.h"
#include "TraceLog.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

// Rows are tried from the top and the first that fits wins, so rows with further conditions must
// stand before the plain ones. The fields are the current form (-1 for any), the flags and the
// next form, with 0 meaning close. The low 16 bits of the flags must match exactly. For 0x402 in
// form 4, row 3 comes first, and row 4 gives form 1 when row 3's further condition does not hold.
// The row of zeros ends the search.
const DetailCondition ConditionTable[15] = {
    {2, 0x10401, 4},   {3, 0x10401, 4}, {4, 0x401, 4},   {4, 0x20402, 4}, {4, 0x402, 1},
    {1, 0x402, 1},     {-1, 0x110101, 4}, {-1, 0x10101, 0}, {-1, 0x101, 2}, {-1, 0x102, 2},
    {-1, 0x201, 3},    {-1, 0x202, 1},  {-1, 0x401, 2},  {-1, 0x402, 2},  {0, 0, 0},
};

namespace {

const int kKeyChars = 520;
// How long a second window of the printer waits for the open one to take
// its hand-over (a window that answers does so at once).
const UINT kHandOverLimitMs = 5000;
const wchar_t kStatusDriverKeyBase[] = L"Software\\KAVRI\\JOV3\\Driver\\";

std::atomic<CDetail*> g_running{nullptr};

// The driver key path of the window's printer, kept for the process.
CWideString& DriverKeyPath()
{
    static CWideString path;
    return path;
}

// No status counts as number -1, which also lets it be compared with the number remembered from
// the previous round.
int RealNo(const CPrinterStatus* status) { return status ? status->GetStatusInfo().realStatusNo : -1; }

std::atomic<CDetail::JobListProc> g_jobList{nullptr};
std::atomic<CDetail::JobControlProc> g_jobControl{nullptr};
std::atomic<CDetail::PrinterOpenProc> g_printerOpen{nullptr};

} // namespace

// A null entry stands for the spooler's own function, which CancelOfflineJobs puts in its place
// when it loads these.
void CDetail::SetJobProcs(JobListProc list, JobControlProc control, PrinterOpenProc open)
{
    g_jobList = list;
    g_jobControl = control;
    g_printerOpen = open;
}

CDetail* CDetail::GetRunningWindow() { return g_running.load(); }

void EmergencyProc()
{
    CTraceLog trace(L"EmergencyProc");
    if (CDetail* window = CDetail::GetRunningWindow()) window->Emergency();
}

CDetail::CDetail(HWND parent)
    : CDialogBase(102, parent), m_helpWindow(nullptr), m_closing(0), m_current(nullptr),
      m_view(CreateStatusInkTankView()), m_status(nullptr), m_command(nullptr), m_reset(nullptr), m_remote(nullptr),
      m_popupPosition(0), m_automatic(0), m_moving(0), m_waitTimer(0), m_waitJobId(0), m_waitDialog(nullptr),
      m_supportKind(0), m_resModule(nullptr), m_type(JOV_DLGTYPE_DETAIL), m_jobBlock(nullptr),
      m_jobBlockSize(0),
      m_progressTimerRunning(0), m_progressTimer(0), m_inProgressTimer(0), m_portOnly(0), m_sound(nullptr),
      m_lastSounded(-1), m_enableGetStatusErr(-1), m_errorBox(0), m_commErrTimer(0), m_holdOffOver(1),
      m_waitDialogRunning(0), m_lastJobId(0), m_troubleAction(0), m_resetReplies(0), m_brush388(nullptr),
      m_paperRemain(0), m_slotTaken(0), m_icons{nullptr, nullptr}, m_meterStopped(0)
{
    InitializeCriticalSection(&m_lock);
}

CDetail::~CDetail()
{
    // A window that never reached its shut-down (no dialog could be made)
    // still owns its threads and channels.
    if (!m_closing && (m_status || m_command || m_reset || m_remote || m_sound || m_current)) EndProc();
    // The lock can go only after EndProc above, which still enters it to detach the current
    // status.
    DeleteCriticalSection(&m_lock);
    if (m_brush388) DeleteObject(m_brush388);
    for (HICON& icon : m_icons) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
}

// The module given to DoModal is preferred to the shared resource module. Text is cut at 1023
// characters, and a missing string gives an empty one, which callers can test for.
CWideString CDetail::LoadText(UINT id) const
{
    HINSTANCE module = m_resModule ? m_resModule : GetMonitorState().GetResourceModule();
    wchar_t text[1024] = L"";
    if (!module || LoadStringW(module, id, text, 1024) <= 0) return CWideString();
    return CWideString(text);
}

int CDetail::DoModal(const wchar_t* printer, const wchar_t* port, const wchar_t* model, const wchar_t* profile,
                     int type, const void* jobBlock, int jobBlockSize, HINSTANCE module)
{
    CTraceLog trace(L"CDetail::DoModal");
    trace.Printf(L"m_iDialogType = %d\n", type);
    m_type = type;
    m_resModule = module;
    SetModule(module);
    // A block is kept for the progress type alone, and only with at least 4 bytes. It is
    // referenced and not copied, and OnInitDialog reads it, so the caller's memory has to stay
    // valid through the start of the dialog.
    m_jobBlock = (type == JOV_DLGTYPE_PROGRESS && jobBlock && jobBlockSize > 3) ? jobBlock : nullptr;
    // The block is passed on with the size the caller gave, never with the
    // size written inside it.
    m_jobBlockSize = m_jobBlock ? static_cast<DWORD>(jobBlockSize) : 0;
    // A result other than 0 means that no driver key is known; the user is told and no window is
    // made.
    if (SetPrinterData(printer, port, model, profile) != 0) {
        MessageBoxW(nullptr, LoadText(1223), LoadText(1100), MB_OK | MB_ICONWARNING);
        return 2;
    }
    m_meter.Initialize(m_printerName, m_portName);
    // One status window runs at a time in a process: the watchdog's
    // emergency procedure finds it here while its loop runs.
    CDetail* expected = nullptr;
    // The exchange succeeds only while no other window is registered, and only the window that
    // registered itself clears the entry again. A nested second window therefore cannot remove the
    // first one's registration.
    const bool registered = g_running.compare_exchange_strong(expected, this);
    int result = CDialogBase::DoModal();
    if (registered) g_running.store(nullptr);
    trace.Printf(L"Exit CDetail::DoModal\n");
    return result;
}

int CDetail::SetPrinterData(const wchar_t* printer, const wchar_t* port, const wchar_t* model, const wchar_t* profile)
{
    m_printerName = printer ? printer : L"";
    m_portName = port ? port : L"";
    m_modelId = model ? model : L"";
    m_profile = profile ? profile : L"";
    // Without a printer name the window works by its port: the key lookup below, the caption and
    // the watchdog name then use the port instead.
    m_portOnly = m_printerName.IsEmpty() ? 1 : 0;
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    // A key already known to the shared information is taken as it is. Otherwise it is looked up
    // by port or by printer name, and a failed lookup leaves it empty, which later code treats as
    // having no stored settings.
    if (!base.GetCurrentUserKey().IsEmpty()) {
        m_printerKey = base.GetCurrentUserKey();
    } else {
        wchar_t keyPath[kKeyChars] = L"";
        const bool found = m_portOnly ? GetTargetPrnKey(m_portName, TRUE, keyPath, kKeyChars) == 0
                                      : GetTargetPrnKey(m_printerName, FALSE, keyPath, kKeyChars) == 0;
        m_printerKey = found ? keyPath : L"";
    }
    DriverKeyPath() = base.GetJovDriverKey();
    return DriverKeyPath().IsEmpty() ? 1 : 0;
}

// Returns the pop-up flag and gives the sound flag and the simple status number through the
// pointers, either of which may be null. Without a status the flags are 0 and the number is -1.
int CDetail::GetNotifyFlags(const CPrinterStatus* status, int* sound, int* simpleStatusNo)
{
    int popup = 0, soundFlag = 0;
    if (status) CheckSoundNotify(m_printerName, m_portName, status->GetStatusInfo().notifyClass, &soundFlag, &popup);
    if (sound) *sound = soundFlag;
    if (simpleStatusNo) *simpleStatusNo = status ? status->GetStatusInfo().simpleStatusNo : -1;
    return popup;
}

int CDetail::IsAlertStatus(const CPrinterStatus* status)
{
    if (!status || GetNotifyFlags(status, nullptr, nullptr) != 1) return 0;
    const int real = RealNo(status);
    // These three status numbers are not counted as alerts here even when their notify class asks
    // for a pop-up, so they neither alert an open wait dialog nor hold back a new one.
    return (real == 20 || real == 21 || real == 32) ? 0 : 1;
}

int CDetail::InitZxapiObject(const wchar_t* printer, const wchar_t* port)
{
    CTraceLog trace(L"CDetail::InitZxapiObject");
    const bool byPrinter = printer && printer[0];
    const int kind = byPrinter ? 1 : 0;
    const wchar_t* name = byPrinter ? printer : (port ? port : L"");
    // The channels are addressed by printer name as kind 1 or by port as kind 0. The three command
    // channels are separate objects so that OnZxSendRev can tell from the handle which kind of
    // command a reply answers.
    m_status = new (std::nothrow) CDetailZxStatus(kind, name);
    if (m_status) m_status->Initialize(printer, port, m_modelId, name);
    m_command = new (std::nothrow) CZxCmdChnl(kind, name);
    m_reset = new (std::nothrow) CZxCmdChnl(kind, name);
    m_remote = new (std::nothrow) CZxCmdChnl(kind, name);
    // Success needs all four objects. Those made before a failed allocation stay in their members
    // and are disposed of when the caller closes the window.
    return (m_status && m_command && m_reset && m_remote) ? 1 : 0;
}

// The shut-down comes before the end of the loop, because EndProc still needs the window for
// hiding it and for killing its timers.
void CDetail::Close()
{
    EndProc();
    EndDialogLoop(IDCANCEL);
}

// Takes ownership of the new status. A null one is ignored, so a failed creation keeps the last
// good status on view. The pointers are swapped under the lock and the old object is deleted
// outside it, when no reader holding the lock can still be using it.
void CDetail::ReplaceStatus(CPrinterStatus* status)
{
    if (!status) return;
    EnterCriticalSection(&m_lock);
    CPrinterStatus* old = m_current;
    m_current = status;
    LeaveCriticalSection(&m_lock);
    CStatusInfo::DeleteStatusObject(old);
}

CPrinterStatus* CDetail::MakeForcedStatus(int statusNo)
{
    DWORD channel = 0;
    int network = 0;
    // "Status is searching" is a row of the channel-less category only: on
    // a printer channel it would fall to that category's unknown status.
    if (statusNo == 1000) return m_statusInfo.CreateStatusObject(0, nullptr, 0, statusNo, 0, 0);
    // A channel already selected is used together with its network flag. Before one is selected,
    // the first enumerated channel stands in and the status is treated as local.
    if (m_status && m_status->GetSelectedChannel()) {
        channel = m_status->GetSelectedChannel();
        network = (m_status->GetSelectedMode() & ZX_MODE_NETWORK) ? 1 : 0;
    } else {
        channel = m_status ? m_status->EnumChannel(0) : CZxApiChannel::EnumStatusChannel(0);
    }
    return m_statusInfo.CreateStatusObject(channel, nullptr, 0, statusNo, network, 0);
}

int CDetail::ReadEnableGetStatusErr()
{
    // -1 marks the setting as not read yet, so the profile file is opened once for the window.
    // Without a profile the answer is 0 and no file is touched.
    if (m_enableGetStatusErr < 0)
        m_enableGetStatusErr = m_profile.IsEmpty()
                                   ? 0
                                   : static_cast<int>(GetPrivateProfileIntW(m_modelId, L"EnableGetStatusErr", 0, m_profile));
    return m_enableGetStatusErr;
}

int CDetail::PickCommErrorNo()
{
    int number = 21;
    // Offline takes precedence over the profile's setting. Only the plain error 21 is held back:
    // during the hold-off it becomes 1000, while 72 and 22 show at once.
    if (CStatusInfo::CheckPrinterOffline(m_printerName))
        number = 72;
    else if (ReadEnableGetStatusErr() > 0)
        number = 22;
    if (number == 21 && !m_holdOffOver) number = 1000;
    return number;
}

void CDetail::ClearPaperRemainWait()
{
    DWORD reason = 0;
    // Other wait reasons belong to other handling, so the reason is read first and cleared only
    // when it is the paper-remain one. The display flag is dropped with it.
    if (m_meter.GetWaitReason(&reason) && reason == QDM_WAIT_REMAINPAPER) {
        m_meter.ClearWaitReason(QDM_WAIT_REMAINPAPER);
        m_paperRemain = 0;
    }
}

int CDetail::OnInitDialog()
{
    CTraceLog trace(L"WM_INITDIALOG");
    HWND hwnd = GetHandle();

    // 1. One status window per printer.
    HWND other = nullptr;
    HANDLE mapping = nullptr;
    // The slot is claimed before any channel or thread exists, so a second window for the same
    // printer can hand over and leave without having anything to undo.
    const int check = MultiExecuteCheck(m_printerName, m_portName, kMapKindStatus, hwnd, &other, &mapping);
    if (check == kMapError) {
        MessageBoxW(nullptr, LoadText(1202), LoadText(1100), MB_OK);
        Close();
        return 1;
    }
    if (check == kMapInUse) {
        // The map stays open through the window that holds the slot; this
        // window's handle is not kept (another window of this process may
        // keep the map through the printer information).
        if (mapping) CloseHandle(mapping);
        trace.Printf(L"Dialog has already opened.\n");
        if (other && IsWindow(other)) {
            // The other window may belong to a host that hangs: the hand-over
            // waits a bounded time, and when it is not answered this window
            // ends as it would after a hand-over (the slot is the other's).
            DWORD_PTR answer = 0;
            if (m_type == JOV_DLGTYPE_POPUP) {
                if (SendMessageTimeoutW(other, WM_DETAIL_POPUP_REQUEST, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                        kHandOverLimitMs, &answer))
                    SetForegroundWindow(other);
                else
                    trace.Printf(L"the open status window did not answer the hand-over\n");
            } else if (m_type == JOV_DLGTYPE_DETAIL) {
                SetForegroundWindow(other);
                // Posting is enough here, since this request carries no data that has to outlive
                // the call. The job block below must be sent instead, because WM_COPYDATA needs
                // the memory to stay valid while the receiver reads it.
                PostMessageW(other, WM_USERDETAIL, 0, 0);
            } else if (m_type == JOV_DLGTYPE_PROGRESS && m_jobBlock) {
                COPYDATASTRUCT data = {};
                data.dwData = 0;
                data.cbData = m_jobBlockSize;
                data.lpData = const_cast<void*>(m_jobBlock);
                if (!SendMessageTimeoutW(other, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                                         reinterpret_cast<LPARAM>(&data), SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                         kHandOverLimitMs, &answer))
                    trace.Printf(L"the open status window did not answer the hand-over\n");
            }
        }
        // This flag must be set before Close: it keeps EndProc from releasing the slot, which
        // belongs to the other window.
        m_slotTaken = 1;
        Close();
        return 1;
    }
    GetMonitorState().GetBaseInfo().SetPrinterMapHandle(mapping);

    // 2. Status polling object and command channels.
    if (!InitZxapiObject(m_printerName, m_portName)) {
        Close();
        return 1;
    }

    // 3. Watchdog.
    m_closing = 0;
    // The watchdog gets a period of 45 seconds and EmergencyProc as its procedure, with the
    // counter reset before it is woken. GetStatus moves the counter on with each result it
    // handles.
    m_troubleAction = 0;
    m_watchDog.ResetCounter();
    m_watchDog.SetPeriodSecond(45);
    m_watchDog.Wakeup(m_printerName.IsEmpty() ? m_portName : m_printerName, &EmergencyProc);

    // 4. Sound player.
    m_paperRemain = 0;
    m_sound = new (std::nothrow) CStatusSound(m_modelId);
    // A player that is not ready is dropped at once, so later code needs only a null test to know
    // that there is no sound.
    if (m_sound && !m_sound->IsReady()) {
        delete m_sound;
        m_sound = nullptr;
    }

    // 5. System menu and icons.
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
        // The version entry is added only when its text exists. Size and maximize are removed
        // because the window's size follows from its form, as OnMoving also enforces.
        CWideString item = LoadText(1131);
        if (!item.IsEmpty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, kDetailVersionCommand, item);
        }
        DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    }
    if (HINSTANCE bitmaps = GetMonitorState().GetBitmapModule()) {
        // Both sizes are loaded separately instead of letting the system scale one. The handles
        // are kept in m_icons because the window only refers to them; the destructor destroys
        // them.
        HICON small = static_cast<HICON>(LoadImageW(bitmaps, MAKEINTRESOURCEW(621), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        HICON large = static_cast<HICON>(LoadImageW(bitmaps, MAKEINTRESOURCEW(621), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        if (small) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        if (large) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
        m_icons[0] = small;
        m_icons[1] = large;
    }

    // 6. Caption.
    {
        wchar_t caption[512] = L"";
        GetWindowTextW(hwnd, caption, 512);
        trace.Printf(L"Caption = %s\n", caption);
        CWideString text = caption;
        text += L" : ";
        // The port stands in for a missing printer name, so that several status windows can be
        // told apart by their captions.
        text += m_printerName.IsEmpty() ? m_portName : m_printerName;
        SetWindowTextW(hwnd, text);
        trace.Printf(L"Caption = %s\n", text.GetText());
    }

    // 7. Decoder and progress meter.
    m_statusInfo.SetIniFileName(m_profile);
    // Option 1 gives the meter the window that receives its notices. In option 2 the value passes
    // through LONG so that it is sign-extended in a 64-bit build: 0xFFFFDFF6 stays -8202 and does
    // not become a large positive number.
    m_meter.SetNoticeOption(1, reinterpret_cast<LONG_PTR>(hwnd));
    m_meter.SetNoticeOption(2, static_cast<LONG_PTR>(static_cast<LONG>(0xFFFFDFF6)));

    // 8. Views.
    ViewContext context = {};
    context.profileFile = m_profile;
    context.model = m_modelId;
    m_view.Initialize(hwnd, m_resModule, &context);

    // 9. First status.
    trace.Printf(L"m_iDialogType = %d\n", m_type);
    bool started = true;
    if (m_type == JOV_DLGTYPE_POPUP) {
        trace.Printf(L"First dialog type : Popup\n");
        m_popupPosition = 1;
        m_automatic = 1;
        // A pop-up start shows what was last stored for the printer instead of the searching
        // status, and then goes on under the detail type, which the steps below test.
        started = SetDefStatus() != 0;
        m_type = JOV_DLGTYPE_DETAIL;
    } else if (m_type == JOV_DLGTYPE_PROGRESS || m_type == JOV_DLGTYPE_HIDEPROGRESS) {
        trace.Printf(L"First dialog type : ProgressMeter\n");
        m_popupPosition = 1;
        m_automatic = 1;
        // The searching status is set before the job is taken in, so a status exists by the time
        // OnCopyData runs. The block goes the same way as one received from another process.
        CPrinterStatus* first = MakeForcedStatus(1000);
        started = first != nullptr;
        ReplaceStatus(first);
        if (started && m_jobBlock) {
            COPYDATASTRUCT data = {};
            data.cbData = m_jobBlockSize;
            data.lpData = const_cast<void*>(m_jobBlock);
            OnCopyData(&data);
        }
        m_type = JOV_DLGTYPE_HIDEPROGRESS;
    } else {
        trace.Printf(L"First dialog type : Detail\n");
        // A window opened on request is centred, does not store its position and does not satisfy
        // the rows of the condition table that need an automatic start.
        m_popupPosition = 0;
        m_automatic = 0;
        CPrinterStatus* first = MakeForcedStatus(1000);
        started = first != nullptr;
        ReplaceStatus(first);
    }
    // No first status could be made, so nothing could be shown; the shut-down disposes of what has
    // been built so far.
    if (!started) {
        Close();
        return 1;
    }

    // 10. Support, ink order and where-to-buy.
    InitButtons();

    // 11. The first status in the views.
    m_view.ShowWindow(SW_HIDE);
    // The views get the live objects here and not copies, so the lock is held for the whole call.
    EnterCriticalSection(&m_lock);
    m_view.SetViewStatus(m_current, &m_progress);
    SetSoundStatus(m_current);
    LeaveCriticalSection(&m_lock);
    m_view.SetInkTankViewCtrl(GetMonitorState().GetInkTankViewCtrl());

    // 12. Form and place.
    m_view.ChangeDialogType(m_type);
    RestorePosition();
    m_view.ShowWindow(SW_SHOW);
    m_view.Activate(0);

    // 13. Poll periods.
    {
        CWideString key = kStatusDriverKeyBase;
        key += GetMonitorState().GetBaseInfo().GetDriverName();
        // The local default comes from a string resource and the network default is 30 seconds.
        // The local period is also written to the printer's key as Timer when that key is known.
        const int localSeconds = ReadPollPeriod(m_printerName, key, kPollPeriodLocal, LoadText(1340));
        const int networkSeconds = ReadPollPeriod(m_printerName, key, kPollPeriodNetwork, L"30");
        trace.Printf(L"LocalTimer = %d, NetWorkTimer = %d\n", localSeconds, networkSeconds);
        if (!m_printerKey.IsEmpty()) {
            CRegistryKey printerKey(HKEY_CURRENT_USER, m_printerKey, 0, KEY_SET_VALUE);
            if (printerKey.IsOpen()) printerKey.SetDword(L"Timer", static_cast<DWORD>(localSeconds));
        }
        m_status->SetIntervalSecond(localSeconds, networkSeconds);
    }

    // 14. Communication-error hold-off.
    const int holdOff = GetMonitorState().GetCommErrDisableTime();
    // The hold-off applies to the detail type, which a pop-up start also has by now. Until the
    // timer fires or a reply is read, error 21 is shown as searching.
    if (m_type == JOV_DLGTYPE_DETAIL && holdOff != 0) {
        m_holdOffOver = 0;
        m_commErrTimer = SetTimer(hwnd, kDetailCommErrTimer, static_cast<UINT>(holdOff), nullptr);
    } else {
        m_holdOffOver = 1;
    }

    // 15. Ink ordering.
    {
        CInkOrder order;
        order.InitInkOrderLevel(m_printerKey);
        order.SetDisableState(m_printerKey, 0);
    }

    // 16. Threads.
    m_waitDialogRunning = 0;
    const DWORD commandTable[] = {0x10000005};
    const DWORD resetTable[] = {4, 0x10000005};
    const DWORD remoteTable[] = {0x10010003};
    // The threads start last because their results arrive at this window, whose views, status and
    // timers must be ready by then. The tables are passed with their sizes in bytes: 4, 8 and 4.
    // If one start fails, Close stops those already running.
    if (!m_status->StartStatusThread(hwnd, nullptr, nullptr) ||
        !m_command->StartBlockingThread(hwnd, commandTable, sizeof commandTable, 1000, nullptr, nullptr) ||
        !m_reset->StartBlockingThread(hwnd, resetTable, sizeof resetTable, 1000, nullptr, nullptr) ||
        !m_remote->StartBlockingThread(hwnd, remoteTable, sizeof remoteTable, 1000, nullptr, nullptr)) {
        Close();
        return 1;
    }

    // 17.
    m_brush388 = CreateSolidBrush(RGB(255, 204, 0));
    trace.Printf(L"Exit CDetail::OnInitDialog\n");
    return 1;
}

void CDetail::OnResultZXStatus(int result)
{
    CTraceLog trace(L"CDetail::OnResultZXStatus");
    if (m_closing) {
        trace.Printf(L"process thread end:return 0\n");
        return;
    }
    // While a troubleshooting action runs, new results are dropped. OnTroubleShootBtn posts a
    // result of its own at the end, which brings the window up to date.
    if (m_troubleAction) return;
    UpdateStatus(4, result);
}

void CDetail::OnResultZXStChannel(int code) { OnCommunicationFailure(L"CDetail::OnResultZXStChannel\n", 3, code); }

void CDetail::OnResultZXDeviceID(int code) { OnCommunicationFailure(L"CDetail::OnResultZXDeviceID\n", 2, code); }

// Shared by the device-id and channel failures, which differ only in reason number and trace name.
// Code -1 also brings up the configured error texts before the status is replaced.
void CDetail::OnCommunicationFailure(const wchar_t* scope, int reason, int code)
{
    CTraceLog trace(scope);
    if (m_closing) {
        trace.Printf(L"process thread end:return 0\n");
        return;
    }
    if (code == -1) ShowErrorTextsOnce();
    UpdateStatus(reason, code);
}

void CDetail::ShowErrorTextsOnce()
{
    // The mark is set before the boxes open. A message box runs its own message loop, so another
    // failure could arrive meanwhile and would otherwise open the same boxes again.
    if (m_errorBox) return;
    m_errorBox = 1;
    LoadErrorTextSwitches();
}

// One round of the window: replace the status, choose the form, then refresh views and sound.
// Returns 0 when the window is closing or has just been closed, and 1 after a refresh.
int CDetail::UpdateStatus(int reason, int value)
{
    CTraceLog trace(L"CDetail::UpdateStatus");
    trace.Printf(L"CallReason = %d, iStatusResult = %d\n", reason, value);
    if (m_closing) return 0;
    StatusProc(reason, value);
    EnterCriticalSection(&m_lock);
    // The condition check works on copies, so that the lock is free while it changes forms and
    // sends messages. With no status, or without memory for the copy, it is given null.
    CPrinterStatus* status = m_current ? new (std::nothrow) CPrinterStatus(*m_current) : nullptr;
    CProgressInfo snapshot = m_progress;
    LeaveCriticalSection(&m_lock);
    const int next = CheckDialogCondition(status, &snapshot);
    delete status;
    if (next == 0) {
        // An emergency round, which has reason 1, does not close the window even if the table asks
        // for it; it goes on to refresh the views.
        if (reason != 1) {
            trace.Printf(L"CDetail::UpdateStatus : close dialog\n");
            Close();
            return 0;
        }
    }
    CProgressInfo* progressCopy = nullptr;
    // Fresh copies are taken after the check, because the messages sent in it may have changed the
    // status or the progress meanwhile. The views are given them for the call, and they are
    // deleted here.
    CPrinterStatus* copy = GetJovDispInfoPrt(&progressCopy);
    m_view.SetViewStatus(copy, progressCopy);
    SetSoundStatus(copy);
    delete copy;
    delete progressCopy;
    return 1;
}

int CDetail::StatusProc(int reason, int value)
{
    CTraceLog trace(L"CDetail::StatusProc");
    // A poll result has its own path through the stored reply. The other reasons end in a forced
    // status, whose number is derived from the value below.
    if (reason == 4) return GetStatus(value);
    if (reason == 1) {
        // An emergency carries no useful value of its own, so the polling object is asked. 0 means
        // nothing is known yet and shows searching; -1 brings up the error texts.
        value = m_status ? m_status->GetPrintingComStatus() : 0;
        if (value == 0) {
            trace.Printf(L"CDetail::StatusProc : status is searching\n");
            ReplaceStatus(MakeForcedStatus(1000));
            return 0;
        }
        if (value == -1) ShowErrorTextsOnce();
    }
    if (value < 0) ClearPaperRemainWait();
    int number;
    // The value is mapped in order: -2 gives 16, -3 gives 22, and -4 or an offline printer gives
    // 72. What remains is 22 when the profile asks for it and otherwise 21, which the hold-off
    // turns into 1000.
    if (value == -2)
        number = 16;
    else if (value == -3)
        number = 22;
    else if (value == -4 || CStatusInfo::CheckPrinterOffline(m_printerName))
        number = 72;
    else
        number = ReadEnableGetStatusErr() > 0 ? 22 : 21;
    if (number == 21 && !m_holdOffOver) number = 1000;
    ReplaceStatus(MakeForcedStatus(number));
    return value;
}

int CDetail::GetStatus(int result)
{
    CTraceLog trace(L"CDetail::GetStatus");
    BYTE* reply = nullptr;
    DWORD size = 0;
    DWORD channel = 0;
    // A result of 1 says that a reply is waiting in the printer's registry key, not in the
    // message. If it cannot be read there, the result becomes -1 and is treated as a communication
    // error.
    if (result == 1) {
        trace.Printf(L"from Registry\n");
        CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_READ);
        if (key.IsOpen()) {
            reply = key.ReadValueAlloc(L"Status", &size);
            channel = key.GetDword(L"Channel", 0);
        }
        if (!reply || size == 0) {
            CRegistryKey::FreeValue(reply);
            reply = nullptr;
            result = -1;
        }
    }
    // The counter moves for failed results as well, since the watchdog only needs to know that
    // results are still being handled.
    m_watchDog.IncrementCounter();
    if (result != 1) {
        trace.Printf(L"error : %d\n", result);
        // 0 and -2 leave the current status on view. Other failures clear a paper-remain wait and
        // show a forced status.
        if (result == 0 || result == -2) return result;
        ClearPaperRemainWait();
        ReplaceStatus(MakeForcedStatus(PickCommErrorNo()));
        return result;
    }
    // A stored channel of 0 means that none was written, and the polling object's selected channel
    // then decides how the reply is decoded.
    if (channel == 0 && m_status) channel = m_status->GetSelectedChannel();
    ReadEnableGetStatusErr();
    const int printServer = (m_reset && m_reset->IsSnmpPrintServer()) ? 1 : 0;
    const int network = (m_status && (m_status->GetSelectedMode() & ZX_MODE_NETWORK)) ? 1 : 0;
    CPrinterStatus* status =
        m_statusInfo.CreateStatusObject(channel, reply, static_cast<int>(size), 0, network, printServer);
    bool decodeFailed = false;
    // A reply that cannot be decoded is replaced by the status made with no channel and number 0.
    // The function still returns 1, but the ink-order pop-up is skipped.
    if (!status) {
        status = m_statusInfo.CreateStatusObject(0, nullptr, 0, 0, 0, 0);
        decodeFailed = true;
        ClearPaperRemainWait();
    }
    ReplaceStatus(status);
    // This may decode the same reply a second time with a forced number, so it has to run before
    // the reply is freed and after the new status is current.
    CheckWaitPaperReamain(channel, reply, static_cast<int>(size));
    CRegistryKey::FreeValue(reply);
    // A reply has been read, so the hold-off has served its purpose: from here on a real error 21
    // is shown at once.
    if (!m_holdOffOver) {
        if (m_commErrTimer) KillTimer(GetHandle(), kDetailCommErrTimer);
        m_commErrTimer = 0;
        m_holdOffOver = 1;
    }
    if (!decodeFailed) PopupInkOrder();
    return 1;
}

// Picks the first status of a pop-up start from what is stored for the printer. Returns 0 only
// when no status exists afterwards, which makes OnInitDialog close the window.
int CDetail::SetDefStatus()
{
    CTraceLog trace(L"CDetail::SetDefStatus");
    int number = 21;
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_READ);
    if (!m_printerKey.IsEmpty() && key.IsOpen()) {
        key.Close();
        // Read as if a job printed, so that the first status of a pop-up
        // start plays its sound.
        if (m_status) m_status->SetPrintingFlag(1);
        const DWORD com = GetComStatus(m_printerName, m_portName);
        trace.Printf(L"ComStatus : %d\n", static_cast<int>(com));
        if (com == COMSTATUS_NEW_REPLY) {
            // The printing flag makes the window read the stored reply.
            GetStatus(1);
            return m_current ? 1 : 0;
        }
        // The state reported for the printer chooses the number: 16, 22 or 72 for the known cases,
        // and 21 for the rest or when the key does not open. The hold-off is not applied, as it
        // has not been set up yet.
        if (com == COMSTATUS_FORCED_16)
            number = 16;
        else if (com == COMSTATUS_ERROR_REPORTED)
            number = 22;
        else if (com == COMSTATUS_OFFLINE || CStatusInfo::CheckPrinterOffline(m_printerName))
            number = 72;
    } else {
        trace.Printf(L"RegStatus.IsOpen() == 0\n");
    }
    trace.Printf(L"error : %d\n", -1);
    CPrinterStatus* status = m_statusInfo.CreateStatusObject(m_status ? m_status->EnumChannel(0) : 0, nullptr, 0,
                                                             number, 0, 0);
    if (!status) {
        trace.Printf(L"error : PrinterStatus == NULL\n");
        return 0;
    }
    ReplaceStatus(status);
    return 1;
}

// Turns a low-paper status into a question while the job waits for an answer about the remaining
// paper. It acts only when the meter reports that wait reason; otherwise the status from GetStatus
// stands.
void CDetail::CheckWaitPaperReamain(DWORD channel, const BYTE* reply, int size)
{
    CTraceLog trace(L"CDetail::CheckWaitPaperReamain");
    DWORD reason = 0;
    if (!m_current || !m_meter.GetWaitReason(&reason) || reason != QDM_WAIT_REMAINPAPER) return;
    trace.Printf(L"dwWReason == QDM_WAIT_REMAINPAPER\n");
    int number;
    // On the first round the real status number is examined, and once the question is on view the
    // paper-remain number is used instead.
    if (m_paperRemain) {
        trace.Printf(L"TRUE == m_bDispPaperRemain\n");
        number = m_current->GetPaperRemainNo();
    } else {
        trace.Printf(L"FALSE == m_bDispPaperRemain\n");
        number = m_current->GetStatusInfo().realStatusNo;
    }
    int forced = 0;
    // Each number is moved up by three, so 82 becomes 85, 83 becomes 86 and 84 becomes 87. Any
    // other number means that the paper is no longer the problem, so the wait reason is cleared.
    if (number == 82) {
        forced = 85;
        trace.Printf(L"StatusNo = STATUSNO_PAPERNEAREND_CM\n");
    } else if (number == 83) {
        forced = 86;
        trace.Printf(L"StatusNo = STATUSNO_PAPERNEAREND_FT\n");
    } else if (number == 84) {
        forced = 87;
        trace.Printf(L"StatusNo = STATUSNO_PAPERNEAREND_PA\n");
    } else {
        trace.Printf(L"clear wait reason\n");
        m_meter.ClearWaitReason(QDM_WAIT_REMAINPAPER);
        m_paperRemain = 0;
        return;
    }
    m_paperRemain = 1;
    const int network = (m_status && (m_status->GetSelectedMode() & ZX_MODE_NETWORK)) ? 1 : 0;
    CPrinterStatus* status = m_statusInfo.CreateStatusObject(channel, reply, size, forced, network, 0);
    // If the forced status cannot be made, a neutral one is tried and the wait is given up, so
    // that the job is not held by a question that nobody sees.
    if (!status) {
        status = m_statusInfo.CreateStatusObject(0, nullptr, 0, 0, 0, 0);
        m_meter.ClearWaitReason(QDM_WAIT_REMAINPAPER);
        m_paperRemain = 0;
        if (!status) return;
    }
    ReplaceStatus(status);
}

// Chooses the next form from the alert state, the jobs, the current form and the table, and then
// applies it. Returns 0 when the window should close, else the form the view ends up with.
int CDetail::CheckDialogCondition(const CPrinterStatus* status, const CProgressInfo* snapshot)
{
    CTraceLog trace(L"CDetail::CheckDialogCondition");
    const int alert = GetNotifyFlags(status, nullptr, nullptr);
    DWORD flags = alert == 1 ? kCondAlert : kCondNormal;
    trace.Printf(alert == 1 ? L"Status is error\n" : L"Status is normal\n");

    ProgressJobInfo job = {};
    // The flags take one of three job states: a job with an id in the snapshot counts as printing,
    // an empty meter as no job, and jobs known only to the meter as waiting. Together with alert
    // or normal this gives six combinations.
    const bool hasJob = snapshot && snapshot->GetProgressData(&job, 1) && job.dwJobId != 0;
    if (hasJob) {
        flags |= kCondPrinting;
        trace.Printf(L"Job is printing\n");
    } else if (m_meter.GetJobCount() <= 0) {
        flags |= kCondNoJob;
        trace.Printf(L"Job is ready\n");
    } else {
        flags |= kCondWaiting;
        trace.Printf(L"Job is waiting\n");
    }

    DWORD reason = 0;
    const bool hasReason = m_meter.GetWaitReason(&reason) != 0;
    const int real = RealNo(status);
    bool forcePopup = false;
    // The three paper-remain questions need an answer from the user, so they count as alerts and
    // force the pop-up form, whatever the table gives and even if that was to close.
    if (hasReason && reason == QDM_WAIT_REMAINPAPER && (real == 85 || real == 86 || real == 87)) {
        flags = (flags & ~kCondNormal) | kCondAlert;
        forcePopup = true;
    }

    const int current = m_view.GetDialogType();
    const int previousReal = GetMonitorState().GetLastRealStatusNo();
    int row = 0;
    // Form 2 is the fallback should no row fit.
    int next = 2;
    for (; ConditionTable[row].flags != 0; ++row) {
        const DetailCondition& c = ConditionTable[row];
        if (c.current != -1 && c.current != current) continue;
        // The low word is compared for equality and not as a mask, so a row fits one exact
        // combination of alert and job state. The tests after it look at the row's further
        // conditions.
        if ((c.flags & 0xFFFF) != flags) continue;
        if ((c.flags & kCondAutomatic) && !m_automatic) continue;
        if ((c.flags & kCondHelpWindow) && !(m_helpWindow && IsWindow(m_helpWindow))) continue;
        if ((c.flags & kCondSameStatus) && real != previousReal) continue;
        next = c.next;
        break;
    }
    trace.Printf(L"ConditionTable[%d][1] : 0x%08x\n", row, static_cast<unsigned>(ConditionTable[row].flags));
    if (forcePopup) {
        trace.Printf(L"Replace to JOV_DLGTYPE_POPUP\n");
        next = JOV_DLGTYPE_POPUP;
    }

    // An open wait dialog is told about an alert. Without one, reason 4 asks for such a dialog by
    // posting the wait message to this window, but not during an alert and not without a job id.
    if (m_waitDialog && IsWindow(m_waitDialog)) {
        if (IsAlertStatus(status)) {
            trace.Printf(L"Send error message to WaitDialog.\n");
            SendMessageW(m_waitDialog, WM_WAITDIALOG_ALERT, 0, 0);
        }
    } else if (hasReason && reason == 4 && !IsAlertStatus(status)) {
        const DWORD jobId = m_meter.GetCurrentJobId();
        if (jobId != 0) {
            trace.Printf(L"Post WM_PROGRESSIF_WAIT message. JobID :0x%08x\n", static_cast<unsigned>(jobId));
            PostMessageW(GetHandle(), WM_PROGRESSIF_WAIT, 0, static_cast<LPARAM>(jobId));
            m_waitJobId = 0;
        }
    }

    // Stored after the table has been searched, because the same-status condition compares with
    // the number from the previous round.
    GetMonitorState().SetLastRealStatusNo(real);

    // Before closing, the ink-order disable state is set back to 0, as it is at start-up. The
    // caller does the actual closing.
    if (next == 0) {
        trace.Printf(L"InkMonitor Disable Clear 3\n");
        CInkOrder order;
        order.SetDisableState(m_printerKey, 0);
        trace.Printf(L"CDetail::CheckDialogCondition : exit : dialog end (return 0)\n");
        return 0;
    }
    if (next != current) {
        if (m_waitDialog && IsWindow(m_waitDialog) && !IsWindowVisible(GetHandle()) && next == JOV_DLGTYPE_POPUP &&
            (real == 20 || real == 32))
            ShowWindow(GetHandle(), SW_SHOW);
        m_view.ChangeDialogType(next);
        // Leaving the detail form ends the hold-off early, so its timer is killed and later errors
        // show as they are.
        if (next != JOV_DLGTYPE_DETAIL && !m_holdOffOver) {
            if (m_commErrTimer) KillTimer(GetHandle(), kDetailCommErrTimer);
            m_commErrTimer = 0;
            m_holdOffOver = 1;
        }
    }
    const int result = m_view.GetDialogType();
    trace.Printf(L"CDetail::CheckDialogCondition : exit : return %d\n", result);
    return result;
}

// Copies status and progress under one lock, so that the two belong together. The caller owns both
// and deletes them; each can be null, the status also when there is none.
CPrinterStatus* CDetail::GetJovDispInfoPrt(CProgressInfo** snapshotCopy)
{
    CTraceLog trace(L"CDetail::GetJovDispInfoPrt");
    EnterCriticalSection(&m_lock);
    trace.Printf(L"after EnterCriticalSection in GetJovDispInfoPtr\n");
    CPrinterStatus* copy = nullptr;
    if (m_current) {
        copy = new (std::nothrow) CPrinterStatus();
        if (copy) *copy = *m_current;
    }
    if (snapshotCopy) *snapshotCopy = new (std::nothrow) CProgressInfo(m_progress);
    trace.Printf(L"before LeaveCriticalSection in GetJovDispInfoPtr\n");
    LeaveCriticalSection(&m_lock);
    return copy;
}

int CDetail::SetSoundStatus(const CPrinterStatus* status)
{
    CTraceLog trace(L"CDetail::SetSoundStatus");
    // Sounds belong to printing. When nothing prints, or there is no player or status, the memory
    // is reset to -1, so the next job can sound a status that was already heard.
    if (!m_status || m_status->GetPrintingFlag() == 0 || !m_sound || !status) {
        m_lastSounded = -1;
        return 0;
    }
    int sound = 0, simple = -1;
    GetNotifyFlags(status, &sound, &simple);
    // The same simple status in consecutive polls sounds once. The number is remembered even when
    // its sound is switched off, so a repeat does not start it later.
    if (simple == m_lastSounded) return 0;
    int started = 0;
    if (sound) {
        trace.Printf(L"PlaySound : No.%d\n", simple);
        started = m_sound->Play(status->GetStatusInfo().soundId) ? 1 : 0;
    }
    m_lastSounded = simple;
    return started;
}

int CDetail::EndProc()
{
    CTraceLog trace(L"CDetail::EndProc");
    // Set first, so that results already on their way are ignored, and the watchdog is stopped
    // next, so that it does not take the shut-down for a stall.
    m_closing = 1;
    m_watchDog.Shutdown();
    // The channels' workers stop while the window goes.
    CZxApiChannel* channels[] = {m_status, m_command, m_reset, m_remote};
    const int channelCount = static_cast<int>(sizeof(channels) / sizeof(channels[0]));
    // The workers are asked to stop early and are disposed of further down, which lets them wind
    // down while the view and the slot are dealt with.
    CZxApiChannel::RequestStopAll(channels, channelCount);
    m_view.Uninitialize();
    HWND hwnd = GetHandle();
    if (hwnd) ShowWindow(hwnd, SW_HIDE);

    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    // The slot is given back only by the window that held it. One that handed over to another
    // window leaves both the slot and the stored map handle alone.
    if (!m_slotTaken) {
        if (base.GetPrinterMapHandle())
            ReleaseMapSlot(base.GetPrinterMapHandle(), m_printerName, m_portName, kMapKindStatus);
        base.SetPrinterMapHandle(nullptr);
    }

    if (m_sound) {
        m_sound->Stop();
        delete m_sound;
        m_sound = nullptr;
    }
    // All channels at once: their cancels and closes go to helpers
    // together.
    CZxApiChannel::DisposeAll(channels, channelCount);
    m_status = nullptr;
    m_command = nullptr;
    m_reset = nullptr;
    m_remote = nullptr;
    if (hwnd) {
        if (m_progressTimer) KillTimer(hwnd, kDetailProgressTimer);
        if (m_waitTimer) KillTimer(hwnd, kDetailWaitTimer);
        if (m_commErrTimer) KillTimer(hwnd, kDetailCommErrTimer);
    }
    m_progressTimer = 0;
    m_progressTimerRunning = 0;
    m_waitTimer = 0;
    m_commErrTimer = 0;

    EnterCriticalSection(&m_lock);
    // Detached under the lock and deleted outside it, in the same order as in ReplaceStatus.
    CPrinterStatus* old = m_current;
    m_current = nullptr;
    LeaveCriticalSection(&m_lock);
    CStatusInfo::DeleteStatusObject(old);
    return 0;
}

void CDetail::Emergency()
{
    CTraceLog trace(L"CDetail::Emergency");
    // The work is passed to the window's own message loop. DialogProc hands wParam 1 on as the
    // reason, so UpdateStatus runs as an emergency round with value 0.
    if (HWND hwnd = GetHandle()) PostMessageW(hwnd, WM_DETAIL_EMERGENCY, 1, 0);
}

int CDetail::LoadErrorTextSwitches()
{
    CDriverRegistryKey key(HKEY_LOCAL_MACHINE, L"Software\\KAVRI\\JOV3\\JOVCommon", 0, KEY_READ);
    if (!key.IsOpen()) return 0;
    const DWORD values[3] = {key.GetDword(L"RST_FREPLACE", 0), key.GetDword(L"ERR_ZXAPIINUSE", 0),
                             key.GetDword(L"ERR_OTHERS", 0)};
    key.Close();
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        // Each switch that is exactly 1 shows its own text: index 0 uses string 1233, index 1 uses
        // 1234 and index 2 uses 1235.
        if (values[i] != 1) continue;
        MessageBoxW(GetHandle(), LoadText(1233 + i), LoadText(1100), MB_OK);
        shown = 1;
    }
    // Returns 0 after a text was shown, and also when the key does not open above; 1 means that no
    // switch was set.
    return shown ? 0 : 1;
}



// ---- Commands and window handling ----------------------------------------

namespace {

// Reply bytes as text for the trace (at most 256 characters).
CWideString ReplyText(const unsigned char* bytes, int length)
{
    CWideString text;
    for (int i = 0; bytes && i < length && i < 256; ++i) {
        const unsigned char c = bytes[i];
        // Bytes outside printable ASCII become dots, so control characters cannot break up the
        // trace line.
        text += (c >= 0x20 && c < 0x7F) ? static_cast<wchar_t>(c) : L'.';
    }
    return text;
}

bool StartsWith(const ZxCmdRecord& record, const char* prefix)
{
    const int n = static_cast<int>(strlen(prefix));
    // The length is compared first because the reply is counted bytes; a reply shorter than the
    // prefix is no match and is not read past its end.
    return record.reply && record.replyLength >= n && memcmp(record.reply, prefix, n) == 0;
}

bool IsWindowAlive(HWND window) { return window && IsWindow(window); }

} // namespace

void CDetail::InitButtons()
{
    InitSupportButton();
    InitInkOrderButton();
    InitWhereToBuyText();
}

int CDetail::OnOK()
{
    CTraceLog trace(L"IDOK");
    // The button has no fixed meaning: its caption's string id says what it does at the moment,
    // and the form decides whether a job is involved.
    const int type = m_view.GetMainButtonType();
    const int form = m_view.GetDialogType();
    if (type == 1601) {
        trace.Printf(L"ButtonType : IDS_STOP\n");
        // The buttons are disabled before the action, so that the same request cannot be given
        // twice by quick clicks.
        m_view.EnableButtons(0);
        if (form == JOV_DLGTYPE_POPUP) {
            // The job id is read under the lock, but the meter is called after it is released.
            // Disabling the progress and reading its job in one hold keeps both about the same
            // job.
            EnterCriticalSection(&m_lock);
            m_progress.SetEnable(0);
            ProgressJobInfo job = {};
            m_progress.GetProgressData(&job, 1);
            LeaveCriticalSection(&m_lock);
            trace.Printf(L"Job Cancel\n");
            trace.Printf(L"  Job ID : 0x%08X\n", static_cast<unsigned>(job.dwJobId));
            DWORD reason = 0;
            // A job stopped at the paper-remain question is cancelled with a reason of its own,
            // 0x200000, where an ordinary stop uses 0x10000. The question's display flag goes with
            // it.
            if (m_meter.GetWaitReason(&reason) && reason == QDM_WAIT_REMAINPAPER) {
                trace.Printf(L"CancelReason : WaitRemainPaper\n");
                m_meter.CancelJob(job.dwJobId, 0x200000);
                m_paperRemain = 0;
            } else {
                m_meter.CancelJob(job.dwJobId, 0x10000);
            }
        }
        return 1;
    }
    if (type == 1605) {
        trace.Printf(L"ButtonType : IDS_DISCHARGE_PAPER\n");
        m_view.EnableButtons(0);
        if (m_command) m_command->QueuePjCommand();
        return 1;
    }
    if (type == 1606 || type == 1612) {
        trace.Printf(type == 1606 ? L"ButtonType : IDS_INK_CANCEL\n" : L"ButtonType : IDS_INK_STOPRESET\n");
        m_view.EnableButtons(0);
        EnterCriticalSection(&m_lock);
        const bool printServer = m_current && m_current->GetPrintServerPath();
        LeaveCriticalSection(&m_lock);
        // The reset command is left out when a pop-up concerns a printer behind a print server;
        // cancelling the job below is then the whole action. The retry counter restarts with each
        // new request.
        if (!(form == JOV_DLGTYPE_POPUP && printServer) && m_reset) {
            m_resetReplies = 0;
            m_reset->QueueRsCommand();
        }
        if (form == JOV_DLGTYPE_POPUP) {
            EnterCriticalSection(&m_lock);
            m_progress.SetEnable(0);
            ProgressJobInfo job = {};
            m_progress.GetProgressData(&job, 1);
            LeaveCriticalSection(&m_lock);
            m_meter.CancelJob(job.dwJobId, 0x10000);
        }
        return 1;
    }
    // With another caption the button dismisses the window. It really closes only when no job and
    // no help window remain; otherwise it hides and is marked automatic, so that the table can act
    // on it later.
    if (m_meter.GetJobCount() <= 0 && !IsWindowAlive(m_helpWindow)) {
        EndProc();
        EndDialogLoop(IDOK);
        return 1;
    }
    m_automatic = 1;
    m_view.ChangeDialogType(JOV_DLGTYPE_HIDEPROGRESS);
    return 1;
}

void CDetail::OnSubBtn()
{
    CTraceLog trace(L"IDC_SUB_BTN");
    switch (m_view.GetSubButtonType()) {
    case 1605:
        trace.Printf(L"ButtonType : IDS_DISCHARGE_PAPER\n");
        m_view.EnableButtons(0);
        if (m_command) m_command->QueuePjCommand();
        break;
    case 1608:
        trace.Printf(L"ButtonType : IDS_INK_RETURN\n");
        m_view.EnableButtons(0);
        if (m_command) m_command->QueuePeCommand();
        break;
    case 1614:
        trace.Printf(L"ButtonType : IDS_INK_OFFLINE_CANCEL\n");
        m_view.EnableButtons(0);
        CancelOfflineJobs();
        // This cancel runs to its end within the call, so the buttons can be enabled again here.
        // The two commands above wait for their replies, which OnZxSendRev handles.
        m_view.EnableButtons(1);
        break;
    case 1616: {
        trace.Printf(L"ButtonType : IDS_PRINT\n");
        DWORD reason = 0;
        // The wait is checked again at the click, since it may have ended since the button was
        // shown; the click then does nothing.
        if (m_meter.GetWaitReason(&reason) && reason == QDM_WAIT_REMAINPAPER) {
            m_view.EnableButtons(0);
            m_meter.ClearWaitReason(QDM_WAIT_REMAINPAPER);
            m_paperRemain = 0;
        }
        break;
    }
    default:
        break;
    }
}

void CDetail::CancelOfflineJobs()
{
    CTraceLog trace(L"CDetail::CancelOfflineJobs");
    // Each pass deletes the first spooler job that the meter follows; the
    // passes end when the meter holds no job or a pass deletes nothing (the
    // printer does not open, or the meter's jobs are no longer spooled).
    JobListProc listJobs = g_jobList.load();
    JobControlProc controlJob = g_jobControl.load();
    PrinterOpenProc openPrinter = g_printerOpen.load();
    if (!listJobs) listJobs = &EnumJobsW;
    if (!controlJob) controlJob = &SetJobW;
    if (!openPrinter) openPrinter = &OpenPrinterW;
    wchar_t* name = const_cast<wchar_t*>(m_printerName.GetText());
    while (m_meter.GetJobCount() > 0) {
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER};
        HANDLE printer = nullptr;
        if (!openPrinter(name, &printer, &defaults) || !printer) {
            // A standard user may not administer the printer but may still
            // delete the jobs it owns, which is all the cancel deletes.
            printer = nullptr;
            // Only a refusal for lack of rights is worth a second try with fewer rights. The error
            // code is read straight after the failed call, before another call can replace it.
            if (GetLastError() != ERROR_ACCESS_DENIED) return;
            defaults.DesiredAccess = PRINTER_ACCESS_USE;
            if (!openPrinter(name, &printer, &defaults) || !printer) return;
        }
        trace.Printf(L"OpenPrinter Success\n");
        bool removed = false;
        DWORD needed = 0, count = 0;
        // The first call has no buffer and only reports the size needed. With an empty queue that
        // size is 0, no buffer is allocated and the pass ends without a deletion.
        listJobs(printer, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &count);
        BYTE* buffer = needed ? static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed)) : nullptr;
        if (buffer && listJobs(printer, 0, 0xFFFFFFFF, 2, buffer, needed, &needed, &count)) {
            trace.Printf(L"Job info is found\n");
            trace.Printf(L"Job Info Num : %d\n", static_cast<int>(count));
            const JOB_INFO_2W* jobs = reinterpret_cast<const JOB_INFO_2W*>(buffer);
            const int meterJobs = m_meter.GetJobCount();
            trace.Printf(L"Max Job Num: %d\n", meterJobs);
            for (DWORD i = 0; i < count && !removed; ++i) {
                for (int j = 0; j < meterJobs && !removed; ++j) {
                    // Only jobs that both the spooler and the meter know are touched, so other
                    // users' or programs' jobs in the queue are left alone. After one deletion
                    // both loops stop, since the meter's indexes have shifted.
                    if (jobs[i].JobId != m_meter.GetJobIdAt(j)) continue;
                    trace.Printf(L"Del Job ID : %d\n", static_cast<int>(jobs[i].JobId));
                    controlJob(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_DELETE);
                    trace.Printf(L"Del Spooler Job\n");
                    m_meter.RemoveJob(jobs[i].JobId);
                    removed = true;
                }
            }
        }
        if (buffer) HeapFree(GetProcessHeap(), 0, buffer);
        ClosePrinter(printer);
        // A pass without a deletion would repeat itself for ever, so it ends the loop instead.
        if (!removed) return;
    }
}

void CDetail::OnZxSendRev(WPARAM channel, LPARAM result)
{
    CTraceLog trace(L"CDetail::OnZxSendRev");
    if (m_closing) {
        trace.Printf(L"process thread end:return 0\n");
        return;
    }
    const int handle = static_cast<int>(channel);
    trace.Printf(L"CommandChannelHandle : %d\n", m_command ? m_command->GetChannelHandle() : 0);
    trace.Printf(L"ResetCommandChannelHandle : %d\n", m_reset ? m_reset->GetChannelHandle() : 0);
    trace.Printf(L"RemoteCommandHandle : %d\n", m_remote ? m_remote->GetChannelHandle() : 0);
    trace.Printf(L"Result = %d\n", static_cast<int>(result));
    CZxCmdChnl* owner = nullptr;
    // The message names the channel by its handle. A handle of 0 is not matched, because a channel
    // that is not open could otherwise claim the reply.
    for (CZxCmdChnl* c : {m_command, m_reset, m_remote})
        if (c && handle != 0 && c->GetChannelHandle() == handle) owner = c;
    if (!owner) return;
    ZxCmdRecord record;
    const bool got = owner->PeekReply(&record) != 0;
    if (got) {
        owner->PopReply();
        trace.Printf(L"Buffer : %s\n", ReplyText(record.reply, record.replyLength).GetText());
    }
    if (owner == m_command) {
        // The buttons that were disabled for a paper or ink command come back only with a reply to
        // that command; other replies leave them disabled.
        if (got && (StartsWith(record, "pe:01:") || StartsWith(record, "pj:01:"))) m_view.EnableButtons(1);
    } else if (owner == m_reset) {
        const bool snmpServer = m_reset->IsSnmpPrintServer();
        // The retry count starts afresh when the exchange is over: no print server is involved,
        // the send failed, no reply is there or the reset was accepted. A count of 0, 1 or 2 still
        // allows another request, and 3 does not.
        if (!snmpServer || result <= 0 || !got || StartsWith(record, "rj:OK;")) {
            m_resetReplies = 0;
        } else if ((StartsWith(record, "rj:NA;") || StartsWith(record, "rj:BUSY;")) && m_resetReplies < 3) {
            // The print server is not ready for the reset yet: ask again a
            // little later, at most three times.
            Sleep(500);
            ++m_resetReplies;
            m_reset->QueueRsCommand();
        }
    }
}

// Used for both the stop and the cancel button. Pausing is disabled along with them, as a job
// being cancelled should not be paused on its way out.
void CDetail::OnPrnStopBtn()
{
    m_view.EnableCancelButtons(0);
    m_view.EnablePauseButton(0);
    EnterCriticalSection(&m_lock);
    m_progress.SetEnable(0);
    ProgressJobInfo job = {};
    m_progress.GetProgressData(&job, 1);
    LeaveCriticalSection(&m_lock);
    m_meter.CancelJob(job.dwJobId, 0x10000);
}

void CDetail::OnPrnPauseBtn()
{
    CTraceLog trace(L"IDC_PRNPAUSE_BTN");
    m_view.EnablePauseButton(0);
    EnterCriticalSection(&m_lock);
    ProgressJobInfo job = {};
    m_progress.GetProgressData(&job, 1);
    LeaveCriticalSection(&m_lock);
    // One button does both: the job's status in the last snapshot tells whether it is paused, and
    // so whether to resume or pause it.
    if (job.dwJobStatus & QDM_JOBSTATUS_PAUSED)
        m_meter.ResumeJob(job.dwJobId);
    else
        m_meter.PauseJob(job.dwJobId);
}

void CDetail::OnTimer(UINT_PTR id)
{
    CTraceLog trace(L"WM_TIMER");
    trace.Printf(L"Enter CDetail::OnTimer nIDEvent = %d\n", static_cast<int>(id));
    HWND hwnd = GetHandle();
    // This timer fires once: the hold-off is over, and the next error 21 is shown as it is.
    if (id == kDetailCommErrTimer) {
        KillTimer(hwnd, kDetailCommErrTimer);
        m_commErrTimer = 0;
        m_holdOffOver = 1;
    } else if (id == kDetailWaitTimer) {
        // The job id is put into the message before it is cleared below, so the handler receives
        // it whatever happens to the member.
        PostMessageW(hwnd, WM_PROGRESSIF_WAIT, 0, static_cast<LPARAM>(m_waitJobId));
        KillTimer(hwnd, kDetailWaitTimer);
        m_waitTimer = 0;
        m_waitJobId = 0;
        trace.Printf(L"Exit CDetail::OnTimer nIDEvent == m_hWaitTimer\n");
        return;
    } else if (id == kDetailProgressTimer) {
        // SendMessageW below runs the handler inside this call, and if that handler lets messages
        // through, the timer could fire again. The flag turns such a second entry away.
        if (m_inProgressTimer) {
            trace.Printf(L"Exit CDetail::OnTimer m_TimerFlag != 0\n");
            return;
        }
        m_inProgressTimer = 1;
        trace.Printf(L"Progress Timer\n");
        // The timer is killed and its fields are cleared before the handler runs, so that a timer
        // the handler sets is not wiped out afterwards.
        KillTimer(hwnd, kDetailProgressTimer);
        m_progressTimer = 0;
        m_progressTimerRunning = 0;
        trace.Printf(L"CDetail::OnTimer Enter SendMessage = WM_PROGRESSIF_STATUS\n");
        SendMessageW(hwnd, WM_PROGRESSIF_STATUS, 1, 0);
        trace.Printf(L"CDetail::OnTimer Exit SendMessage = WM_PROGRESSIF_STATUS\n");
        m_inProgressTimer = 0;
    }
    trace.Printf(L"Exit CDetail::OnTimer\n");
}

void CDetail::OnTroubleShootBtn()
{
    CTraceLog trace(L"IDC_TROUBLE_SHOOT_BTN");
    TroubleDialogInfo info;
    EnterCriticalSection(&m_lock);
    if (m_current) m_current->GetTroubleDialogInfo(&info);
    LeaveCriticalSection(&m_lock);
    // Nothing to do for this status, and no flag has been changed yet that would have to be put
    // back.
    if (info.dwType == kTroubleNone) return;
    const int savedAutomatic = m_automatic;
    // While the action runs, automatic closing is off and poll results are dropped, because the
    // calls below may let the window's messages through. Both are put back at the end.
    m_automatic = 0;
    m_troubleAction = 1;
    HWND hwnd = GetHandle();
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    const CWideString driver = base.GetDriverName();
    if (info.dwType == 1) {
        if (!info.text.IsEmpty()) ShellExecuteW(hwnd, nullptr, info.text, nullptr, nullptr, SW_SHOWNORMAL);
    } else if (info.dwType == kTroublePage) {
        ShowTroubleshootGuide(hwnd, info.resource);
    } else if (info.dwType >= kTroubleInkUtility && info.dwType <= kTroubleMaintenanceWindow) {
        static const wchar_t* const kTypeTraces[] = {L"TROUBLESHOOT_TYPE_UTILITY\n", L"TROUBLESHOOT_TYPE_WINDOW\n",
                                                     L"TROUBLESHOOT_TYPE_SETUP\n", L"TROUBLESHOOT_TYPE_PAPERJAM\n",
                                                     L"TROUBLESHOOT_TYPE_TANKWINDOW\n"};
        trace.Printf(kTypeTraces[info.dwType - kTroubleInkUtility]);
        CWideString utility = base.GetUtilityDllName();
        const int length = utility.GetLength();
        // The ending decides how the utility is used, whatever its case: an .EXE is run with
        // options, while anything else is loaded as a library and called.
        const bool isExe = length >= 4 && _wcsicmp(utility.GetText() + length - 4, L".EXE") == 0;
        // The utility is only ever loaded or run by its full path.
        if (!utility.IsEmpty() && IsFullPath(utility)) {
            if (!isExe) {
                RunUtilityEntry(utility, info.dwType, info.param);
            } else {
                const wchar_t* option = nullptr;
                if (info.dwType == kTroubleInkWindow) option = L"/U \"4\"";
                if (info.dwType == kTroublePaperJamWindow) option = L"/U \"16\"";
                if (info.dwType == kTroubleMaintenanceWindow) option = L"/U \"13\"";
                RunUtilityAndWait(hwnd, 111, utility, m_printerName, driver, m_portName, m_modelId, option);
            }
        }
    }
    m_automatic = savedAutomatic;
    m_troubleAction = 0;
    // Poll results were dropped meanwhile, so this asks for a round from the stored reply to catch
    // up.
    PostMessageW(hwnd, WM_RESULT_ZXSTATUS, 1, 0);
}

void CDetail::RunUtilityEntry(const wchar_t* library, int type, int param)
{
    CTraceLog trace(L"CDetail::RunUtilityEntry");
    typedef int(WINAPI * UtilityEntry)(wchar_t*, wchar_t*, wchar_t*, wchar_t*);
    typedef int(WINAPI * UtilityEntryParam)(wchar_t*, wchar_t*, wchar_t*, wchar_t*, int);
    static const char* const kEntries[] = {"UtInkReplacementW", "WndInkReplacementW", "UtSetupfromJovW",
                                           "WndMethodPaperJamW", "WndMaintenanceTankReplacementW"};
    // The altered search path makes the library's own dependencies load from its folder. It works
    // as intended only with a full path, which the caller has checked.
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return;
    // The type indexes this list from kTroubleInkUtility on, so the caller must keep it within the
    // five types; the list and the types have to stay in step.
    FARPROC entry = GetProcAddress(module, kEntries[type - kTroubleInkUtility]);
    if (entry) {
        trace.Printf(type == kTroubleMaintenanceWindow ? L"Success to GetProcAddress\n" : L"GetProcAddress success\n");
        // The entry points take writable copies of the names.
        auto copy = [](const CWideString& text) {
            // Each copy gets 260 zero characters after the name, which ends the string and leaves
            // room for an entry point that writes: a name of 10 characters gives a buffer of 270.
            std::vector<wchar_t> buffer(text.GetText(), text.GetText() + text.GetLength());
            buffer.resize(buffer.size() + 260, L'\0');
            return buffer;
        };
        std::vector<wchar_t> printer = copy(m_printerName), driver = copy(GetMonitorState().GetBaseInfo().GetDriverName()),
                             port = copy(m_portName), model = copy(m_modelId);
        wchar_t* p = printer.data();
        wchar_t* d = driver.data();
        wchar_t* o = port.data();
        wchar_t* m = model.data();
        if (type == kTroubleSetupUtility) trace.Printf(L"Enter : UtSetupfromJov(%s, %s, %s, %s)\n", p, d, o, m);
        // This one entry takes a fifth argument. Calling it through the other type, or the others
        // through this one, would pass the wrong arguments.
        if (type == kTroubleInkWindow)
            reinterpret_cast<UtilityEntryParam>(entry)(p, d, o, m, param);
        else
            reinterpret_cast<UtilityEntry>(entry)(p, d, o, m);
        if (type == kTroubleSetupUtility) trace.Printf(L"Exit : UtSetupfromJov()\n");
    }
    // Freed only after the call has returned, as the entry's code lives in the library.
    FreeLibrary(module);
}

// Looks for a support program first and a support address second, and reports through kind which
// was found: 1 for a program, 2 for an address, 0 for neither.
CWideString CDetail::OpenSupport(int* kind)
{
    const CWideString driver = GetMonitorState().GetBaseInfo().GetDriverName();
    if (kind) *kind = 0;
    // A support program: KeyFile of subkey "E", else of each subkey in turn,
    // kept only when the file exists.
    CWideString path = L"software\\KAVRI\\";
    path += driver;
    path += L" Remedor";
    auto findIn = [](const CWideString& base, const wchar_t* value, bool mustExist) -> CWideString {
        CRegistryKey root(HKEY_LOCAL_MACHINE, base, 0, KEY_READ);
        if (!root.IsOpen()) return CWideString();
        auto tryKey = [&](const CWideString& sub) -> CWideString {
            CWideString full = base;
            full += L"\\";
            full += sub;
            CRegistryKey key(HKEY_LOCAL_MACHINE, full, 0, KEY_READ);
            if (!key.IsOpen()) return CWideString();
            CWideString text = key.GetString(value, L"");
            if (text.IsEmpty()) return text;
            // A program may have been removed while its key stayed behind, so its file has to
            // exist; an address cannot be checked in this way and is taken as it is.
            if (mustExist) {
                WIN32_FIND_DATAW data;
                HANDLE find = FindFirstFileW(text, &data);
                if (find == INVALID_HANDLE_VALUE) return CWideString();
                FindClose(find);
            }
            return text;
        };
        // Subkey E is preferred. Only when it yields nothing are the subkeys tried in order, until
        // one gives a value or the enumeration returns an empty name.
        CWideString found = tryKey(L"E");
        for (DWORD i = 0; found.IsEmpty(); ++i) {
            CWideString sub = root.EnumSubKey(i);
            if (sub.IsEmpty()) break;
            found = tryKey(sub);
        }
        return found;
    };
    CWideString target = findIn(path, L"KeyFile", true);
    if (!target.IsEmpty()) {
        if (kind) *kind = 1;
        return target;
    }
    path = L"software\\KAVRI\\";
    path += driver;
    path += L" TS_URL";
    target = findIn(path, L"TSupportURL", false);
    if (!target.IsEmpty() && kind) *kind = 2;
    return target;
}

void CDetail::InitSupportButton()
{
    m_supportTarget = OpenSupport(&m_supportKind);
    HKEY htm = nullptr;
    // Only the existence of the registered file type matters, so the key is closed again at once.
    // The view gets both facts, the file type and the target.
    const int hasHtm = RegOpenKeyExW(HKEY_CLASSES_ROOT, L".HTM", 0, KEY_READ, &htm) == ERROR_SUCCESS ? 1 : 0;
    if (htm) RegCloseKey(htm);
    m_view.SetSupportButton(hasHtm, m_supportTarget.IsEmpty() ? 0 : 1);
}

void CDetail::InitInkOrderButton()
{
    CInkOrder order;
    m_view.SetInkOrderSupported(order.IsInkOrderSupported(GetMonitorState().GetBaseInfo().GetDriverName()));
}

void CDetail::InitWhereToBuyText()
{
    CInkOrder order;
    CWideString text = order.GetCustomBtnWhereToBuy(GetMonitorState().GetBaseInfo().GetDriverName());
    // An empty text leaves the button with the caption it was given when the view was set up.
    if (!text.IsEmpty()) m_view.SetWhereToBuyText(text);
}

void CDetail::OnSupportBtn()
{
    if (m_supportTarget.IsEmpty()) return;
    HWND hwnd = GetHandle();
    const int ask = m_profile.IsEmpty() ? 0 : static_cast<int>(GetPrivateProfileIntW(m_modelId, L"SupportDialog", 0, m_profile));
    // The question is asked only for an address and only when the profile asks for it; a program
    // starts without it.
    if (ask == 1 && m_supportKind == 2 &&
        MessageBoxW(hwnd, LoadText(1610), LoadText(1611), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    HINSTANCE started = ShellExecuteW(hwnd, nullptr, m_supportTarget, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32. The number added to the message tells
    // the two kinds apart: 3 for a program and 4 for an address.
    if (reinterpret_cast<INT_PTR>(started) <= 32) {
        CWideString text = LoadText(1225);
        text += m_supportKind == 1 ? L" 3" : L" 4";
        MessageBoxW(hwnd, text, LoadText(1609), MB_OK);
    }
}

void CDetail::OnTipBtn()
{
    CTraceLog trace(L"CDetail::OnTipBtn");
    m_view.SetDisplayTips(m_view.GetTipView().IsTipsOn() ? 0 : 1);
    HWND hwnd = GetHandle();
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
    // Showing the tips can make the window taller. If its bottom passes the screen, it moves up:
    // with a screen of 1000, a top of 500 and a bottom of 1100, the height of 600 gives a top of
    // 400. A window taller than the screen starts at 0.
    if (rect.bottom > screenHeight) {
        int top = screenHeight - (rect.bottom - rect.top);
        if (top < 0) top = 0;
        SetWindowPos(hwnd, nullptr, rect.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDetail::OnTipHelpBtn()
{
    const int id = m_view.GetTipView().GetHelpId();
    if (id < 0) return;
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    CDriverSettingsLib settings(base.GetDriverName(), m_modelId, m_printerName, m_portName);
    CWideString file = settings.GetHelpFileName(m_profile);
    if (file.IsEmpty()) return;
    // The same help calls as the preferences (HTML Help from the system
    // folder by its full path, kept loaded while its window may live).
    const PreferencesHelpCalls& help = GetPreferencesHelpCalls();
    if (IsChmFile(file)) {
        // The HTML Help window is remembered because OnOK and the condition table keep the status
        // window alive while it is open. The other help call gives no window to remember.
        m_helpWindow = help.htmlHelp(GetDesktopWindow(), file, 0x000F /* HH_HELP_CONTEXT */, static_cast<DWORD_PTR>(id));
    } else {
        help.winHelp(GetHandle(), file, HELP_CONTEXT, static_cast<ULONG_PTR>(id));
    }
}

void CDetail::OnInkTankViewCtrlBtn()
{
    CTraceLog trace(L"CDetail::OnInkTankViewCtrlBtn");
    m_view.ToggleInkTankView();
    // The form stays the same, but applying it again lets the view settle its layout after the
    // ink-tank part was switched.
    m_view.ChangeDialogType(m_view.GetDialogType());
}

void CDetail::OnBuyInkBtn()
{
    StatusBuff record;
    // The record is cleared first, so without a current status the page is opened with zeros and
    // not with leftover memory. The page itself is opened outside the lock.
    memset(&record, 0, sizeof record);
    EnterCriticalSection(&m_lock);
    if (m_current) m_current->GetStatusBuff(&record);
    LeaveCriticalSection(&m_lock);
    CInkOrder order;
    order.OpenBuyNowPage(&record);
}

void CDetail::OpenPrintQueue()
{
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    const CWideString driver = base.GetDriverName();
    wchar_t handle[32];
    _snwprintf(handle, 32, L"%lld", static_cast<long long>(reinterpret_cast<INT_PTR>(GetHandle())));
    // The names count with their real lengths, and 128 covers the fixed text, the three length
    // numbers and the window handle.
    const int size = m_printerName.GetLength() + driver.GetLength() + m_modelId.GetLength() + 128;
    wchar_t* text = new (std::nothrow) wchar_t[size];
    if (!text) return;
    const int written = _snwprintf(text, size, L"/P%d \"%s\"\n/D%d \"%s\"\n/M%d \"%s\"\n/HWND \"%s\"\n/SPL",
                                   m_printerName.GetLength(), m_printerName.GetText(), driver.GetLength(),
                                   driver.GetText(), m_modelId.GetLength(), m_modelId.GetText(), handle);
    // _snwprintf gives a negative value when the text does not fit and leaves no terminator when
    // it fits exactly, so both cases are refused.
    if (written < 0 || written >= size) {
        delete[] text;
        return;
    }
    CTempFile file;
    // The terminator is written too: 50 characters make 51 * 2 = 102 bytes.
    if (!file.Write(text, static_cast<DWORD>((written + 1) * sizeof(wchar_t)))) {
        delete[] text;
        return;
    }
    delete[] text;
    // Closed before the program starts, so that it can open the file it is named with /FU. On
    // success the file is left for that program; it is deleted here only when the start fails.
    file.Close();
    wchar_t program[MAX_PATH] = L"";
    CWideString arguments = L"/FU \"";
    arguments += file.GetName();
    arguments += L"\"";
    if (!GetRunExePath(program, MAX_PATH, driver, m_modelId, m_printerName) ||
        !ExecCommandLine(program, arguments))
        file.Delete();
}

void CDetail::OnServiceCall()
{
    const CWideString& name = m_printerName.IsEmpty() ? m_portName : m_printerName;
    CRegistryKey key(HKEY_CURRENT_USER, L"Software\\KAVRI\\JOV3\\JOVData", 0, KEY_READ);
    if (!key.IsOpen()) return;
    CWideString text = key.GetString(name, L"", 260 * sizeof(wchar_t));
    if (!text.IsEmpty()) MessageBoxW(GetHandle(), text, L"Service Call Error!", MB_OK | MB_ICONINFORMATION);
}

void CDetail::OnSysCommand(WPARAM command)
{
    const UINT id = static_cast<UINT>(command & 0xFFFF);
    // The system uses the low four bits of a system command itself, so sixteen values in a row
    // stand for the one menu entry.
    if (id >= kDetailVersionCommand && id <= kDetailVersionCommand + 15) ShowVersionDialog(GetHandle());
}

void CDetail::OnClose()
{
    CTraceLog trace(L"WM_CLOSE");
    const UINT state = GetMenuState(GetSystemMenu(GetHandle(), FALSE), SC_CLOSE, MF_BYCOMMAND);
    // A greyed close item means that closing is not allowed just now, and the message can still
    // arrive by other ways than the menu. 0xFFFFFFFF says that there is no such item, which does
    // not forbid closing.
    if (state != 0xFFFFFFFF && (state & (MF_GRAYED | MF_DISABLED))) return;
    EndProc();
    EndDialogLoop(IDCANCEL);
}

void CDetail::OnUserDetail()
{
    CTraceLog trace(L"WM_USERDETAIL");
    // The user asked for the window, so it no longer counts as opened automatically.
    m_automatic = 0;
    const int form = m_view.GetDialogType();
    if (form == JOV_DLGTYPE_POPUP || form == JOV_DLGTYPE_DETAIL) {
        if (IsWindowAlive(m_waitDialog)) SetForegroundWindow(m_waitDialog);
    } else if (form == JOV_DLGTYPE_HIDEPROGRESS) {
        // The hidden form turns into a detail window: centred from now on, and starting from the
        // searching status instead of one that may be long out of date. The position is set after
        // the form, since the form decides the size.
        m_popupPosition = 0;
        ReplaceStatus(MakeForcedStatus(1000));
        EnterCriticalSection(&m_lock);
        m_view.SetViewStatus(m_current, &m_progress);
        m_view.ChangeDialogType(JOV_DLGTYPE_DETAIL);
        LeaveCriticalSection(&m_lock);
        RestorePosition();
    }
}

void CDetail::RestorePosition()
{
    HWND hwnd = GetHandle();
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Every place is kept whole inside the work area of its monitor: the
    // screen metrics below count the task bar as screen, and a stored place
    // may be valid by them and still leave most of the window off-screen.
    if (!m_popupPosition) {
        const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        RECT placed = {left, top, left + width, top + height};
        FitRectInWorkArea(placed);
        SetWindowPos(hwnd, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // Without the printer's monitoring key nothing is read or written (an
    // empty path would open the root of HKEY_CURRENT_USER itself): the
    // window takes its default place.
    std::unique_ptr<CRegistryKey> key;
    if (!m_printerKey.IsEmpty())
        key.reset(new (std::nothrow) CRegistryKey(HKEY_CURRENT_USER, m_printerKey, 0, KEY_ALL_ACCESS));
    const bool keyOpen = key && key->IsOpen();
    // The default 0x70000000 is far to the right of any screen, so a missing value fails the test
    // below just like a bad one. Adding the window's width to it still does not overflow.
    const int x = static_cast<int>(keyOpen ? key->GetDword(L"PopupPOSX", 0x70000000) : 0x70000000);
    const int y = static_cast<int>(keyOpen ? key->GetDword(L"PopupPOSY", 0x70000000) : 0x70000000);
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
    const int form = m_view.GetDialogType();
    const bool corner = form == JOV_DLGTYPE_PROGRESS || form == JOV_DLGTYPE_HIDEPROGRESS;
    const int defaultX = corner ? screenWidth - width : (screenWidth - width) / 2;
    const int defaultY = corner ? screenHeight - height : (screenHeight - height) / 2;
    // Each axis is judged on its own, and a partly visible place is accepted: x = -300 with a
    // width of 400 leaves 100 pixels on screen and is then pulled into the work area.
    const bool xValid = !(x > screenWidth || x + width < 0);
    const bool yValid = !(y > screenHeight || y + height < 0);
    const int left = xValid ? x : defaultX;
    const int top = yValid ? y : defaultY;
    RECT placed = {left, top, left + width, top + height};
    FitRectInWorkArea(placed);
    SetWindowPos(hwnd, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Only a place that had to be replaced is written back; a valid one stays stored as it was,
    // even if it was fitted for display.
    if ((!xValid || !yValid) && keyOpen) {
        key->SetDword(L"PopupPOSX", static_cast<DWORD>(placed.left));
        key->SetDword(L"PopupPOSY", static_cast<DWORD>(placed.top));
    }
}

void CDetail::SavePopupPosition()
{
    // WM_MOVE comes for each move, but only windows in pop-up placement store theirs. The check
    // for an empty key keeps the values from landing in the root of the user's registry.
    if (!m_popupPosition || m_printerKey.IsEmpty()) return;
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_SET_VALUE);
    if (!key.IsOpen()) return;
    RECT rect = {};
    GetWindowRect(GetHandle(), &rect);
    key.SetDword(L"PopupPOSX", static_cast<DWORD>(rect.left));
    key.SetDword(L"PopupPOSY", static_cast<DWORD>(rect.top));
}

void CDetail::OnMoving(RECT* rect)
{
    if (!rect) return;
    // Left and top follow the mouse, while right and bottom are derived from them, so a drag
    // cannot change the size that the view has set.
    rect->right = rect->left + m_view.GetWidth();
    rect->bottom = rect->top + m_view.GetHeight();
}

void CDetail::OnWindowPosChanging(WINDOWPOS* pos)
{
    // In the hidden form a request to show the window is turned into one to hide it, so that
    // nobody can make it appear by accident; the form has to change first.
    if (pos && m_view.GetDialogType() == JOV_DLGTYPE_HIDEPROGRESS && (pos->flags & SWP_SHOWWINDOW)) {
        pos->flags &= ~SWP_SHOWWINDOW;
        pos->flags |= SWP_HIDEWINDOW;
    }
}

void CDetail::OnSize(UINT sizeType, int width, int height)
{
    HMENU menu = GetSystemMenu(GetHandle(), FALSE);
    if (sizeType == SIZE_MINIMIZED) {
        EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | MF_ENABLED);
        EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED);
    } else if (sizeType == SIZE_RESTORED) {
        EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | MF_GRAYED);
        // Only the progress form can be minimized; in the others the menu item is greyed.
        EnableMenuItem(menu, SC_MINIMIZE,
                       MF_BYCOMMAND | (m_view.GetDialogType() == JOV_DLGTYPE_PROGRESS ? MF_ENABLED : MF_GRAYED));
    }
    m_view.OnSize(sizeType, width, height);
}

INT_PTR CDetail::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOVE:
        SavePopupPosition();
        return 0;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 1;
    case WM_ACTIVATE:
        // When the hidden status window is activated, the wait dialog that stands in for it is
        // brought forward instead.
        if (LOWORD(wParam) == WA_ACTIVE && IsWindowAlive(m_waitDialog) && !IsWindowVisible(hDlg))
            SetForegroundWindow(m_waitDialog);
        return 1;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_ENDSESSION:
        // A log-off or shut-down that was cancelled (wParam FALSE) leaves
        // the window running; one that goes ahead ends it.
        if (wParam) {
            // The meter is destroyed before the shut-down, and the mark is set before that, so
            // that code running meanwhile can tell that the meter is gone.
            m_meterStopped = 1;
            m_meter.Destroy();
            EndProc();
            EndDialogLoop(IDCANCEL);
        }
        return 0;
    case WM_DRAWITEM:
        m_view.DrawItem(static_cast<int>(wParam), reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return 1;
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    case WM_COPYDATA: {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data) OnCopyData(data);
        return 1;
    }
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 1;
    case WM_SYSCOMMAND:
        OnSysCommand(wParam);
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<HWND>(lParam) == hDlg ? reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH)) : 0;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_MOVING:
        OnMoving(reinterpret_cast<RECT*>(lParam));
        return 1;
    case WM_POWERBROADCAST:
        // A suspend ends the window in the same way as a log-off, so no channel or thread is left
        // open across the sleep.
        if (wParam == PBT_APMSUSPEND) {
            m_meterStopped = 1;
            m_meter.Destroy();
            EndProc();
            EndDialogLoop(IDCANCEL);
        }
        return 1;
    case WM_ENTERSIZEMOVE:
        m_moving = 1;
        return 1;
    case WM_EXITSIZEMOVE:
        m_moving = 0;
        return 1;
    case WM_QUERYNEWPALETTE:
        InvalidateRect(hDlg, nullptr, TRUE);
        return 1;
    case WM_USERADDJOB:
        OnUserAddJob(wParam, lParam);
        return 1;
    case WM_USERDETAIL:
        OnUserDetail();
        return 1;
    case WM_ZXCMD_REPLY:
        OnZxSendRev(wParam, lParam);
        return 1;
    case WM_PROGRESSIF_STATUS:
        OnProgressIFStatus(wParam, lParam);
        return 1;
    case WM_PROGRESSIF_WAIT:
        OnProgressIFWait(wParam, lParam);
        return 1;
    case WM_NOTIFY_JOBINIT:
        OnNotifyJobInit();
        return 1;
    case WM_RESULT_ZXDEVICEID:
        OnResultZXDeviceID(static_cast<int>(wParam));
        return 1;
    case WM_RESULT_ZXSTCHANNEL:
        OnResultZXStChannel(static_cast<int>(wParam));
        return 1;
    case WM_RESULT_ZXSTATUS:
        OnResultZXStatus(static_cast<int>(wParam));
        return 1;
    case WM_DETAIL_EMERGENCY:
        UpdateStatus(static_cast<int>(wParam), static_cast<int>(lParam));
        return 1;
    case WM_WAITDIALOG_WINDOW:
        // The handle can outlive its window, so the places that use it test it with IsWindow
        // first.
        m_waitDialog = reinterpret_cast<HWND>(lParam);
        return 1;
    default:
        return 0;
    }
}

void CDetail::OnCommand(int id)
{
    switch (id) {
    case IDOK:
        OnOK();
        break;
    case 91:
        OnServiceCall();
        break;
    case 215:
        OnTroubleShootBtn();
        break;
    // This and 310 lead to the same stop handling; they differ only in the trace name.
    case 308: {
        CTraceLog trace(L"IDC_PRNSTOP_BTN");
        OnPrnStopBtn();
        break;
    }
    case 309:
        OnPrnPauseBtn();
        break;
    case 310: {
        CTraceLog trace(L"IDC_PRNCANCEL_BTN");
        OnPrnStopBtn();
        break;
    }
    case 317:
        OnTipBtn();
        break;
    case 320:
        OnTipHelpBtn();
        break;
    case 325:
        OnSubBtn();
        break;
    case 386:
        OnSupportBtn();
        break;
    case 387:
        OnInkTankViewCtrlBtn();
        break;
    case 388:
    case 389:
        OnBuyInkBtn();
        break;
    case 410:
    case 411:
        OpenPrintQueue();
        break;
    default:
        break;
    }
}

HBRUSH CDetail::OnCtlColorStatic(HDC dc, HWND control)
{
    static const int kWhite[] = {212, 241, 300, 301, 302, 306, 307, 311, 318, 319, 359, 360, 361, 362, 363,
                                 364, 365, 366, 367, 384, 451, 453, 456, 462, 30601, 30602};
    const int id = GetDlgCtrlID(control);
    for (int white : kWhite)
        if (id == white) {
            // The text background has to match the brush that is returned, or each line of text
            // would stand in a box of another colour.
            SetBkColor(dc, RGB(255, 255, 255));
            return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        }
    // If the brush is missing, which is so before OnInitDialog has ended, the control falls
    // through to the view like the ones not listed.
    if (id == 388 && m_brush388) {
        SetBkColor(dc, RGB(255, 204, 0));
        return m_brush388;
    }
    CTraceLog trace(L"CDetail::WM_CTLCOLORSTATIC");
    return m_view.OnCtlColorStatic(dc, control);
}
