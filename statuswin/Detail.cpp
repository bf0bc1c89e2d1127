#include "Detail.h"

#include "DatReader.h"
#include "DriverRegistryKey.h"
#include "InkOrder.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "PrinterStatus.h"
#include "RegistryKey.h"
#include "SharedPrinterMap.h"
#include "StatusValues.h"
#include "StatusWindowJobs.h"
#include "TraceLog.h"

#include <atomic>
#include <new>

const DetailCondition ConditionTable[15] = {
    {2, 0x10401, 4},   {3, 0x10401, 4}, {4, 0x401, 4},   {4, 0x20402, 4}, {4, 0x402, 1},
    {1, 0x402, 1},     {-1, 0x110101, 4}, {-1, 0x10101, 0}, {-1, 0x101, 2}, {-1, 0x102, 2},
    {-1, 0x201, 3},    {-1, 0x202, 1},  {-1, 0x401, 2},  {-1, 0x402, 2},  {0, 0, 0},
};

namespace {

const int kKeyChars = 520;
const wchar_t kDriverKeyBase[] = L"Software\\KAVRI\\JOV3\\Driver\\";

std::atomic<CDetail*> g_running{nullptr};

// The driver key path of the window's printer, kept for the process.
CWideString& DriverKeyPath()
{
    static CWideString path;
    return path;
}

// Leading decimal digits of a text (0 when there are none).
int LeadingNumber(const CWideString& text)
{
    int value = 0;
    for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 86400) break;
    }
    return value;
}

int RealNo(const CPrinterStatus* status) { return status ? status->GetStatusInfo().realStatusNo : -1; }

} // namespace

CDetail* CDetail::GetRunningWindow() { return g_running.load(); }

void EmergencyProc()
{
    CTraceLog trace(L"EmergencyProc");
    if (CDetail* window = CDetail::GetRunningWindow()) window->Emergency();
}

CDetail::CDetail(HWND parent)
    : CDialogBase(102, parent), m_helpWindow(nullptr), m_closing(0), m_current(nullptr),
      m_view(nullptr), m_status(nullptr), m_command(nullptr), m_reset(nullptr), m_remote(nullptr),
      m_popupPosition(0), m_automatic(0), m_moving(0), m_waitTimer(0), m_waitJobId(0), m_waitDialog(nullptr),
      m_supportKind(0), m_resModule(nullptr), m_type(JOV_DLGTYPE_DETAIL), m_jobBlock(nullptr),
      m_progressTimerRunning(0), m_progressTimer(0), m_inProgressTimer(0), m_portOnly(0), m_sound(nullptr),
      m_lastSounded(-1), m_enableGetStatusErr(-1), m_errorBox(0), m_commErrTimer(0), m_holdOffOver(1),
      m_waitDialogRunning(0), m_lastJobId(0), m_troubleAction(0), m_resetReplies(0), m_brush388(nullptr),
      m_paperRemain(0), m_slotTaken(0)
{
    InitializeCriticalSection(&m_lock);
}

CDetail::~CDetail()
{
    // A window that never reached its shut-down (no dialog could be made)
    // still owns its threads and channels.
    if (!m_closing && (m_status || m_command || m_reset || m_remote || m_sound || m_current)) EndProc();
    DeleteCriticalSection(&m_lock);
    if (m_brush388) DeleteObject(m_brush388);
}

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
    m_jobBlock = (type == JOV_DLGTYPE_PROGRESS && jobBlock && jobBlockSize > 3) ? jobBlock : nullptr;
    if (SetPrinterData(printer, port, model, profile) != 0) {
        MessageBoxW(nullptr, LoadText(1223), LoadText(1100), MB_OK | MB_ICONWARNING);
        return 2;
    }
    m_meter.Initialize(m_printerName, m_portName);
    // One status window runs at a time in a process: the watchdog's
    // emergency procedure finds it here while its loop runs.
    CDetail* expected = nullptr;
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
    m_portOnly = m_printerName.IsEmpty() ? 1 : 0;
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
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
    return (real == 20 || real == 21 || real == 32) ? 0 : 1;
}

