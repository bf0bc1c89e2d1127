// The status window's status road beyond the poll: the condition table's
// rows for jobs that wait (the hidden progress form, its pop-up, the
// unchanged status), the communication error boxes and the first status of
// a pop-up start by the printer's communication state.
#include "StatusWindowEnv.h"

#include "BaseInfo.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "SimFixture.h"
#include "StatusValues.h"
#include "StatusViewIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace swin;

namespace {

class StatusRoad : public StatusWindowSuite {};

const wchar_t kCommonKey[] = L"Software\\KAVRI\\JOV3\\JOVCommon";
const wchar_t* const kSwitches[] = {L"RST_FREPLACE", L"ERR_ZXAPIINUSE", L"ERR_OTHERS"};
const wchar_t* const kTexts[] = {L"The printer's communication settings were replaced. Restart the computer.",
                                 L"Another program is using the printer's communication.",
                                 L"The printer's communication could not be started."};

// Sets the three error switches (a negative value: no value).
void SetSwitches(const int (&values)[3])
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCommonKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    for (int i = 0; i < 3; ++i) {
        if (values[i] < 0) {
            RegDeleteValueW(key, kSwitches[i]);
        } else {
            const DWORD v = static_cast<DWORD>(values[i]);
            RegSetValueExW(key, kSwitches[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        }
    }
    RegCloseKey(key);
}

bool KeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void SetComStatus(const std::wstring& entry, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"ComStatus", REG_DWORD, &value, sizeof value);
}

} // namespace

// Jobs wait in the queue (none printing): the form by the current form, the
// kind of status, the mode and whether the status is the one of the previous
// evaluation.
TEST_F(StatusRoad, ConditionTableFollowsWaitingJobs)
{
    CDetail window;
    int result = RunReady(window, "table", [](CDetail& w) {
        StopPolling(w);
        std::unique_ptr<CPrinterStatus> normal(TableStatus(1)), alert(TableStatus(5));
        ASSERT_TRUE(normal && alert);
        CProgressInfo waiting; // no job printing
        // Job 555 is not in the spooler: the meter's worker would drop it
        // from the list at its next look, between the add and the check.
        w.GetProgressMeter().SetDebugFlag(1);
        w.GetProgressMeter().AddPMJob(555, 0);
        struct Case {
            const char* name;
            int current;
            const CPrinterStatus* status;
            int automatic;
            int previousReal;
            int expected;
        } cases[] = {
            {"detailed form, automatic: hides", JOV_DLGTYPE_DETAIL, normal.get(), 1, -1,
             JOV_DLGTYPE_HIDEPROGRESS},
            {"detailed form, the user's: stays", JOV_DLGTYPE_DETAIL, normal.get(), 0, -1, JOV_DLGTYPE_DETAIL},
            {"progress form, automatic: hides", JOV_DLGTYPE_PROGRESS, normal.get(), 1, -1,
             JOV_DLGTYPE_HIDEPROGRESS},
            {"progress form, the user's: detailed form", JOV_DLGTYPE_PROGRESS, normal.get(), 0, -1,
             JOV_DLGTYPE_DETAIL},
            {"hidden stays hidden", JOV_DLGTYPE_HIDEPROGRESS, normal.get(), 0, -1, JOV_DLGTYPE_HIDEPROGRESS},
            {"hidden, a new alert pops up", JOV_DLGTYPE_HIDEPROGRESS, alert.get(), 1, 1, JOV_DLGTYPE_POPUP},
            {"hidden, the same alert again stays hidden", JOV_DLGTYPE_HIDEPROGRESS, alert.get(), 1, 5,
             JOV_DLGTYPE_HIDEPROGRESS},
            {"pop-up form stays", JOV_DLGTYPE_POPUP, alert.get(), 0, 5, JOV_DLGTYPE_POPUP},
            {"detailed form with an alert stays", JOV_DLGTYPE_DETAIL, alert.get(), 1, 1, JOV_DLGTYPE_DETAIL},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            w.GetDialogView().ChangeDialogType(c.current);
            w.SetAutomaticMode(c.automatic);
            GetMonitorState().SetLastRealStatusNo(c.previousReal);
            ASSERT_EQ(w.GetProgressMeter().FindJob(555), 0) << "the job waits in the meter";
            EXPECT_EQ(w.CheckDialogCondition(c.status, &waiting), c.expected);
            EXPECT_EQ(w.GetDialogView().GetDialogType(), c.expected);
            EXPECT_EQ(GetMonitorState().GetLastRealStatusNo(), c.status->GetStatusInfo().realStatusNo)
                << "the evaluation keeps its status number";
        }
        w.GetProgressMeter().RemoveJob(555);
        w.GetProgressMeter().Destroy();
        w.SetAutomaticMode(0);
    });
    EXPECT_EQ(result, IDABORT);
}

