/*
 * Drives a real status window through a scripted list of steps against a simulated printer, which
 * is described by text in a file. Run leaves the script in file-level globals and enters the
 * window's modal loop; a thread timer then calls Tick, which takes at most one step a tick and
 * breaks off a step that waits too long. Because of these globals, one run and one box catcher can
 * be active at a time, on the thread that pumps the messages. The other helpers make status
 * objects from the model's table, show them once polling has stopped, and answer boxes that would
 * otherwise block the test.
 */
#include "StatusWindowEnv.h"

#include "MessagePump.h"

#include "BaseInfo.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "StatusInfo.h"
#include "WideString.h"
#include "SimFixture.h"
#include "ViewTestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace swin {

// The model's eight cartridges in the order of their positions.
#define JOV_TEST_EIGHT_INKS                                                                                            \
    "ink = 0x0F 0x0C 85\nink = lightmagenta 75\nink = lightcyan 60\nink = 0x0A 0x08 55\nink = black 80\n"            \
    "ink = cyan 65\nink = magenta 70\nink = yellow 90\n"
const char kEightInks[] = JOV_TEST_EIGHT_INKS;
// The ink list is a macro because only literals can be joined at compile time; the array
// kEightInks could not be used here.
const char kReady[] = "status = 4\n" JOV_TEST_EIGHT_INKS;
const char kPaperOut[] = "status = 0\nerror = 6\n" JOV_TEST_EIGHT_INKS;

// The state goes last, under the open [state] header, so callers pass only lines of that section,
// each with its line end.
std::string Printer(const std::string& state)
{
    return "[printer]\nname = JOV Sim Printer\nport = FILE:\n"
           "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
           "channel = 0x10000005 0x0007\nchannel = 0x10010003 0x0003\n"
           "command = \"rs\" 01 00 01 => \"rs:OK;\"\n"
           "[state]\nreads = forever\n" +
           state;
}

// Has no ink lines of its own: they must come in the state. Belongs with UseFourInkModel, which
// switches the engine to the matching model.
std::string FourInkPrinter(const std::string& state)
{
    return "[printer]\nname = JOV Sim Other\nport = FILE:\n"
           "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM200;CLS:PRINTER;\n"
           "channel = 0x10000005 0x0007\nchannel = 0x10010003 0x0003\n"
           "[state]\nreads = forever\n" +
           state;
}

namespace {

StatusWindowTest* g_test = nullptr;
CDetail* g_window = nullptr;
std::vector<StatusWindowTest::Step>* g_steps = nullptr;
// Index of the step waited for; equal to the number of steps once the script is through, which Run
// checks.
size_t g_next = 0;
// Set anew when a step is taken, so the time-out bounds each wait and not the whole run.
DWORD g_stepStart = 0;
DWORD g_timeout = 0;

bool g_inTick = false;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    // A step that runs messages itself must not start the next one.
    if (g_inTick) return;
    // Clears the flag on every way out of the function, the early returns included.
    struct Guard {
        Guard() { g_inTick = true; }
        ~Guard() { g_inTick = false; }
    } guard;
    if (!g_window || !g_steps) return;
    if (g_next >= g_steps->size() || g_window->IsClosing()) {
        // Every step ran, or the window shuts down: its loop must end
        // within the time-out too (a window left with a loop and nothing
        // behind it would hold the test for ever).
        if (GetTickCount() - g_stepStart > g_timeout) {
            ADD_FAILURE() << "the window's loop did not end";
            // Starting the clock again keeps a loop that still does not end from adding a failure
            // at every 50 ms tick.
            g_stepStart = GetTickCount();
            g_next = g_steps->size();
            g_window->EndDialogLoop(IDABORT);
        }
        return;
    }
    StatusWindowTest::Step& step = (*g_steps)[g_next];
    // A step without a condition is due at once, but still gets a tick of its own.
    if (!step.until || step.until(*g_window)) {
        // The script moves on before the action runs, as the action may close the window or pump
        // messages. The time the action takes counts towards the next step's wait.
        g_stepStart = GetTickCount();
        ++g_next;
        if (step.then) step.then(*g_window);
        return;
    }
    if (GetTickCount() - g_stepStart > g_timeout) {
        ADD_FAILURE() << "step " << g_next << " (" << (step.what ? step.what : "") << ") did not come true";
        // Marks the script as through, so that Run does not report the steps left over as a second
        // failure.
        g_next = g_steps->size();
        g_window->EndProc();
        g_window->EndDialogLoop(IDABORT);
    }
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

} // namespace

