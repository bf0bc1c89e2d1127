// The status window's start, status road, condition table and shut-down
// against the simulated printer: the form, caption and message follow the
// printer's state, a pop-up window closes itself when nothing is wrong,
// the communication-error hold-off, the watchdog's emergency, one window
// per printer through the shared printer map, and the status sound.
#include "StatusWindowEnv.h"

#include "KitTestEnv.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "SharedPrinterMap.h"
#include "SimFixture.h"
#include "StatusSound.h"
#include "StatusViewIds.h"
#include "ZxBoundedCall.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace swin;

namespace {

const std::wstring kCaption = L"JOV Sim Status Monitor : JOV Sim Printer";

class LifeCycle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSimFixture::IsInstalled()); }
    StatusWindowTest env;
};

StatusWindowTest::Step CloseWithOk()
{
    return {nullptr, [](CDetail& w) { SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0); }, "OK"};
}

StatusWindowTest::Step Shows(int real, const char* what)
{
    return {[real](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == real; }, nullptr, what};
}


} // namespace

TEST_F(LifeCycle, DetailedFormFollowsThePrinterAndStaysUntilOk)
{
    CDetail window;
    std::wstring readyText;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
             [&](CDetail& w) {
                 EXPECT_EQ(StatusWindowTest::Caption(w), kCaption);
                 EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_DETAIL);
                 EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 1000) << "searching until the first reply";
                 EXPECT_EQ(CDetail::GetRunningWindow(), &w);
             },
             "shown"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 1; },
             [&](CDetail& w) {
                 readyText = StatusWindowTest::Text(w, IDC_MSG_MESSAGE);
                 env.SetPrinter(Printer(kPaperOut));
             },
             "ready"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 5; },
             [&](CDetail& w) {
                 // An alert with no job keeps the detailed form (no pop-up form
                 // without a job), with the paper-out message and caption.
                 EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_DETAIL);
                 EXPECT_EQ(StatusWindowTest::Text(w, IDC_MSG_MESSAGE), L"The printer is out of paper.");
                 EXPECT_NE(StatusWindowTest::Text(w, IDC_MSG_MESSAGE), readyText);
                 EXPECT_EQ(StatusWindowTest::Caption(w), kCaption);
                 EXPECT_TRUE(IsWindowVisible(w.GetHandle()));
             },
             "paper out"},
            CloseWithOk(),
        });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(CDetail::GetRunningWindow(), nullptr);
    // The poll period of the set-up data is the printer's Timer value.
    DWORD timer = 0, size = sizeof timer;
    EXPECT_EQ(ERROR_SUCCESS,
              RegGetValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"Timer", RRF_RT_REG_DWORD, nullptr, &timer, &size));
    EXPECT_EQ(timer, 5u);
}

// The driver's set-up data file of the simulated driver with another local
// poll period text while the object lives.
class CLocalPeriodText {
public:
    explicit CLocalPeriodText(const std::string& text) : m_path(CSimFixture::DatFilePath(1))
    {
        std::ifstream in(m_path.c_str(), std::ios::binary);
        m_original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::string value = "\"LocalMonitoringTimer\", \"";
        size_t at = m_original.find(value);
        size_t end = at == std::string::npos ? at : m_original.find('"', at + value.size());
        if (end == std::string::npos) return;
        at += value.size();
        std::string changed = m_original;
        changed.replace(at, end - at, text);
        m_usable = Write(changed);
    }
    ~CLocalPeriodText()
    {
        if (m_usable) Write(m_original);
    }
    bool IsUsable() const { return m_usable; }

private:
    bool Write(const std::string& text) const
    {
        std::ofstream out(m_path.c_str(), std::ios::binary | std::ios::trunc);
        out << text;
        return out.good();
    }
    std::wstring m_path;
    std::string m_original;
    bool m_usable = false;
};

