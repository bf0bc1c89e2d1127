// The tray-icon entry dialog on the test display with the simulated driver's
// printer: the pictures it alternates, its text, OK registering and starting
// the real tray program, Cancel switching the tray icon off in the printer's
// monitored-printer key, and the named mutex that keeps one dialog per
// printer.
#include "EntryIconDlg.h"
#include "EntryIconRoad.h"

#include "DialogScript.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "ResIds.h"
#include "SharedPrinterMap.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TrayRegistration.h"
#include "WideString.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace RegTest;

namespace {

const wchar_t kPrinter[] = L"JOV Entry Icon Test";
const wchar_t kOtherPrinter[] = L"JOV Entry Icon Other";
const COLORREF kFirstColour = RGB(40, 160, 40);   // bitmap 501
const COLORREF kSecondColour = RGB(240, 120, 0);  // bitmap 500

using kit::ResText;

COLORREF Picture(HWND dialog)
{
    return kit::Redraw(GetDlgItem(dialog, IDC_ENTRY_ICON_IMAGE)).At(50, 40);
}

// Runs the entry road for a printer on a thread of its own and gives its
// result; a dialog that thread shows is cancelled after the wait, so a
// second dialog that should never have opened fails the test, not hangs it.
struct OtherCaller {
    const wchar_t* printer;
    const wchar_t* key;
    int result = -99;
    bool showedDialog = false;
};

DWORD WINAPI OtherCallerThread(void* context)
{
    auto* caller = static_cast<OtherCaller*>(context);
    caller->result = RunEntryIconDialog(caller->printer, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                                        caller->key);
    return 0;
}

BOOL CALLBACK CancelThreadDialog(HWND window, LPARAM caller)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0) {
        reinterpret_cast<OtherCaller*>(caller)->showedDialog = true;
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

void RunOtherCaller(OtherCaller& caller)
{
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, OtherCallerThread, &caller, 0, &id);
    ASSERT_NE(nullptr, thread);
    if (WaitForSingleObject(thread, 2000) == WAIT_TIMEOUT) {
        EnumThreadWindows(id, CancelThreadDialog, reinterpret_cast<LPARAM>(&caller));
        WaitForSingleObject(thread, 5000);
    }
    CloseHandle(thread);
}

class EntryIconDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddTestPrinter(kPrinter, JovSim::kDriverName); }
    static void TearDownTestSuite()
    {
        CloseTray(kPrinter, kDefaultPrinterMapName);
        DeleteTestPrinter(kPrinter);
        ClearEntries();
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        ASSERT_NE(nullptr, kit::ResModule());
        kit::UseResModule();
        ClearEntries();
        DeleteRunValue(kPrinter);
        wchar_t path[MAX_PATH] = L"";
        ASSERT_GT(CreateMonitoringReg(kPrinter, path, MAX_PATH), 0);
        key = path;
        SetTrayIconEnable(1);
    }
    void TearDown() override
    {
        CloseTray(kPrinter, kDefaultPrinterMapName);
        DeleteAutostart(kPrinter);
    }

    void SetTrayIconEnable(DWORD value)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"TrayIconEnable", REG_DWORD,
                                                 &value, sizeof value));
    }
    DWORD TrayIconEnable() const { return EntryDword(key, L"TrayIconEnable"); }

    int Run(CDialogScript& script)
    {
        script.Arm();
        return RunEntryIconDialog(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, key.c_str());
    }

    std::wstring key;
};

TEST_F(EntryIconDialog, OkRegistersAndStartsTheTrayProgram)
{
    CDialogScript script;
    script.Then([&](HWND dialog) {
        EXPECT_EQ(ResText(IDS_ENTRY_ICON_TEXT), CDialogScript::ItemText(dialog, IDC_ENTRY_ICON_TEXT));
        EXPECT_FALSE(ResText(IDS_ENTRY_ICON_TEXT).empty());
        RECT client = {};
        GetClientRect(GetDlgItem(dialog, IDC_ENTRY_ICON_IMAGE), &client);
        EXPECT_EQ(105, client.right);
        EXPECT_EQ(80, client.bottom);
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, Run(script));
    EXPECT_EQ(1u, script.StepsRun());
    EXPECT_FALSE(script.TimedOut());

    // The autostart value names the real tray program, which now runs for
    // the printer; the tray-icon setting is left as it was.
    std::wstring value;
    ASSERT_TRUE(GetRunValue(kPrinter, &value));
    EXPECT_EQ(0u, value.find(L"\"" + std::wstring(JovSim::kInstallFolder) + L"\\jovtray.exe\" /FU ")) << value;
    EXPECT_TRUE(CTestFile::Exists(CommandFileOf(value)));
    EXPECT_NE(nullptr, WaitForTrayWindow(kPrinter, kDefaultPrinterMapName));
    EXPECT_EQ(1u, TrayIconEnable());
    EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(kPrinter)) << "the mutex goes with the dialog";
}