void Pump(DWORD ms)
{
    PumpMessagesFor(ms);
}

// The condition is tested before any message runs and again after each slice of 20 ms, so one that
// already holds returns at once. The unsigned difference stays right when the tick count wraps
// round.
bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        PumpMessagesFor(20);
    }
    return true;
}

// The caller owns the object returned.
CPrinterStatus* TableStatus(int statusNo, int printServerPath)
{
    CStatusInfo decoder;
    decoder.SetIniFileName(CSimFixture::ProfilePath(1).c_str());
    return decoder.CreateStatusObject(0x10000005, nullptr, 0, statusNo, 0, printServerPath);
}

namespace {

// Copies a table row, lets the callback alter the copy and builds a new status from it. Since info
// points at the local row and trouble, a change to either reaches the constructor without further
// steps. Returns null if the table gives no status for the number.
CPrinterStatus* ChangedRow(int statusNo, const std::function<void(StatusInfoEntry&, StatusClassInfo&)>& change)
{
    std::unique_ptr<CPrinterStatus> base(TableStatus(statusNo));
    if (!base) return nullptr;
    StatusInfoEntry row = base->GetStatusInfo();
    TroubleInfoEntry trouble = base->GetTroubleInfo();
    StatusClassInfo info;
    info.pStatusInfo = &row;
    info.pTroubleInfo = &trouble;
    base->GetTroubleDialogInfo(&info.troubleDialog);
    change(row, info);
    return new CPrinterStatus(&info);
}

} // namespace

CPrinterStatus* RowStatus(int statusNo, int mainButton, int subButton)
{
    return ChangedRow(statusNo, [&](StatusInfoEntry& row, StatusClassInfo&) {
        row.mainButton = mainButton;
        row.subButton = subButton;
    });
}

CPrinterStatus* TroubleStatus(int statusNo, int type, const std::wstring& text, HRSRC resource, WORD param)
{
    return ChangedRow(statusNo, [&](StatusInfoEntry&, StatusClassInfo& info) {
        info.troubleDialog.dwType = type;
        info.troubleDialog.text = text.c_str();
        info.troubleDialog.resource = resource;
        info.troubleDialog.param = param;
    });
}

// Needed before a test sets a status by hand, or a poll result could replace it. A failed ASSERT
// leaves only this helper; the calling test goes on.
void StopPolling(CDetail& window)
{
    ASSERT_NE(window.GetStatusChannel(), nullptr);
    ASSERT_EQ(window.GetStatusChannel()->EndStatusThread(1), 1);
    // A poll result posted before the thread ended.
    Pump(100);
}

// The window gets the status first, and the view is then given the window's current one, not the
// pointer passed in. Callers hand over a new object and do not delete it.
void ShowStatus(CDetail& window, CPrinterStatus* status, int form)
{
    ASSERT_NE(status, nullptr);
    window.ReplaceStatus(status);
    window.GetDialogView().ChangeDialogType(form);
    window.GetDialogView().SetViewStatus(window.GetCurrentStatus(), &window.GetProgressInfo());
}

namespace {
CBoxCatcher* g_catcher = nullptr;
}

CBoxCatcher::CBoxCatcher(HWND statusWindow, int answer, bool dialogsToo)
    : m_skip(statusWindow), m_answer(answer), m_dialogs(dialogsToo), m_timer(0)
{
    g_catcher = this;
    // A timer without a window is served by any message loop of this thread, a message box's own
    // loop included. That is how a box gets its answer while the code that opened it is still
    // blocked.
    m_timer = SetTimer(nullptr, 0, 40, &CBoxCatcher::Tick);
}