// A period of the set-up data that gives no period of a second or more
// (0, below 0, no number) gives the model's default (10 seconds): the
// window's status thread never polls without pause, and the printer's
// Timer value says the period used.
TEST_F(LifeCycle, APollPeriodOfZeroOrLessGivesTheDefault)
{
    const struct {
        const char* text;
        int seconds;
    } cases[] = {{"7", 7}, {"0", 10}, {"-4", 10}, {"soon", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CLocalPeriodText period(c.text);
        ASSERT_TRUE(period.IsUsable());
        CDetail window;
        int interval = -1;
        int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                             {{[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 1; },
                               [&](CDetail& w) { interval = w.GetStatusChannel()->GetPollInterval(); }, "ready"},
                              CloseWithOk()});
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(interval, c.seconds);
        DWORD timer = 0, size = sizeof timer;
        EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, env.EntryKey().c_str(), L"Timer", RRF_RT_REG_DWORD,
                                              nullptr, &timer, &size));
        EXPECT_EQ(timer, static_cast<DWORD>(c.seconds));
    }
}

TEST_F(LifeCycle, MetersAndTheInkListsNameTheCartridgesOfTheirPositions)
{
    // Each meter's label is the driver's text of the cartridge at its
    // position; an ink-low warning 0x10 + i lists the cartridge at i in the
    // detail, and so does a nearly-empty warning 0x30 + i.
    const wchar_t* const labels[] = {L"J19 Light Light Black", L"J15 Light Magenta", L"J14 Light Cyan",
                                     L"J17 Light Black",       L"J16\r\nJ26", L"J11 Cyan",
                                     L"J12 Magenta",           L"J13 Yellow"};
    const wchar_t kLow[] = L"Ink is low in:\r\n";
    const wchar_t kNearlyEmpty[] = L"These ink cartridges are nearly empty:\r\n";
    struct Case {
        const char* warnings;
        const wchar_t* heading;
        const wchar_t* list;
    } cases[] = {
        {"0x15", kLow, L"Cyan - J11 Cyan\r\n"},
        {"0x11 0x17", kLow, L"Light Magenta - J15 Light Magenta\r\nYellow - J13 Yellow\r\n"},
        {"0x14", kLow, L"Photo Black - J16/J26\r\n"},
        {"0x35", kNearlyEmpty, L"Cyan - J11 Cyan\r\n"},
        {"0x36 0x30", kNearlyEmpty, L"Light Light Black - J19 Light Light Black\r\nMagenta - J12 Magenta\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warnings);
        env.SetPrinter(Printer(std::string("status = 4\n") + kEightInks + "warnings = " + c.warnings + "\n"));
        CDetail window;
        std::wstring list;
        int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                             {
                                 {[&](CDetail& w) {
                                      list = StatusWindowTest::Text(w, 212);
                                      return list.find(c.heading) == 0;
                                  },
                                  [&](CDetail& w) {
                                      for (int i = 0; i < 8; ++i)
                                          EXPECT_TRUE(StatusWindowTest::Text(w, 359 + i) == labels[i]) << "label " << i;
                                  },
                                  "ink list shown"},
                                 CloseWithOk(),
                             });
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(list == std::wstring(c.heading) + c.list) << std::string(list.begin(), list.end());
    }
}

TEST_F(LifeCycle, MetersFillInTheColoursOfTheCartridgesAtTheirPositions)
{
    // The fill of each meter, read just above its bottom edge line, is the
    // colour of its cartridge's colour number (light light black, light
    // magenta, light cyan, light black, black, cyan, magenta, yellow).
    const COLORREF colours[8] = {0xC4C4C4, 0xFF80FF, 0xFFFF80, 0x808080, 0x000000, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    CDetail window;
    int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                         {
                             Shows(1, "ready"),
                             {nullptr,
                              [&](CDetail& w) {
                                  for (int i = 0; i < 8; ++i) {
                                      HWND meter = GetDlgItem(w.GetHandle(), 390 + i);
                                      ASSERT_TRUE(meter && IsWindowVisible(meter)) << "meter " << i;
                                      kit::CClientShot shot = kit::Redraw(meter);
                                      const COLORREF fill = shot.At(shot.Width() / 2, shot.Height() - 3);
                                      EXPECT_EQ(fill, colours[i]) << "meter " << i << ": 0x" << std::hex << fill;
                                  }
                              },
                              "meters"},
                             CloseWithOk(),
                         });
    EXPECT_EQ(result, IDOK);
}

