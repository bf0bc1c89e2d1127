// The version dialog on the test display: its items filled from the model
// profile, the version resources of real built files (the host program
// stand-in, the engine library, the control library as receive program),
// the set-up data and the registry; hidden items by library generation.
#include "VersionDlg.h"

#include "AgentTestDriver.h"
#include "DialogScript.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "ResIds.h"
#include "SimFixture.h"
#include "TestFile.h"
#include "StatusDialogEnv.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using sdt::CMachineKey;
using sdt::Quoted;

// A copy of the items by id, taken while the dialog is up, because its windows no longer exist
// once DoModal has returned.
struct Shown {
    std::map<int, std::wstring> text;
    std::map<int, bool> visible;
};

// Runs the dialog, reads every item once it is up and presses OK.
Shown RunVersionDialog(int* result)
{
    Shown shown;
    CDialogScript script;
    script.Then([&](HWND dialog) {
        // Walks the ids as one unbroken range, so a new item needs an id between these two
        // constants to be read here and checked by the visibility loop in the first test.
        for (int id = CVersionDlg::ItemMonitor; id <= CVersionDlg::ItemReceiverLabel; ++id) {
            shown.text[id] = CDialogScript::ItemText(dialog, id);
            shown.visible[id] = CDialogScript::ItemVisible(dialog, id);
        }
        CDialogScript::Click(dialog, IDOK);
    });
    CVersionDlg dialog;
    // Armed before DoModal, which blocks until the dialog ends; the step has to run from inside
    // that call. Without its click on OK nothing here would close the dialog.
    script.Arm();
    *result = dialog.DoModal();
    EXPECT_FALSE(script.TimedOut());
    // Exactly one step proves that the dialog came up. Otherwise the maps would be empty and
    // operator[] would hand the tests empty texts and false.
    EXPECT_EQ(1u, script.StepsRun());
    return shown;
}

// Points the shared monitor state at model JOVVER1 and makes the engine library its own module,
// which is where the dialog's engine line gets its version. Each test then writes its own set-up
// data and registry values before it runs the dialog.
class VersionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, kit::ResModule());
        ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
        kit::UseResModule();
        sdt::UseTestPrinter(L"JOVVER1");
        engine = LoadLibraryW(CSimFixture::BinFile(L"jovmon.dll").c_str());
        ASSERT_NE(nullptr, engine);
        // Kept for TearDown, since the monitor state outlives the fixture and later tests would
        // otherwise see this module.
        previousOwn = GetMonitorState().GetOwnModule();
        GetMonitorState().SetOwnModule(engine);
    }
    void TearDown() override
    {
        // The old module goes back before the engine is freed, so the monitor state is not left
        // with the handle of an unloaded library.
        GetMonitorState().SetOwnModule(previousOwn);
        if (engine) FreeLibrary(engine);
    }

    // Writes the model profile and returns its path. The section name must equal the model id
    // given in SetUp. "4.56" gives the lines [JOVVER1] and QDJVER=4.56, while null leaves out the
    // QDJVER line altogether. Each call overwrites the same file.
    std::wstring Profile(const char* monitorVersion)
    {
        std::string text = "[JOVVER1]\r\n";
        if (monitorVersion) text += std::string("QDJVER=") + monitorVersion + "\r\n";
        return sdt::WriteTempFile(L"jov_version_test.ini", text);
    }

    HMODULE engine = nullptr;
    HINSTANCE previousOwn = nullptr;
};