CBoxCatcher::~CBoxCatcher()
{
    KillTimer(nullptr, m_timer);
    // A catcher made later may have taken the place; it must stay registered.
    if (g_catcher == this) g_catcher = nullptr;
}

void CALLBACK CBoxCatcher::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_catcher) EnumThreadWindows(GetCurrentThreadId(), &CBoxCatcher::Visit, reinterpret_cast<LPARAM>(g_catcher));
}

BOOL CALLBACK CBoxCatcher::Visit(HWND window, LPARAM self)
{
    CBoxCatcher& c = *reinterpret_cast<CBoxCatcher*>(self);
    wchar_t className[16] = L"";
    GetClassNameW(window, className, 16);
    // Message boxes and other dialogs share this class, so the status window has to be left out by
    // its handle. TRUE goes on to the next window.
    if (window == c.m_skip || lstrcmpW(className, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    // The answer is only posted, so a box may still be visible at the next tick; without this list
    // it would be recorded twice.
    for (HWND done : c.m_answered)
        if (done == window) return TRUE;
    // A message box holds its text in the static control 0xFFFF.
    const bool messageBox = GetDlgItem(window, 0xFFFF) != nullptr;
    if (!messageBox && !c.m_dialogs) return TRUE;
    Box box;
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    box.caption = text;
    text[0] = L'\0';
    if (messageBox) GetDlgItemTextW(window, 0xFFFF, text, 1024);
    box.text = text;
    box.owner = GetWindow(window, GW_OWNER);
    box.messageBox = messageBox;
    c.boxes.push_back(box);
    c.m_answered.push_back(window);
    // Runs after the box is recorded and before its answer is posted, so the callback finds it
    // still open.
    if (c.onWindow) c.onWindow(window);
    int id = 0;
    // The first button present wins: with IDNO wanted, a box that has only OK gets IDOK. If none
    // of the three exists, the box is sent WM_CLOSE.
    for (int candidate : {c.m_answer, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
        if (!id && GetDlgItem(window, candidate)) id = candidate;
    if (id)
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    else
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

StatusWindowTest::StatusWindowTest() : m_start(0), m_serial(0)
{
    views::PrepareMonitorState(0);
    SetBaseInfoServices(nullptr);
    // Must come before SetNotify, which writes below the registry entry that UseModel finds.
    UseModel(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId, 1, JovSim::kResDll);
    m_sim.reset(new CSimPrinterSetup(Printer(kReady).c_str()));
    wchar_t file[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", file, MAX_PATH);
    m_printerFile = file;
    SetNotify(1, 0);
    SetNotify(12, 1);
}

StatusWindowTest::~StatusWindowTest()
{
    g_test = nullptr;
    m_sim.reset();
    if (m_ownResModule) {
        // The kit's module is put back before the model's own library is unloaded.
        kit::UseResModule();
        FreeLibrary(m_ownResModule);
    }
}

void StatusWindowTest::UseModel(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId, int driverNo,
                                const wchar_t* resourceDll)
{
    m_printer = printer;
    m_modelId = modelId;
    m_profile = CSimFixture::ProfilePath(driverNo);
    GetMonitorState().ReadModelValues(modelId, m_profile.c_str());
    // No previous status, so the first one evaluated does not count as unchanged.
    GetMonitorState().SetLastRealStatusNo(-1);
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    const std::wstring resourcePath = CSimFixture::BinFile(resourceDll);
    base.SetPrinterInformation(printer, driver, JovSim::kPortName, modelId, m_profile.c_str(), resourcePath.c_str(),
                               nullptr);
    // Read after SetPrinterInformation, to get the entry of the printer just set.
    m_entry = base.GetCurrentUserKey().GetText();
    if (driverNo == 1) {
        m_resModule = kit::ResModule();
    } else {
        // Loaded once and held until the destructor frees it; the first model uses the kit's
        // module, which is not freed here.
        if (!m_ownResModule) m_ownResModule = LoadLibraryW(resourcePath.c_str());
        m_resModule = m_ownResModule;
    }
    ASSERT_NE(nullptr, m_resModule) << "the model's resource module";
    // The engine's monitor state holds the window's resource module, as
    // the engine's start of a status window sets it.
    GetMonitorState().SetResourceModule(m_resModule);
    SetStringResourceModule(m_resModule);
}

void StatusWindowTest::UseFourInkModel()
{
    UseModel(JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kModelId2, 2, JovSim::kResDll2);
    // The notify settings are kept per printer entry, and UseModel has just changed the entry.
    SetNotify(1, 0);
    SetNotify(12, 1);
}

void StatusWindowTest::SetPrinter(const std::string& description)
{
    // A comment of a new length each time, so that the simulated printer
    // sees the change even within one tick of the file clock.
    ++m_serial;
    // The third call starts the file with "###", so even the same description sent twice gives a
    // file of another size.
    WriteFileBytes(m_printerFile, std::string(m_serial, '#') + "\n" + description);
}

// The pop-up value belongs to one class, but the sound value lies in the printer's entry itself,
// so the last call decides it for all classes.
void StatusWindowTest::SetNotify(int notifyClass, DWORD popup, DWORD sound)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (m_entry + L"\\Notify").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    wchar_t name[8];
    // Class 1 becomes "001" and class 12 becomes "012".
    _snwprintf(name, 8, L"%03d", notifyClass);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&popup), sizeof popup);
    RegCloseKey(key);
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_entry.c_str(), 0, KEY_SET_VALUE, &entry) == ERROR_SUCCESS) {
        RegSetValueExW(entry, L"SoundNotifyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&sound), sizeof sound);
        RegCloseKey(entry);
    }
}

int StatusWindowTest::Run(CDetail& window, int type, std::vector<Step> steps, DWORD timeoutMs,
                          const std::vector<BYTE>& jobBlock)
{
    g_test = this;
    g_window = &window;
    // Points at this call's own copy of the steps, hence the reset before returning.
    g_steps = &steps;
    g_next = 0;
    g_timeout = timeoutMs;
    m_start = g_stepStart = GetTickCount();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    int result = window.DoModal(m_printer, JovSim::kPortName, m_modelId, m_profile.c_str(), type,
                                jobBlock.empty() ? nullptr : jobBlock.data(), static_cast<int>(jobBlock.size()),
                                m_resModule);
    KillTimer(nullptr, timer);
    // A window that closes by itself after two of four steps leaves 2 here and fails the test.
    EXPECT_EQ(g_next, steps.size()) << "the window closed before its last step";
    g_window = nullptr;
    g_steps = nullptr;
    return result;
}

DWORD StatusWindowTest::Elapsed() const { return GetTickCount() - m_start; }

std::wstring StatusWindowTest::Text(CDetail& window, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(window.GetHandle(), id, text, 512);
    return text;
}

std::wstring StatusWindowTest::Caption(CDetail& window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window.GetHandle(), text, 512);
    return text;
}

int StatusWindowTest::RealStatusNo(CDetail& window)
{
    const CPrinterStatus* status = window.GetCurrentStatus();
    // The value -100 means no status yet, so a step waiting for a real number goes on waiting.
    return status ? status->GetStatusInfo().realStatusNo : -100;
}

void StatusWindowSuite::SetUp() { ASSERT_TRUE(CSimFixture::IsInstalled()); }

StatusWindowTest::Step StatusWindowSuite::Shows(int realStatusNo, const char* what)
{
    // The number is captured by value, because the step is run long after this call has returned.
    return {[realStatusNo](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == realStatusNo; }, nullptr, what};
}

StatusWindowTest::Step StatusWindowSuite::Finish()
{
    return {nullptr,
            [](CDetail& w) {
                w.EndProc();
                w.EndDialogLoop(IDABORT);
            },
            "finish"};
}

// The body runs once, after the printer's ready status (1) has arrived. A failed ASSERT in it
// leaves only the body, so the finishing step still closes the window.
int StatusWindowSuite::RunReady(CDetail& window, const char* what, std::function<void(CDetail&)> body,
                                DWORD timeoutMs)
{
    return env.Run(window, JOV_DLGTYPE_DETAIL, {Shows(1, "ready"), {nullptr, std::move(body), what}, Finish()},
                   timeoutMs);
}

} // namespace swin