TEST_F(LifeCycle, PopupClosesItselfWhenNothingIsWrongAndStaysOnAnAlert)
{
    struct Case {
        const char* state;
        bool closesItself;
    } cases[] = {{kReady, true}, {kPaperOut, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        env.SetPrinter(Printer(c.state));
        CDetail window;
        std::vector<StatusWindowTest::Step> steps;
        if (!c.closesItself) {
            steps.push_back(Shows(5, "paper out shown"));
            steps.push_back({nullptr, [](CDetail& w) {
                                 // Several more polls: it stays in the detailed form.
                                 w.GetStatusChannel()->SetIntervalSecond(1, 1);
                                 Pump(2500);
                                 EXPECT_FALSE(w.IsClosing());
                                 EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_DETAIL);
                                 EXPECT_TRUE(w.IsAutomaticMode());
                             },
                             "stays"});
            steps.push_back(CloseWithOk());
        }
        int result = env.Run(window, JOV_DLGTYPE_POPUP, steps);
        EXPECT_EQ(result, c.closesItself ? IDCANCEL : IDOK);
        if (c.closesItself) EXPECT_LT(env.Elapsed(), 5000u) << "closed at the first reply";
    }
}

TEST_F(LifeCycle, CommunicationErrorsShowSearchingUntilTheHoldOffEnds)
{
    // A profile like the installed one with a hold-off of two seconds.
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring profile = std::wstring(temp) + L"jov_statuswin_holdoff.ini";
    {
        std::wofstream out(profile.c_str());
        out << L"[" << JovSim::kModelId << L"]\nCommErrDisableTime=2000\nMaintenanceTankNum=0\n";
    }
    GetMonitorState().ReadModelValues(JovSim::kModelId, profile.c_str());
    env.SetPrinter(Printer(std::string(kReady) + "status-result = -1\n"));
    CDetail window;
    DWORD searchingUntil = 0;
    int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                         {
                             {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
                              [](CDetail& w) { w.GetStatusChannel()->SetIntervalSecond(1, 1); }, "shown"},
                             {[&](CDetail& w) {
                                  if (StatusWindowTest::RealStatusNo(w) == 1000) searchingUntil = env.Elapsed();
                                  return w.IsCommErrHoldOffOver() != 0;
                              },
                              nullptr, "hold-off over"},
                             Shows(21, "communication error"),
                             CloseWithOk(),
                         });
    GetMonitorState().ReadModelValues(JovSim::kModelId, CSimFixture::ProfilePath(1).c_str());
    DeleteFileW(profile.c_str());
    EXPECT_EQ(result, IDOK);
    EXPECT_GT(searchingUntil, 1000u) << "failed polls during the hold-off showed status 1000";
}

TEST_F(LifeCycle, EmergencyNeverClosesByTheTableButAStatusResultDoes)
{
    CDetail window;
    int result = env.Run(window, JOV_DLGTYPE_PROGRESS,
                         {
                             {[](CDetail& w) { return w.GetStatusChannel() != nullptr; },
                              [](CDetail& w) {
                                  // No polls from here on: only the messages of the test.
                                  w.GetStatusChannel()->EndStatusThread(1);
                                  EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_HIDEPROGRESS);
                                  EXPECT_FALSE(IsWindowVisible(w.GetHandle()));
                                  EmergencyProc();
                                  Pump(300);
                                  EXPECT_FALSE(w.IsClosing()) << "the watchdog's reason does not close";
                                  EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 1000);
                                  PostMessageW(w.GetHandle(), WM_RESULT_ZXSTATUS, 0, 0);
                              },
                              "started"},
                         });
    EXPECT_EQ(result, IDCANCEL) << "a normal status without jobs closes the automatic window";
}