TEST_F(VersionDialog, ShowsEveryVersionFound)
{
    ASSERT_TRUE(CAgentTestDriver::WriteSetupData({
        {L"ZXAPI_VERSION", L"2"},
        {L"Profile", Quoted(Profile("4.56"))},
        {L"Z_KENV", Quoted(CSimFixture::BinFile(L"vormrun.exe"))},
        {L"Z_KRCV", Quoted(CSimFixture::BinFile(L"gaugectl64.dll"))},
        {L"ZXAPI32", Quoted(CSimFixture::BinFile(L"zxapi.dll"))},
    }));
    CMachineKey driverKey(sdt::DriverKeyPath());
    driverKey.SetString(L"ZXAPI32", L"zxapi.dll");
    // A network name that is not empty adds the second half of the ZXAPI line. Here ZXAPI2Version
    // 2.5 and Version 5.0 become "2.5 / 5.0"; without the name only "2.5" would show, as the table
    // in ByGenerationAgentAndRegistry has it.
    driverKey.SetString(L"ADDNETWORK_NAME", L"JOV Network Setup");
    CMachineKey info(sdt::kZxApiInfoKey);
    info.SetString(L"Version", L"5.0");
    info.SetString(L"ZXAPI2Version", L"2.5");

    int result = 0;
    Shown shown = RunVersionDialog(&result);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"Ver. 4.56", shown.text[IDC_VERSION_MONITOR]);
    EXPECT_EQ(L"Ver. 1.20 Sim", shown.text[IDC_VERSION_HOST]); // a Japanese-only version resource
    EXPECT_EQ(L"Ver. 3.10.0.2", shown.text[IDC_VERSION_ENGINE]);
    EXPECT_EQ(L"Ver. 2.5 / 5.0", shown.text[IDC_VERSION_ZXAPI]);
    EXPECT_EQ(L"Ver. 3.10.0.2", shown.text[IDC_VERSION_RECEIVER]);
    // The simulated library is of the current generation (it has
    // ZXGetEnvInfo): the old-library notes stay hidden.
    for (int id = CVersionDlg::ItemMonitor; id <= CVersionDlg::ItemReceiverLabel; ++id) {
        // The two notes must be hidden and all other items in the range visible, so one comparison
        // covers both.
        const bool note = id == CVersionDlg::ItemOldZxApi1 || id == CVersionDlg::ItemOldZxApi2;
        EXPECT_EQ(!note, shown.visible[id]) << id;
    }

    // An older library under the same name (the partial stand-in lacks
    // ZXGetEnvInfo): the notes show.
    const std::wstring folder = CTestFile::ProcessFolder(L"jov_version_oldzx");
    const std::wstring older = folder + L"\\zxapi.dll";
    // The copy is named zxapi.dll so that the name still matches the registry value and only the
    // missing export sets it apart from the first run.
    ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(L"zxapi_partial.dll").c_str(), older.c_str(), FALSE));
    ASSERT_TRUE(CAgentTestDriver::WriteSetupData({
        {L"ZXAPI_VERSION", L"2"},
        {L"Profile", Quoted(Profile("4.56"))},
        {L"ZXAPI32", Quoted(older)},
    }));
    // The registry keys from the first run are still in place, because their objects live to the
    // end of the test.
    shown = RunVersionDialog(&result);
    EXPECT_TRUE(shown.visible[CVersionDlg::ItemOldZxApi1]);
    EXPECT_TRUE(shown.visible[CVersionDlg::ItemOldZxApi2]);
    // The file goes first, since RemoveDirectoryW only removes an empty folder.
    DeleteFileW(older.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(VersionDialog, KeepsTemplateTextsAndHidesWhatTheGenerationLacks)
{
    // Monitor version "N/A", a host program and an engine without version
    // resources, generation 3 (no version line) and the ZXAPI3 library (no
    // receive program).
    ASSERT_TRUE(CAgentTestDriver::WriteSetupData({
        {L"ZXAPI_VERSION", L"3"},
        {L"Profile", Quoted(Profile("N/A"))},
        {L"Z_KENV", Quoted(CSimFixture::BinFile(L"jovres.dll"))},
        {L"Z_KRCV", Quoted(CSimFixture::BinFile(L"gaugectl64.dll"))},
        {L"ZXAPI32", Quoted(CSimFixture::BinFile(L"zxapi.dll"))},
    }));
    // Replaces the engine set in SetUp with a module that has no version resource. TearDown still
    // restores the module saved before SetUp, not the engine.
    GetMonitorState().SetOwnModule(kit::ResModule());
    CMachineKey driverKey(sdt::DriverKeyPath());
    // The name in the registry differs on purpose from the set-up data's zxapi.dll. It is enough
    // to hide the receiver line, although Z_KRCV names a file that does have a version.
    driverKey.SetString(L"ZXAPI32", L"ZXAPI3.dll");
    CMachineKey info(sdt::kZxApiInfoKey);
    info.SetString(L"Version", L"5.0");

    int result = 0;
    Shown shown = RunVersionDialog(&result);
    EXPECT_EQ(IDOK, result);
    // A version that cannot be found leaves the line visible with the text "Unknown"; only lines
    // that do not apply are hidden, as the next loop checks.
    for (int id : {IDC_VERSION_MONITOR, IDC_VERSION_HOST, IDC_VERSION_ENGINE}) {
        EXPECT_EQ(L"Unknown", shown.text[id]) << id;
        EXPECT_TRUE(shown.visible[id]) << id;
    }
    for (int id : {IDC_VERSION_ZXAPI, IDC_VERSION_ZXAPI_LABEL, IDC_VERSION_RECEIVER, IDC_VERSION_RECV_LABEL,
                   IDC_VERSION_OLD_ZXAPI1, IDC_VERSION_OLD_ZXAPI2})
        EXPECT_FALSE(shown.visible[id]) << id;
}

TEST_F(VersionDialog, DefaultLibraryThatDoesNotLoadShowsNoOldLibraryNote)
{
    // No QDJVER, no receive program, no ZXAPI32 in the registry (so
    // "ZXAPI.DLL"), and the set-up data's library missing.
    ASSERT_TRUE(CAgentTestDriver::WriteSetupData({
        {L"ZXAPI_VERSION", L"1"},
        {L"Profile", Quoted(Profile(nullptr))},
        {L"ZXAPI32", Quoted(CSimFixture::BinFile(L"zxapi_missing.dll"))},
    }));
    // Only removes the key. A CMachineKey object would create it again, empty, and the case of a
    // missing key would not be tested.
    CMachineKey::Remove(sdt::DriverKeyPath());
    CMachineKey info(sdt::kZxApiInfoKey);
    // With both values present ZXAPIVersion wins over Version for generation 1, so the line reads
    // 6.1 and not 5.0.
    info.SetString(L"ZXAPIVersion", L"6.1");
    info.SetString(L"Version", L"5.0");

    int result = 0;
    Shown shown = RunVersionDialog(&result);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"Unknown", shown.text[IDC_VERSION_MONITOR]);
    EXPECT_EQ(L"Ver. 6.1", shown.text[IDC_VERSION_ZXAPI]);
    EXPECT_EQ(L"Unknown", shown.text[IDC_VERSION_RECEIVER]);
    EXPECT_TRUE(shown.visible[IDC_VERSION_RECEIVER]);
    // A library that cannot be loaded is not taken for an old one, even though ZXGetEnvInfo cannot
    // be found in it either.
    EXPECT_FALSE(shown.visible[IDC_VERSION_OLD_ZXAPI1]);
    EXPECT_FALSE(shown.visible[IDC_VERSION_OLD_ZXAPI2]);
}