TEST_F(EntryIconDialog, CancelOrClosingSwitchesTheTrayIconOff)
{
    struct Case {
        const char* what;
        void (*answer)(HWND dialog);
    } cases[] = {
        {"Cancel button", [](HWND dialog) { CDialogScript::Click(dialog, IDCANCEL); }},
        {"close box", [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTrayIconEnable(1);
        CDialogScript script;
        script.Then(c.answer);
        EXPECT_EQ(0, Run(script));
        EXPECT_EQ(1u, script.StepsRun());
        EXPECT_FALSE(script.TimedOut());
        EXPECT_EQ(0u, TrayIconEnable());
        EXPECT_FALSE(GetRunValue(kPrinter));
        EXPECT_EQ(nullptr, TrayWindow(kPrinter, kDefaultPrinterMapName));
        EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(kPrinter));
    }
}

TEST_F(EntryIconDialog, PicturesAlternateEverySecond)
{
    CDialogScript script(10000);
    script.Then([&](HWND dialog) {
        EXPECT_EQ(kFirstColour, Picture(dialog));
        // The item's own animation timer, in real time.
        kit::PumpFor(1200);
        EXPECT_EQ(kSecondColour, Picture(dialog));
        kit::PumpFor(1000);
        EXPECT_EQ(kFirstColour, Picture(dialog));
        kit::PumpFor(1000);
        EXPECT_EQ(kSecondColour, Picture(dialog));
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, Run(script));
    EXPECT_FALSE(script.TimedOut());
}

TEST_F(EntryIconDialog, OpenDialogKeepsASecondOneForThePrinterFromOpening)
{
    OtherCaller same{kPrinter, nullptr};
    CDialogScript script;
    script.Then([&](HWND dialog) {
        EXPECT_EQ(1, CEntryIconDlg::MultiEntryIconDlgCheck(kPrinter));
        HANDLE mutex = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(0, CEntryIconDlg::CreateMutex(kPrinter, &mutex));
        EXPECT_EQ(nullptr, mutex);

        // Another caller for the same printer gives up at once and leaves
        // the registry alone.
        same.key = key.c_str();
        RunOtherCaller(same);

        // Another printer is free.
        EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(kOtherPrinter));
        EXPECT_EQ(1, CEntryIconDlg::CreateMutex(kOtherPrinter, &mutex));
        EXPECT_EQ(1, CEntryIconDlg::MultiEntryIconDlgCheck(kOtherPrinter));
        EXPECT_EQ(1, CEntryIconDlg::ReleaseMutex(mutex));
        EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(kOtherPrinter));
        EXPECT_EQ(1u, TrayIconEnable());
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, Run(script));
    EXPECT_EQ(1u, script.StepsRun());
    EXPECT_EQ(-1, same.result);
    EXPECT_FALSE(same.showedDialog);
    EXPECT_EQ(0u, TrayIconEnable());
}

TEST_F(EntryIconDialog, MutexOfAnotherProgramKeepsTheDialogShut)
{
    // A mutex of that name made by anyone, as another process's dialog
    // would hold it: nothing is shown and nothing written.
    HANDLE held = CreateMutexW(nullptr, FALSE, L"ENTRY_ICON_DLG_MUOBJNAME_JOV Entry Icon Test");
    ASSERT_NE(nullptr, held);
    OtherCaller caller{kPrinter, key.c_str()};
    RunOtherCaller(caller);
    CloseHandle(held);
    EXPECT_EQ(-1, caller.result);
    EXPECT_FALSE(caller.showedDialog);
    EXPECT_EQ(1u, TrayIconEnable());
}

TEST_F(EntryIconDialog, NotShownWithoutAKeyOrATemplate)
{
    CDialogScript script(1500);
    script.Then([](HWND dialog) { CDialogScript::Click(dialog, IDCANCEL); });
    script.Arm();
    EXPECT_EQ(-1, RunEntryIconDialog(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                                     L"Software\\KAVRI\\JOV3\\JOVData\\QDLTarget\\P9999999999999999"));
    EXPECT_EQ(-1, RunEntryIconDialog(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L""));

    // A resource module without the template: the user was never asked, so
    // the setting stays.
    HMODULE self = GetModuleHandleW(nullptr);
    GetMonitorState().SetResourceModule(self);
    SetStringResourceModule(self);
    EXPECT_EQ(-1, RunEntryIconDialog(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, key.c_str()));
    kit::UseResModule();
    EXPECT_EQ(0u, script.StepsRun());
    EXPECT_EQ(1u, TrayIconEnable());
    EXPECT_FALSE(GetRunValue(kPrinter));
    EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(kPrinter)) << "the mutex is released on every road";
}

TEST(EntryIconMutex, NamesAndArguments)
{
    HANDLE mutex = nullptr;
    EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(nullptr));
    EXPECT_EQ(0, CEntryIconDlg::CreateMutex(nullptr, &mutex));
    EXPECT_EQ(0, CEntryIconDlg::CreateMutex(L"JOV Entry Mutex", nullptr));
    EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(L"JOV Entry Mutex"));
    EXPECT_EQ(0, CEntryIconDlg::ReleaseMutex(nullptr));

    // A connected printer's name holds backslashes, which no kernel object
    // name may: it still gets its mutex, under the name with slashes.
    const wchar_t connected[] = L"\\\\server\\queue";
    ASSERT_EQ(1, CEntryIconDlg::CreateMutex(connected, &mutex));
    EXPECT_EQ(1, CEntryIconDlg::MultiEntryIconDlgCheck(connected));
    HANDLE byName = OpenMutexW(SYNCHRONIZE, FALSE, L"ENTRY_ICON_DLG_MUOBJNAME_//server/queue");
    EXPECT_NE(nullptr, byName);
    if (byName) CloseHandle(byName);
    EXPECT_EQ(1, CEntryIconDlg::ReleaseMutex(mutex));
    EXPECT_EQ(0, CEntryIconDlg::MultiEntryIconDlgCheck(connected));
}

} // namespace