TEST_F(LifeCycle, SecondWindowOfThePrinterHandsOverAndLeavesTheSlot)
{
    CDetail first;
    int secondResult = -5;
    int result = env.Run(
        first, JOV_DLGTYPE_DETAIL,
        {
            Shows(1, "ready"),
            {nullptr,
             [&](CDetail& w) {
                 w.SetAutomaticMode(1);
                 CDetail second;
                 secondResult = second.DoModal(JovSim::kPrinterName, JovSim::kPortName, JovSim::kModelId,
                                               CSimFixture::ProfilePath(1).c_str(), JOV_DLGTYPE_DETAIL, nullptr, 0,
                                               kit::ResModule());
                 Pump(200);
                 // WM_USERDETAIL reached the first window: the user's form.
                 EXPECT_FALSE(w.IsAutomaticMode());
                 HWND holder = nullptr;
                 HANDLE map = nullptr;
                 EXPECT_EQ(kMapInUse, MultiExecuteCheck(JovSim::kPrinterName, JovSim::kPortName, kMapKindStatus,
                                                        reinterpret_cast<HWND>(1), &holder, &map));
                 EXPECT_EQ(holder, w.GetHandle()) << "the first window keeps its slot";
                 if (map) CloseHandle(map);
             },
             "second window"},
            CloseWithOk(),
        });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(secondResult, IDCANCEL);
    HWND holder = nullptr;
    HANDLE map = nullptr;
    EXPECT_EQ(kMapStored, MultiExecuteCheck(JovSim::kPrinterName, JovSim::kPortName, kMapKindStatus,
                                            reinterpret_cast<HWND>(1), &holder, &map))
        << "the slot is free after the window closed";
    if (map) {
        ReleaseMapSlot(map, JovSim::kPrinterName, JovSim::kPortName, kMapKindStatus);
        CloseHandle(map);
    }
}

// The open window of the printer belongs to a host that hangs: a window on
// a thread that stops taking messages holds the printer's slot. A second
// window's hand-over waits a bounded time for it and then ends as after a
// hand-over (the slot stays the other's), both for the pop-up request and
// for the job data of a progress window.
TEST_F(LifeCycle, HandOverToAHungWindowEndsWithinItsLimit)
{
    HANDLE resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hung = nullptr;
    HANDLE map = nullptr;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        hung = CreateWindowExW(0, L"STATIC", L"hung", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        HWND other = nullptr;
        MultiExecuteCheck(JovSim::kPrinterName, JovSim::kPortName, kMapKindStatus, hung, &other, &map);
        SetEvent(ready);
        WaitForSingleObject(resume, 60000); // hangs: takes no message meanwhile
        Pump(100);
        DestroyWindow(hung);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000));
    ASSERT_NE(nullptr, map) << "the hung window holds the slot";
    const BYTE job[24] = {24, 0, 0, 0, 24};
    struct Case {
        int type;
        const void* jobData;
        int jobSize;
    } cases[] = {{JOV_DLGTYPE_POPUP, nullptr, 0}, {JOV_DLGTYPE_PROGRESS, job, sizeof(job)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CDetail second;
        const DWORD start = GetTickCount();
        const int result = second.DoModal(JovSim::kPrinterName, JovSim::kPortName, JovSim::kModelId,
                                          CSimFixture::ProfilePath(1).c_str(), c.type, c.jobData, c.jobSize,
                                          kit::ResModule());
        const DWORD took = GetTickCount() - start;
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_LT(took, 9000u) << "the second host does not wait for the hung one";
    }
    SetEvent(resume);
    holder.join();
    ReleaseMapSlot(map, JovSim::kPrinterName, JovSim::kPortName, kMapKindStatus);
    CloseHandle(map);
    CloseHandle(ready);
    CloseHandle(resume);
}