TEST_F(VersionDialog, CloseEndsItWithCancel)
{
    ASSERT_TRUE(CAgentTestDriver::WriteSetupData({{L"ZXAPI_VERSION", L"3"}}));
    // A popup that is never shown but starts enabled, so a disabled state seen during the dialog
    // can only come from DoModal.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    bool ownerDisabled = false;
    CDialogScript script;
    script.Then([&](HWND dialog) {
        // Has to be read inside the step, because the owner is enabled again by the time DoModal
        // returns.
        ownerDisabled = !IsWindowEnabled(owner);
        // Posted rather than sent, so the step returns before the dialog handles the close.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    CVersionDlg dialog;
    dialog.SetParentWindow(owner);
    script.Arm();
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// The communication library's line for each generation and registry state.
TEST(ZxApiVersionText, ByGenerationAgentAndRegistry)
{
    ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
    const int kNoKey = -1;
    // One row is one registry state with the expected line. Generation 0 leaves the choice to the
    // file name, in either letter case: zxapi2.dll gives "2.5" like generation 2, and zxapi3.dll
    // is hidden like generation 3. In generation 4, agent type 1 needs a network name and a
    // version for the second half: with "Net" and 6.1 the line is "4.2 / 6.1", without "Net" it is
    // hidden even though 4.2 is present.
    struct Case {
        int generation;
        const wchar_t* file;
        int agentType; // kNoKey: the driver key is missing
        const wchar_t* network;
        bool infoKey;
        const wchar_t* zxapiVersion;
        const wchar_t* version;
        const wchar_t* v4;
        const wchar_t* v2;
        bool show;
        const wchar_t* text;
    } cases[] = {
        {3, L"ZXAPI.DLL", 0, L"", true, L"6.1", L"5.0", L"4.2", L"2.5", false, L""},
        {1, L"ZXAPI.DLL", 0, L"", false, L"", L"", L"", L"", false, L""},
        {1, L"ZXAPI.DLL", 0, L"", true, L"", L"5.0", L"", L"", true, L"5.0"},
        {1, L"ZXAPI.DLL", 0, L"", true, L"6.1", L"5.0", L"4.2", L"", true, L"6.1"},
        {1, L"ZXAPI.DLL", 0, L"", true, L"", L"", L"", L"", true, L""},
        {2, L"ZXAPI.DLL", 0, L"Net", true, L"", L"5.0", L"", L"2.5", true, L"2.5 / 5.0"},
        {2, L"ZXAPI.DLL", 0, L"", true, L"", L"5.0", L"", L"2.5", true, L"2.5"},
        {4, L"ZXAPI.DLL", 1, L"", true, L"6.1", L"", L"4.2", L"", false, L""},
        {4, L"ZXAPI.DLL", 1, L"Net", true, L"6.1", L"5.0", L"4.2", L"", true, L"4.2 / 6.1"},
        {4, L"ZXAPI.DLL", 0, L"", true, L"6.1", L"", L"4.2", L"", true, L"4.2"},
        {4, L"ZXAPI.DLL", 1, L"Net", true, L"6.1", L"", L"", L"", true, L"6.1"},
        {4, L"ZXAPI.DLL", 1, L"Net", true, L"", L"", L"4.2", L"", false, L""},
        {5, L"ZXAPI.DLL", kNoKey, L"", true, L"", L"", L"4.2", L"", true, L"4.2"},
        {0, L"zxapi3.dll", 0, L"", true, L"6.1", L"", L"", L"", false, L""},
        {0, L"zxapi2.dll", 0, L"", true, L"6.1", L"", L"", L"2.5", true, L"2.5"},
        {0, L"ZXAPI4.DLL", 1, L"", true, L"6.1", L"", L"4.2", L"", false, L""},
        {0, L"ZXAPI4.DLL", 0, L"Net", true, L"6.1", L"", L"4.2", L"", true, L"4.2 / 6.1"},
        {0, L"ZXAPI.DLL", 1, L"", true, L"6.1", L"", L"4.2", L"2.5", true, L"6.1"},
    };
    for (const Case& c : cases) {
        // Clears what other tests may have left, as rows without a key must find none.
        CMachineKey::Remove(sdt::DriverKeyPath());
        CMachineKey::Remove(sdt::kZxApiInfoKey);
        {
            // Held by pointer so that a row can leave the key out. The inner block deletes both
            // keys before the next row starts.
            std::unique_ptr<CMachineKey> driverKey;
            if (c.agentType != kNoKey) {
                driverKey.reset(new CMachineKey(sdt::DriverKeyPath()));
                driverKey->SetDword(L"SAgentType", static_cast<DWORD>(c.agentType));
                driverKey->SetString(L"ADDNETWORK_NAME", c.network);
            }
            std::unique_ptr<CMachineKey> info;
            if (c.infoKey) {
                info.reset(new CMachineKey(sdt::kZxApiInfoKey));
                const std::pair<const wchar_t*, const wchar_t*> values[] = {
                    {L"ZXAPIVersion", c.zxapiVersion}, {L"Version", c.version},
                    {L"ZXAPI4Version", c.v4}, {L"ZXAPI2Version", c.v2}};
                // An empty string in the table means that the value is not written, not that it is
                // written empty.
                for (const auto& v : values)
                    if (v.second[0]) info->SetString(v.first, v.second);
            }
            // Starts with a text so that the hidden rows, which expect an empty string, show that
            // the call clears it.
            CWideString text = L"old";
            bool show = CVersionDlg::GetZxApiVersionText(c.generation, c.file, CAgentTestDriver::DriverName(), text);
            // The pointer difference is the row's index in the table, since several rows share a
            // generation.
            EXPECT_EQ(c.show, show) << c.generation << " " << static_cast<int>(&c - cases);
            EXPECT_STREQ(c.text, text.GetText()) << c.generation << " " << static_cast<int>(&c - cases);
        }
    }
}

TEST(FileProductVersion, FromRealVersionResources)
{
    struct Case {
        std::wstring path;
        int size;
        int result;
        const wchar_t* text;
    } cases[] = {
        {CSimFixture::BinFile(L"vormrun.exe"), MAX_PATH, 1, L"1.20 Sim"},
        {CSimFixture::BinFile(L"jovmon.dll"), MAX_PATH, 1, L"3.10.0.2"},
        {CSimFixture::BinFile(L"jovmon.dll"), 5, 1, L"3.10"},
        {CSimFixture::BinFile(L"jovres.dll"), MAX_PATH, 0, L""},
        {CSimFixture::BinFile(L"no_such_file.dll"), MAX_PATH, 0, L""},
        {L"", MAX_PATH, 0, L""},
    };
    for (const Case& c : cases) {
        wchar_t out[MAX_PATH];
        // Filled with a character that no expected text contains, so a missing terminator shows
        // up. The rows with result 0 also expect an empty string, so the function has to write to
        // the buffer when it fails.
        wmemset(out, L'x', MAX_PATH);
        EXPECT_EQ(c.result, GetFileProductVersion(c.path.c_str(), out, c.size)) << c.path;
        EXPECT_STREQ(c.text, out) << c.path;
    }
}

} // namespace