// The communication error switches of the driver: a box per switch that is
// 1, in order, owned by the window; the result says whether the window may
// go on without a box.
TEST_F(StatusRoad, ErrorTextSwitchesShowTheirBoxesInOrder)
{
    const bool keyExisted = KeyExists(kCommonKey);
    struct Case {
        const char* name;
        int values[3];
        std::vector<int> boxes;
        int result;
    } cases[] = {
        {"none set", {-1, -1, -1}, {}, 1},
        {"replaced settings", {1, 0, 0}, {0}, 0},
        {"all three", {1, 1, 1}, {0, 1, 2}, 0},
        {"other values do not count", {2, 0, 1}, {2}, 0},
        {"zero", {0, 0, 0}, {}, 1},
    };
    CDetail window;
    int result = RunReady(window, "switches", [&](CDetail& w) {
        StopPolling(w);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetSwitches(c.values);
            CBoxCatcher boxes(w.GetHandle());
            EXPECT_EQ(w.LoadErrorTextSwitches(), c.result);
            ASSERT_EQ(boxes.boxes.size(), c.boxes.size());
            for (size_t i = 0; i < c.boxes.size(); ++i) {
                EXPECT_EQ(boxes.boxes[i].text, kTexts[c.boxes[i]]);
                EXPECT_EQ(boxes.boxes[i].caption, L"JOV Sim Status Monitor");
                EXPECT_EQ(boxes.boxes[i].owner, w.GetHandle());
            }
        }
        if (!keyExisted) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCommonKey);
            CBoxCatcher boxes(w.GetHandle());
            EXPECT_EQ(w.LoadErrorTextSwitches(), 0) << "no key";
            EXPECT_TRUE(boxes.boxes.empty());
        }
    });
    const int none[3] = {-1, -1, -1};
    SetSwitches(none);
    if (!keyExisted) RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCommonKey);
    EXPECT_EQ(result, IDABORT);
}

// The boxes come once per window: at the first -1 of a channel or device
// identifier result, not for other codes, not again.
TEST_F(StatusRoad, ErrorBoxesComeOnceAtTheFirstCommunicationFailure)
{
    const bool keyExisted = KeyExists(kCommonKey);
    const int one[3] = {-1, 1, -1};
    SetSwitches(one);
    CDetail window;
    int result = RunReady(window, "failures", [&](CDetail& w) {
        StopPolling(w);
        CBoxCatcher boxes(w.GetHandle());
        SendMessageW(w.GetHandle(), WM_RESULT_ZXSTCHANNEL, static_cast<WPARAM>(-2), 0);
        EXPECT_TRUE(boxes.boxes.empty()) << "only -1 shows the boxes";
        EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 16) << "the channel failure's status";
        SendMessageW(w.GetHandle(), WM_RESULT_ZXDEVICEID, static_cast<WPARAM>(-1), 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, kTexts[1]);
        EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 21);
        SendMessageW(w.GetHandle(), WM_RESULT_ZXSTCHANNEL, static_cast<WPARAM>(-1), 0);
        SendMessageW(w.GetHandle(), WM_RESULT_ZXDEVICEID, static_cast<WPARAM>(-1), 0);
        EXPECT_EQ(boxes.boxes.size(), 1u) << "once per window";
    });
    const int none[3] = {-1, -1, -1};
    SetSwitches(none);
    if (!keyExisted) RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCommonKey);
    EXPECT_EQ(result, IDABORT);
}

// The first status of a pop-up start by the communication state the
// printer's entry holds.
TEST_F(StatusRoad, PopupStartsWithTheStatusOfTheCommunicationState)
{
    struct Case {
        const char* name;
        DWORD comStatus;
        int real;
    } cases[] = {
        {"written by another program", COMSTATUS_FORCED_16, 16},
        {"error reported", COMSTATUS_ERROR_REPORTED, 22},
        {"offline", COMSTATUS_OFFLINE, 72},
        {"silent error", COMSTATUS_ERROR_SILENT, 21},
        {"reply taken", COMSTATUS_REPLY_TAKEN, 21},
    };
    CDetail window;
    int result = RunReady(window, "first statuses", [&](CDetail& w) {
        StopPolling(w);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetComStatus(env.EntryKey(), c.comStatus);
            w.GetStatusChannel()->SetPrintingFlag(0);
            EXPECT_EQ(w.SetDefStatus(), 1);
            EXPECT_EQ(StatusWindowTest::RealStatusNo(w), c.real);
            EXPECT_EQ(w.GetStatusChannel()->GetPrintingFlag(), 1) << "read as if a job printed";
        }
        // A new reply: the stored reply is decoded.
        SetComStatus(env.EntryKey(), COMSTATUS_NEW_REPLY);
        ShowStatus(w, TableStatus(5), JOV_DLGTYPE_DETAIL);
        EXPECT_EQ(w.SetDefStatus(), 1);
        EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 1) << "the stored reply of the ready printer";
        w.GetStatusChannel()->SetPrintingFlag(0);
    });
    EXPECT_EQ(result, IDABORT);
    SetComStatus(env.EntryKey(), COMSTATUS_REPLY_TAKEN);
}

// A printer whose driver is not known opens no window: the open-failure box
// and result 2.
TEST_F(StatusRoad, PrinterOfAnUnknownDriverOpensNoWindow)
{
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    const std::wstring profile = CSimFixture::ProfilePath(1);
    // No profile of that driver: its printer information stays empty.
    base.SetPrinterInformation(L"No Such Printer", L"No Such Driver", L"FILE:", JovSim::kModelId, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(base.GetJovDriverKey().IsEmpty());
    wchar_t text[256] = L"", caption[256] = L"";
    LoadStringW(kit::ResModule(), 1223, text, 256);
    LoadStringW(kit::ResModule(), 1100, caption, 256);
    ASSERT_TRUE(text[0] && caption[0]);
    CBoxCatcher boxes(nullptr);
    CDetail window;
    const int result = window.DoModal(L"No Such Printer", L"FILE:", JovSim::kModelId, profile.c_str(),
                                      JOV_DLGTYPE_DETAIL, nullptr, 0, kit::ResModule());
    base.SetPrinterInformation(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               profile.c_str(), CSimFixture::BinFile(L"jovres.dll").c_str(), nullptr);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(window.GetHandle(), nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text);
    EXPECT_EQ(boxes.boxes[0].caption, caption);
}