namespace {
std::vector<int> g_played;
BOOL RecordSound(const wchar_t* sound, HMODULE, DWORD)
{
    g_played.push_back(static_cast<int>(reinterpret_cast<UINT_PTR>(sound)));
    return TRUE;
}
} // namespace

TEST_F(LifeCycle, SoundPlaysOncePerStatusChangeOnlyWhilePrinting)
{
    StatusSoundServices services = {&RecordSound};
    SetStatusSoundServices(&services);
    g_played.clear();
    env.SetNotify(12, 1, 1);
    env.SetPrinter(Printer(kPaperOut));
    HANDLE printing = nullptr;
    CDetail window;
    size_t beforePrinting = 0;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
             [](CDetail& w) { w.GetStatusChannel()->SetIntervalSecond(1, 1); }, "shown"},
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 5; },
             [&](CDetail& w) {
                 beforePrinting = g_played.size();
                 // A job prints: the printing program's mapping exists and the
                 // host announces its replies (the one stored by the window's poll).
                 printing = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                               w.GetStatusChannel()->GetMappingName());
                 HKEY key = nullptr;
                 RegOpenKeyExW(HKEY_CURRENT_USER, env.EntryKey().c_str(), 0, KEY_SET_VALUE, &key);
                 DWORD one = 1;
                 RegSetValueExW(key, L"ComStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
                 RegCloseKey(key);
             },
             "paper out"},
            {[](CDetail& w) { return w.GetStatusChannel()->GetPrintingFlag() == 1 && !g_played.empty(); },
             [&](CDetail& w) {
                 // More polls of the same status while printing: no second sound.
                 for (int i = 0; i < 3; ++i) {
                     HKEY key = nullptr;
                     RegOpenKeyExW(HKEY_CURRENT_USER, env.EntryKey().c_str(), 0, KEY_SET_VALUE, &key);
                     DWORD one = 1;
                     RegSetValueExW(key, L"ComStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
                     RegCloseKey(key);
                     Pump(1100);
                 }
             },
             "sounded"},
            CloseWithOk(),
        });
    if (printing) CloseHandle(printing);
    SetStatusSoundServices(nullptr);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(beforePrinting, 0u) << "no sound while nothing prints";
    // The sounds started, then the stop (no sound) of the shut-down.
    ASSERT_EQ(g_played.size(), 2u);
    EXPECT_EQ(g_played[0], 16001) << "the paper-out row's sound";
    EXPECT_EQ(g_played[1], 0) << "the window stops its sound when it closes";
}