int CDetail::InitZxapiObject(const wchar_t* printer, const wchar_t* port)
{
    CTraceLog trace(L"CDetail::InitZxapiObject");
    const bool byPrinter = printer && printer[0];
    const int kind = byPrinter ? 1 : 0;
    const wchar_t* name = byPrinter ? printer : (port ? port : L"");
    m_status = new (std::nothrow) CDetailZxStatus(kind, name);
    if (m_status) m_status->Initialize(printer, port, m_modelId, name);
    m_command = new (std::nothrow) CZxCmdChnl(kind, name);
    m_reset = new (std::nothrow) CZxCmdChnl(kind, name);
    m_remote = new (std::nothrow) CZxCmdChnl(kind, name);
    return (m_status && m_command && m_reset && m_remote) ? 1 : 0;
}

void CDetail::Close()
{
    EndProc();
    EndDialogLoop(IDCANCEL);
}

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
    if (m_enableGetStatusErr < 0)
        m_enableGetStatusErr = m_profile.IsEmpty()
                                   ? 0
                                   : static_cast<int>(GetPrivateProfileIntW(m_modelId, L"EnableGetStatusErr", 0, m_profile));
    return m_enableGetStatusErr;
}

int CDetail::PickCommErrorNo()
{
    int number = 21;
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
            if (m_type == JOV_DLGTYPE_POPUP) {
                SendMessageW(other, WM_DETAIL_POPUP_REQUEST, 0, 0);
                SetForegroundWindow(other);
            } else if (m_type == JOV_DLGTYPE_DETAIL) {
                SetForegroundWindow(other);
                PostMessageW(other, WM_USERDETAIL, 0, 0);
            } else if (m_type == JOV_DLGTYPE_PROGRESS && m_jobBlock) {
                COPYDATASTRUCT data = {};
                data.dwData = 0;
                data.cbData = *static_cast<const DWORD*>(m_jobBlock);
                data.lpData = const_cast<void*>(m_jobBlock);
                SendMessageW(other, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&data));
            }
        }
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
    m_troubleAction = 0;
    m_watchDog.ResetCounter();
    m_watchDog.SetPeriodSecond(45);
    m_watchDog.Wakeup(m_printerName.IsEmpty() ? m_portName : m_printerName, &EmergencyProc);

    // 4. Sound player.
    m_paperRemain = 0;
    m_sound = new (std::nothrow) CStatusSound(m_modelId);
    if (m_sound && !m_sound->IsReady()) {
        delete m_sound;
        m_sound = nullptr;
    }

    // 5. System menu and icons.
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
        CWideString item = LoadText(1131);
        if (!item.IsEmpty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, kDetailVersionCommand, item);
        }
        DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    }
    if (HINSTANCE bitmaps = GetMonitorState().GetBitmapModule()) {
        HICON small = static_cast<HICON>(LoadImageW(bitmaps, MAKEINTRESOURCEW(621), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        HICON large = static_cast<HICON>(LoadImageW(bitmaps, MAKEINTRESOURCEW(621), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        if (small) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        if (large) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    }

    // 6. Caption.
    {
        wchar_t caption[512] = L"";
        GetWindowTextW(hwnd, caption, 512);
        trace.Printf(L"Caption = %s\n", caption);
        CWideString text = caption;
        text += L" : ";
        text += m_printerName.IsEmpty() ? m_portName : m_printerName;
        SetWindowTextW(hwnd, text);
        trace.Printf(L"Caption = %s\n", text.GetText());
    }

    // 7. Decoder and progress meter.
    m_statusInfo.SetIniFileName(m_profile);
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
        started = SetDefStatus() != 0;
        m_type = JOV_DLGTYPE_DETAIL;
    } else if (m_type == JOV_DLGTYPE_PROGRESS || m_type == JOV_DLGTYPE_HIDEPROGRESS) {
        trace.Printf(L"First dialog type : ProgressMeter\n");
        m_popupPosition = 1;
        m_automatic = 1;
        CPrinterStatus* first = MakeForcedStatus(1000);
        started = first != nullptr;
        ReplaceStatus(first);
        if (started && m_jobBlock) {
            COPYDATASTRUCT data = {};
            data.cbData = *static_cast<const DWORD*>(m_jobBlock);
            data.lpData = const_cast<void*>(m_jobBlock);
            OnCopyData(&data);
        }
        m_type = JOV_DLGTYPE_HIDEPROGRESS;
    } else {
        trace.Printf(L"First dialog type : Detail\n");
        m_popupPosition = 0;
        m_automatic = 0;
        CPrinterStatus* first = MakeForcedStatus(1000);
        started = first != nullptr;
        ReplaceStatus(first);
    }
    if (!started) {
        Close();
        return 1;
    }

    // 10. Support, ink order and where-to-buy.
    InitButtons();

    // 11. The first status in the views.
    m_view.ShowWindow(SW_HIDE);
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
        CDatReader reader;
        CWideString key = kDriverKeyBase;
        key += GetMonitorState().GetBaseInfo().GetDriverName();
        CWideString local = reader.GetPrivateRegString(m_printerName, key, L"LocalMonitoringTimer");
        if (local.IsEmpty()) local = LoadText(1340);
        CWideString network = reader.GetPrivateRegString(m_printerName, key, L"NetworkMonitoringTimer");
        if (network.IsEmpty()) network = L"30";
        const int localSeconds = LeadingNumber(local);
        const int networkSeconds = LeadingNumber(network);
        trace.Printf(L"LocalTimer = %d, NetWorkTimer = %d\n", localSeconds, networkSeconds);
        if (!m_printerKey.IsEmpty()) {
            CRegistryKey printerKey(HKEY_CURRENT_USER, m_printerKey, 0, KEY_SET_VALUE);
            if (printerKey.IsOpen()) printerKey.SetDword(L"Timer", static_cast<DWORD>(localSeconds));
        }
        m_status->SetIntervalSecond(localSeconds, networkSeconds);
    }

    // 14. Communication-error hold-off.
    const int holdOff = GetMonitorState().GetCommErrDisableTime();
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
    if (m_troubleAction) return;
    UpdateStatus(4, result);
}

void CDetail::OnResultZXStChannel(int code)
{
    CTraceLog trace(L"CDetail::OnResultZXStChannel\n");
    if (m_closing) {
        trace.Printf(L"process thread end:return 0\n");
        return;
    }
    if (code == -1 && !m_errorBox) {
        m_errorBox = 1;
        LoadErrorTextSwitches();
    }
    UpdateStatus(3, code);
}

void CDetail::OnResultZXDeviceID(int code)
{
    CTraceLog trace(L"CDetail::OnResultZXDeviceID\n");
    if (m_closing) {
        trace.Printf(L"process thread end:return 0\n");
        return;
    }
    if (code == -1 && !m_errorBox) {
        m_errorBox = 1;
        LoadErrorTextSwitches();
    }
    UpdateStatus(2, code);
}

int CDetail::UpdateStatus(int reason, int value)
{
    CTraceLog trace(L"CDetail::UpdateStatus");
    trace.Printf(L"CallReason = %d, iStatusResult = %d\n", reason, value);
    if (m_closing) return 0;
    StatusProc(reason, value);
    EnterCriticalSection(&m_lock);
    CPrinterStatus* status = m_current ? new (std::nothrow) CPrinterStatus(*m_current) : nullptr;
    CProgressInfo snapshot = m_progress;
    LeaveCriticalSection(&m_lock);
    const int next = CheckDialogCondition(status, &snapshot);
    delete status;
    if (next == 0) {
        if (reason != 1) {
            trace.Printf(L"CDetail::UpdateStatus : close dialog\n");
            Close();
            return 0;
        }
    }
    CProgressInfo* progressCopy = nullptr;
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
    if (reason == 4) return GetStatus(value);
    if (reason == 1) {
        value = m_status ? m_status->GetPrintingComStatus() : 0;
        if (value == 0) {
            trace.Printf(L"CDetail::StatusProc : status is searching\n");
            ReplaceStatus(MakeForcedStatus(1000));
            return 0;
        }
        if (value == -1 && !m_errorBox) {
            m_errorBox = 1;
            LoadErrorTextSwitches();
        }
    }
    if (value < 0) ClearPaperRemainWait();
    int number;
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
    m_watchDog.IncrementCounter();
    if (result != 1) {
        trace.Printf(L"error : %d\n", result);
        if (result == 0 || result == -2) return result;
        ClearPaperRemainWait();
        ReplaceStatus(MakeForcedStatus(PickCommErrorNo()));
        return result;
    }
    if (channel == 0 && m_status) channel = m_status->GetSelectedChannel();
    ReadEnableGetStatusErr();
    const int printServer =
        (m_reset && m_reset->GetSelectedChannel() == 4 && m_reset->GetPrintServerType() == 1) ? 1 : 0;
    const int network = (m_status && (m_status->GetSelectedMode() & ZX_MODE_NETWORK)) ? 1 : 0;
    CPrinterStatus* status =
        m_statusInfo.CreateStatusObject(channel, reply, static_cast<int>(size), 0, network, printServer);
    bool decodeFailed = false;
    if (!status) {
        status = m_statusInfo.CreateStatusObject(0, nullptr, 0, 0, 0, 0);
        decodeFailed = true;
        ClearPaperRemainWait();
    }
    ReplaceStatus(status);
    CheckWaitPaperReamain(channel, reply, static_cast<int>(size));
    CRegistryKey::FreeValue(reply);
    if (!m_holdOffOver) {
        if (m_commErrTimer) KillTimer(GetHandle(), kDetailCommErrTimer);
        m_commErrTimer = 0;
        m_holdOffOver = 1;
    }
    if (!decodeFailed) PopupInkOrder();
    return 1;
}

int CDetail::SetDefStatus()
{
    CTraceLog trace(L"CDetail::SetDefStatus");
    int number = 21;
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_READ);
    if (!m_printerKey.IsEmpty() && key.IsOpen()) {
        key.Close();
        const DWORD com = GetComStatus(m_printerName, m_portName);
        trace.Printf(L"ComStatus : %d\n", static_cast<int>(com));
        if (com == COMSTATUS_NEW_REPLY) {
            // The printing flag makes the window read the stored reply.
            GetStatus(1);
            return m_current ? 1 : 0;
        }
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

void CDetail::CheckWaitPaperReamain(DWORD channel, const BYTE* reply, int size)
{
    CTraceLog trace(L"CDetail::CheckWaitPaperReamain");
    DWORD reason = 0;
    if (!m_current || !m_meter.GetWaitReason(&reason) || reason != QDM_WAIT_REMAINPAPER) return;
    trace.Printf(L"dwWReason == QDM_WAIT_REMAINPAPER\n");
    int number;
    if (m_paperRemain) {
        trace.Printf(L"TRUE == m_bDispPaperRemain\n");
        number = m_current->GetPaperRemainNo();
    } else {
        trace.Printf(L"FALSE == m_bDispPaperRemain\n");
        number = m_current->GetStatusInfo().realStatusNo;
    }
    int forced = 0;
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
    if (!status) {
        status = m_statusInfo.CreateStatusObject(0, nullptr, 0, 0, 0, 0);
        m_meter.ClearWaitReason(QDM_WAIT_REMAINPAPER);
        m_paperRemain = 0;
        if (!status) return;
    }
    ReplaceStatus(status);
}

int CDetail::CheckDialogCondition(const CPrinterStatus* status, const CProgressInfo* snapshot)
{
    CTraceLog trace(L"CDetail::CheckDialogCondition");
    const int alert = GetNotifyFlags(status, nullptr, nullptr);
    DWORD flags = alert == 1 ? kCondAlert : kCondNormal;
    trace.Printf(alert == 1 ? L"Status is error\n" : L"Status is normal\n");

    ProgressJobInfo job = {};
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
    if (hasReason && reason == QDM_WAIT_REMAINPAPER && (real == 85 || real == 86 || real == 87)) {
        flags = (flags & ~kCondNormal) | kCondAlert;
        forcePopup = true;
    }

    const int current = m_view.GetDialogType();
    const int previousReal = GetMonitorState().GetLastRealStatusNo();
    int row = 0;
    int next = 2;
    for (; ConditionTable[row].flags != 0; ++row) {
        const DetailCondition& c = ConditionTable[row];
        if (c.current != -1 && c.current != current) continue;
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

    GetMonitorState().SetLastRealStatusNo(real);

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
    if (!m_status || m_status->GetPrintingFlag() == 0 || !m_sound || !status) {
        m_lastSounded = -1;
        return 0;
    }
    int sound = 0, simple = -1;
    GetNotifyFlags(status, &sound, &simple);
    if (simple == m_lastSounded) return 0;
    int started = 0;
    if (sound) {
        trace.Printf(L"PlaySound : No.%d\n", simple);
        started = m_sound->Play(status->GetStatusInfo().soundId) ? 1 : 0;
    }
    m_lastSounded = simple;
    return started;
}

void CDetail::DeleteChannel(CZxCmdChnl*& channel)
{
    if (!channel) return;
    channel->EndBlockingThread(1);
    if (channel->GetChannelHandle() > 0) {
        channel->ReceiveCancel();
        channel->CloseChannel();
    }
    delete channel;
    channel = nullptr;
}

int CDetail::EndProc()
{
    CTraceLog trace(L"CDetail::EndProc");
    m_closing = 1;
    m_watchDog.Shutdown();
    m_view.Uninitialize();
    HWND hwnd = GetHandle();
    if (hwnd) ShowWindow(hwnd, SW_HIDE);

    CBaseInfo& base = GetMonitorState().GetBaseInfo();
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
    if (m_status) {
        m_status->EndStatusThread(1);
        if (m_status->GetChannelHandle() > 0) {
            m_status->ReceiveCancel();
            m_status->CloseChannel();
        }
        delete m_status;
        m_status = nullptr;
    }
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
    CPrinterStatus* old = m_current;
    m_current = nullptr;
    LeaveCriticalSection(&m_lock);
    CStatusInfo::DeleteStatusObject(old);

    DeleteChannel(m_command);
    DeleteChannel(m_reset);
    DeleteChannel(m_remote);
    return 0;
}

void CDetail::Emergency()
{
    CTraceLog trace(L"CDetail::Emergency");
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
        if (values[i] != 1) continue;
        MessageBoxW(GetHandle(), LoadText(1233 + i), LoadText(1100), MB_OK);
        shown = 1;
    }
    return shown ? 0 : 1;
}

int CDetail::OnCopyData(const COPYDATASTRUCT* data) { return StatusWindowCopyData(*this, data); }
void CDetail::OnUserAddJob(WPARAM option, LPARAM jobId) { StatusWindowAddJob(*this, option, jobId); }
void CDetail::OnProgressIFStatus(WPARAM source, LPARAM jobId) { StatusWindowProgressStatus(*this, source, jobId); }
void CDetail::OnProgressIFWait(WPARAM wParam, LPARAM jobId)
{
    m_waitDialogRunning = 1;
    StatusWindowProgressWait(*this, wParam, jobId);
    m_waitDialogRunning = 0;
}
void CDetail::OnNotifyJobInit() { StatusWindowNotifyJobInit(*this); }
void CDetail::PopupInkOrder() { StatusWindowPopupInkOrder(*this); }

int CDetail::OnOK()
{
    CTraceLog trace(L"IDOK");
    if (m_meter.GetJobCount() <= 0 && !(m_helpWindow && IsWindow(m_helpWindow))) {
        EndProc();
        EndDialogLoop(IDOK);
        return 1;
    }
    m_automatic = 1;
    m_view.ChangeDialogType(JOV_DLGTYPE_HIDEPROGRESS);
    return 1;
}

void CDetail::RestorePosition()
{
    CDialogBase::CentreOnScreen(GetHandle(), SWP_NOACTIVATE);
}

void CDetail::InitButtons() {}

INT_PTR CDetail::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_DRAWITEM:
        m_view.DrawItem(static_cast<int>(wParam), reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return 1;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            m_view.OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_SIZE:
        m_view.OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) OnOK();
        return 1;
    case WM_TIMER:
        if (wParam == kDetailCommErrTimer) {
            KillTimer(hDlg, kDetailCommErrTimer);
            m_commErrTimer = 0;
            m_holdOffOver = 1;
        }
        return 0;
    case WM_COPYDATA: {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data) OnCopyData(data);
        return 1;
    }
    case WM_USERDETAIL:
        m_automatic = 0;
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
        m_waitDialog = reinterpret_cast<HWND>(lParam);
        return 1;
    default:
        return 0;
    }
}