// The window's sound rule step by step, on the window's own thread with its
// polling stopped so that only the test sets the printing flag: a status
// sounds only while printing, only when its class pops up and sound is on,
// and once per change of its SimpleStatusNo.
TEST_F(LifeCycle, SoundRuleStepByStep)
{
    StatusSoundServices services = {&RecordSound};
    SetStatusSoundServices(&services);
    env.SetNotify(12, 1, 1); // errors pop up and sound
    env.SetNotify(13, 0, 1); // the other class stays silent
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) { return IsWindowVisible(w.GetHandle()) != 0; },
             [](CDetail& w) {
                 CDetailZxStatus* channel = w.GetStatusChannel();
                 ASSERT_NE(channel, nullptr);
                 ASSERT_EQ(channel->EndStatusThread(1), 1);
                 CStatusInfo decoder;
                 struct Row {
                     int real, simple, notifyClass, soundId;
                 } const rows[] = {
                     {82, 13, 13, 16011}, {34, 6, 12, 16004}, {5, 3, 12, 16001}, {14, 12, 12, 16010},
                     {7, 12, 12, 16010},
                 };
                 std::map<int, std::unique_ptr<CPrinterStatus>> statuses;
                 for (const Row& r : rows) {
                     statuses[r.real].reset(decoder.CreateStatusObject(0x10000005, nullptr, 0, r.real, 0, 0));
                     ASSERT_NE(statuses[r.real], nullptr);
                     const StatusInfoEntry& row = statuses[r.real]->GetStatusInfo();
                     ASSERT_EQ(row.simpleStatusNo, r.simple) << "real " << r.real;
                     ASSERT_EQ(row.notifyClass, r.notifyClass) << "real " << r.real;
                     ASSERT_EQ(row.soundId, r.soundId) << "real " << r.real;
                     int sound = -1, simple = -1;
                     EXPECT_EQ(w.GetNotifyFlags(statuses[r.real].get(), &sound, &simple), r.notifyClass == 12 ? 1 : 0);
                     EXPECT_EQ(sound, r.notifyClass == 12 ? 1 : 0);
                     EXPECT_EQ(simple, r.simple);
                 }
                 struct Step {
                     int printing, real, played; // played: the sound id started, 0 none
                 } const steps[] = {
                     {1, 82, 0},     // class off
                     {1, 34, 16004},
                     {1, 34, 0},     // the same status again
                     {1, 5, 16001},
                     {0, 5, 0},      // not printing: the last one is forgotten
                     {1, 5, 16001},
                     {1, 82, 0},
                     {1, 5, 16001},  // a silent status in between counts as a change
                     {1, 14, 16010},
                     {1, 7, 0},      // another status with the same SimpleStatusNo
                 };
                 int index = 0;
                 for (const Step& s : steps) {
                     SCOPED_TRACE(testing::Message() << "step " << index++);
                     g_played.clear();
                     channel->SetPrintingFlag(s.printing);
                     const CPrinterStatus* status = statuses[s.real].get();
                     EXPECT_EQ(w.SetSoundStatus(status), s.played ? 1 : 0);
                     if (s.played) {
                         ASSERT_EQ(g_played.size(), 1u);
                         EXPECT_EQ(g_played[0], s.played);
                     } else {
                         EXPECT_TRUE(g_played.empty());
                     }
                     EXPECT_EQ(w.GetLastSounded(), s.printing ? status->GetStatusInfo().simpleStatusNo : -1);
                 }
                 // No status: nothing, and the last number is forgotten.
                 g_played.clear();
                 EXPECT_EQ(w.SetSoundStatus(nullptr), 0);
                 EXPECT_EQ(w.GetLastSounded(), -1);
                 EXPECT_TRUE(g_played.empty());
                 channel->SetPrintingFlag(0);
             },
             "shown"},
            CloseWithOk(),
        });
    SetStatusSoundServices(nullptr);
    EXPECT_EQ(result, IDOK);
}

TEST_F(LifeCycle, ConditionTablePicksTheFormByStatusJobAndMode)
{
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            Shows(1, "ready"),
            {nullptr,
             [](CDetail& w) {
                 CStatusInfo decoder;
                 std::unique_ptr<CPrinterStatus> normal(decoder.CreateStatusObject(0x10000005, nullptr, 0, 1, 0, 0));
                 std::unique_ptr<CPrinterStatus> alert(decoder.CreateStatusObject(0x10000005, nullptr, 0, 5, 0, 0));
                 ASSERT_TRUE(normal && alert);
                 ProgressJobInfo job = {};
                 job.dwJobId = 7;
                 CProgressInfo printing;
                 printing.SetProgressData(job);
                 CProgressInfo idle;
                 struct Case {
                     const CPrinterStatus* status;
                     const CProgressInfo* snapshot;
                     int automatic;
                     int expected;
                 } cases[] = {
                     {normal.get(), &printing, 0, JOV_DLGTYPE_PROGRESS},
                     {alert.get(), &printing, 0, JOV_DLGTYPE_POPUP},
                     {normal.get(), &idle, 0, JOV_DLGTYPE_DETAIL},
                     {alert.get(), &idle, 1, JOV_DLGTYPE_DETAIL},
                     {normal.get(), &idle, 1, 0},
                 };
                 for (const Case& c : cases) {
                     w.SetAutomaticMode(c.automatic);
                     EXPECT_EQ(w.CheckDialogCondition(c.status, c.snapshot), c.expected)
                         << "status " << c.status->GetStatusInfo().realStatusNo << " automatic " << c.automatic;
                     if (c.expected) EXPECT_EQ(w.GetDialogView().GetDialogType(), c.expected);
                 }
                 w.SetAutomaticMode(0);
             },
             "table"},
            CloseWithOk(),
        });
    EXPECT_EQ(result, IDOK);
}

// The printer stops answering while the window polls it: the window still
// closes within a second of the user's OK, its poll thread being inside a
// status read that the library ends only seconds later.
TEST_F(LifeCycle, ClosesWithinASecondWhileThePrinterDoesNotAnswer)
{
    CDetail window;
    DWORD closed = 0;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {[](CDetail& w) { return StatusWindowTest::RealStatusNo(w) == 1; },
             [&](CDetail&) {
                 env.SetPrinter(Printer(std::string(kReady) + "stop-answering = block\nstop-answering-ms = 5000\n"));
             },
             "ready"},
            {[&](CDetail&) { return env.Journal().find("note=stopped-block") != std::string::npos; },
             [&](CDetail& w) {
                 Pump(300); // the read is under way
                 closed = GetTickCount();
                 SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0);
             },
             "no answer"},
        });
    const DWORD took = GetTickCount() - closed;
    EXPECT_EQ(result, IDOK);
    EXPECT_LT(took, 1000u);
    EXPECT_EQ(CDetail::GetRunningWindow(), nullptr);
    // While the given-up read is in the library the printer's reads are held
    // back, also those of the next test's window: wait until it has returned.
    EXPECT_TRUE(PumpUntil([] { return CZxGivenUpCalls::Count() == 0; }, 60000))
        << "the given-up status read did not leave the library";
}

// The bands are stacked: in the detailed form no visible control of another
// band lies over the maintenance tank band (a stray template control left
// in place would cross it).
TEST_F(LifeCycle, NoOtherControlCrossesTheMaintenanceTankBand)
{
    CDetail window;
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            Shows(1, "ready"),
            {nullptr,
             [](CDetail& w) {
                 HWND dialog = w.GetHandle();
                 RECT band = {};
                 for (int id : {IDC_MT_LABEL, IDC_MT_TANK1, IDC_MT_TANK1_LABEL, IDC_MT_TANK1_LEVEL}) {
                     HWND item = GetDlgItem(dialog, id);
                     ASSERT_TRUE(item && IsWindowVisible(item)) << id;
                     RECT r;
                     GetWindowRect(item, &r);
                     UnionRect(&band, &band, &r);
                 }
                 struct Scan {
                     RECT band;
                     std::vector<int> crossing;
                 } scan = {band, {}};
                 EnumChildWindows(
                     dialog,
                     [](HWND child, LPARAM p) -> BOOL {
                         Scan& s = *reinterpret_cast<Scan*>(p);
                         const int id = GetDlgCtrlID(child);
                         if (id >= IDC_MARK_TANK_END && id <= IDC_MT_TANK2_LEVEL) return TRUE;
                         RECT r, common;
                         GetWindowRect(child, &r);
                         if (IsWindowVisible(child) && IntersectRect(&common, &r, &s.band)) s.crossing.push_back(id);
                         return TRUE;
                     },
                     reinterpret_cast<LPARAM>(&scan));
                 EXPECT_TRUE(scan.crossing.empty()) << "first control over the band: " << scan.crossing.front();
             },
             "band"},
            CloseWithOk(),
        });
    EXPECT_EQ(result, IDOK);
}
