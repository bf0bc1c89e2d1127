// The ink-monitor launcher with the simulated driver: the real stand-in
// program (vorminkm.exe of the first driver's install folder) records its
// command line and "/PPOP" parameter file; the per-ink state lives in real
// HKCU "IC_JP" keys of the printer's monitored-printer entry, and the
// per-ink mutex is a real named mutex.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "BaseInfo.h"
#include "InkMonitor.h"
#include "MonitorState.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SimFixture.h"
#include "SimInstall.h"

using namespace RegTest;

namespace {

const wchar_t kPrinter[] = L"JOV InkMon Test";
const wchar_t kPrinterTwo[] = L"JOV InkMon Test Two"; // second driver: no ink-monitor program

// Base path of three files: the record itself, plus the same name with ".param" and ".done"
// appended. The fixture deletes all three together.
std::wstring RecordPath() { return CTestFile::TempFolder() + L"test_inkmonitor_record.txt"; }

// The path follows whichever printer the monitor state holds at the time of the call, so after
// UsePrinter the same ink number addresses another printer's key. The number is padded to two
// digits: ink 3 gives "\IC_JP\PopupInk03".
std::wstring InkKey(int ink)
{
    wchar_t tail[32];
    _snwprintf(tail, 32, L"\\IC_JP\\PopupInk%.2d", ink);
    return std::wstring(GetMonitorState().GetBaseInfo().GetCurrentUserKey().GetText()) + tail;
}

// An absent key, an absent value or a value that is not a DWORD gives the missing argument. Its
// default is far from the small numbers stored here, so an absent value cannot pass for a stored
// 0.
DWORD InkValue(int ink, const wchar_t* name, DWORD missing = 0xDEADBEEF)
{
    DWORD data = missing, size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, InkKey(ink).c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS)
        return missing;
    return data;
}

// RegSetKeyValueW creates the subkey when it does not exist, and UsePrinter relies on this to make
// the ink keys. The assertion only leaves this helper; the calling test runs on after a failure.
void SetInkValue(int ink, const wchar_t* name, DWORD value)
{
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CURRENT_USER, InkKey(ink).c_str(), name, REG_DWORD, &value, sizeof value));
}

class InkMonitor : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A child process inherits the environment it is started with, so the record path has to
        // be set before any test launches the program.
        SetEnvironmentVariableW(L"JOVSIM_INKMON_RECORD", RecordPath().c_str());
        AddTestPrinter(kPrinter, JovSim::kDriverName);
        AddTestPrinter(kPrinterTwo, JovSim::kDriverName2);
    }
    static void TearDownTestSuite()
    {
        DeleteTestPrinter(kPrinter);
        DeleteTestPrinter(kPrinterTwo);
        for (const wchar_t* tail : {L"", L".param", L".done"}) DeleteFileW((RecordPath() + tail).c_str());
    }
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test works on a monitor
        // state that was never filled.
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        UsePrinter(kPrinter, JovSim::kDriverName, JovSim::kModelId);
    }
    // The monitor state's printer, with fresh ink keys 0 to 3.
    void UsePrinter(const wchar_t* printer, const wchar_t* driver, const wchar_t* model)
    {
        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        ASSERT_GE(info.SetPrinterInformation(printer, driver, JovSim::kPortName, model, L"", L"", nullptr), 0);
        // The paths below are built by appending to this key. If it were empty, the tree delete
        // and the ink values would land on a path outside the printer's entry.
        ASSERT_FALSE(info.GetCurrentUserKey().IsEmpty());
        // Clears Popup and IsPopup values left by an earlier test. The result is ignored because
        // the tree may not exist yet.
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(info.GetCurrentUserKey().GetText()) + L"\\IC_JP").c_str());
        // Writing the value also creates the key. Only inks 0 to 3 get one, and PopupRuleOfAnInk
        // uses ink 7 as an ink without a key.
        for (int ink = 0; ink < 4; ++ink) SetInkValue(ink, L"Popup", 0);
        ForgetRecord();
    }
    static void ForgetRecord()
    {
        for (const wchar_t* tail : {L"", L".param", L".done"}) DeleteFileW((RecordPath() + tail).c_str());
    }
    // Whether the program was started (its record is complete in time).
    static bool Started(DWORD milliseconds = 10000) { return WaitForFile(RecordPath() + L".done", milliseconds); }
};

// The steps are one sequence on the same registry value, so their order matters. Popup goes from 0
// to 1 at the first "L" and to 2 at the first "E"; the closing "L" starts nothing because 2
// already covers the lower level.
TEST_F(InkMonitor, StartsOncePerInkAndLevelState)
{
    CInkMonitor monitor;
    EXPECT_EQ(0, monitor.GetLastIndex());
    struct Step {
        const wchar_t* level;
        int started;
        DWORD popupAfter;
    } steps[] = {
        {L"L", 1, 1}, // low: shown once
        {L"L", 0, 1},
        {L"E", 1, 2}, // out: shown once more
        {L"E", 0, 2},
        {L"L", 0, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.level);
        // Without this the ".done" file of an earlier step would make Started() report a start
        // that did not happen.
        ForgetRecord();
        EXPECT_EQ(s.started, monitor.InkMonitorExec(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                                                     s.level, 3));
        // The index is updated even by the steps that start nothing.
        EXPECT_EQ(3, monitor.GetLastIndex());
        // An expected start may take up to ten seconds, while an expected absence has to wait out
        // its whole time, so that one is kept at 300 ms.
        EXPECT_EQ(s.started == 1, Started(s.started ? 10000 : 300));
        EXPECT_EQ(s.popupAfter, InkValue(3, L"Popup"));
        EXPECT_EQ(0u, InkValue(2, L"Popup")) << "other inks are left alone";
    }
}

TEST_F(InkMonitor, TheProgramGetsItsParameterFile)
{
    CInkMonitor monitor;
    ASSERT_EQ(1, monitor.InkMonitorExec(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L"E", 1));
    ASSERT_TRUE(Started());
    const std::wstring line = CTestFile::ReadUtf16(RecordPath());
    // The line must begin with the quoted program path, then /FU and the opening quote of the
    // parameter file's path, which CommandFileOf takes out below.
    const std::wstring program = L"\"" + std::wstring(JovSim::kInstallFolder) + L"\\vorminkm.exe\" /FU \"";
    EXPECT_EQ(0u, line.find(program)) << line;
    const std::wstring file = CommandFileOf(line);
    EXPECT_EQ(0u, file.find(CTestFile::TempFolder())) << file;

    // The last entry is the ink number in two digits: ink 1 is written as "01".
    const std::wstring text = L"/PPOP\n /p\"JOV InkMon Test\"\n /d\"KAVRI JOV Sim Driver\"\n /o\"FILE:\"\n"
                              L" /m\"JOVSIM100\"\n /PS \"E\"\n /X \"01\"\n";
    std::vector<BYTE> bytes = CTestFile::ReadBytes(RecordPath() + L".param");
    ASSERT_EQ((text.size() + 1) * sizeof(wchar_t), bytes.size()) << "UTF-16 with its closing NUL";
    EXPECT_EQ(text, CTestFile::ReadUtf16(RecordPath() + L".param"));
    // Level "E" takes Popup from 0 straight to 2, without a preceding "L".
    EXPECT_EQ(2u, InkValue(1, L"Popup"));
}

TEST_F(InkMonitor, NothingStartsWhileTheInksMutexExists)
{
    struct Name {
        const wchar_t* text;
        const wchar_t* mutex;
    } names[] = {
        {L"\\\\server\\queue", L"//server/queue"},
        {L"JOV InkMon Test", L"JOV InkMon Test"},
        {L"", L""},
    };
    // Backslashes become slashes, since Windows reads a backslash in a kernel object name as a
    // namespace separator.
    for (const Name& n : names) EXPECT_STREQ(n.mutex, CInkMonitor::MakeMutexName(n.text).GetText());

    CInkMonitor monitor;
    // The mutex name is the printer name followed by the two-digit ink number, so this one belongs
    // to ink 0.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"JOV InkMon Test00");
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(0, monitor.InkMonitorExec(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L"L", 0));
    EXPECT_FALSE(Started(300));
    // Popup has to stay 0 after the refused start; a 1 here would also block the later "L" for ink
    // 0.
    EXPECT_EQ(0u, InkValue(0, L"Popup"));
    // Another ink's mutex does not stand in the way.
    EXPECT_EQ(1, monitor.InkMonitorExec(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L"L", 1));
    EXPECT_TRUE(Started());
    // Closing the only handle held here removes the mutex, and the same call that returned 0 above
    // now starts the program.
    CloseHandle(mutex);
    // The start for ink 1 left its ".done" file, which would satisfy the next wait at once.
    ForgetRecord();
    EXPECT_EQ(1, monitor.InkMonitorExec(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L"L", 0));
    EXPECT_TRUE(Started());
}

// "L" passes only at Popup 0, "E" at 0 or 1, and the other level texts tried here pass even at 2.
// IsPopup 1 refuses them all, whatever the level: {0, 1, "E"} gives 0 where {0, 0, "E"} gives 1.
TEST_F(InkMonitor, PopupRuleOfAnInk)
{
    struct Case {
        DWORD popup;
        DWORD isPopup;
        const wchar_t* level;
        int allowed;
    } cases[] = {
        {0, 0, L"L", 1}, {1, 0, L"L", 0}, {2, 0, L"L", 0}, {0, 0, L"E", 1}, {1, 0, L"E", 1},
        {2, 0, L"E", 0}, {2, 0, L"", 1},  {2, 0, L"X", 1}, {0, 1, L"L", 0}, {0, 1, L"E", 0},
        {0, 1, L"", 0},
    };
    CInkMonitor monitor;
    for (const Case& c : cases) {
        // All cases share ink 2, so both values are written each time; otherwise an IsPopup of 1
        // would carry over into the next case.
        SetInkValue(2, L"Popup", c.popup);
        SetInkValue(2, L"IsPopup", c.isPopup);
        EXPECT_EQ(c.allowed, monitor.IsPopupAllowed(JovSim::kDriverName, kPrinter, c.level, 2))
            << "Popup " << c.popup << " IsPopup " << c.isPopup << " level " << c.level;
    }
    EXPECT_EQ(0, monitor.IsPopupAllowed(JovSim::kDriverName, L"", L"L", 0)) << "no printer name";
    EXPECT_EQ(0, monitor.IsPopupAllowed(JovSim::kDriverName, kPrinter, L"L", 7)) << "no key for the ink";

    // IsPopup set: no start at any level, Popup stays.
    SetInkValue(2, L"Popup", 0);
    // With Popup at 0 both levels would be allowed, so IsPopup alone accounts for the refusals.
    SetInkValue(2, L"IsPopup", 1);
    for (const wchar_t* level : {L"L", L"E"})
        EXPECT_EQ(0, monitor.InkMonitorExec(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, level, 2));
    EXPECT_FALSE(Started(300));
    EXPECT_EQ(0u, InkValue(2, L"Popup"));
}

TEST_F(InkMonitor, MissingNamesOrProgramStartNothingAndLeaveNoFile)
{
    CInkMonitor monitor;
    // Counted first and compared at the end, so files already in the folder do not affect the
    // result.
    const size_t files = TempCommandFiles().size();
    struct Case {
        const wchar_t* driver;
        const wchar_t* port;
        const wchar_t* model;
        const wchar_t* level;
    } cases[] = {
        {L"", JovSim::kPortName, JovSim::kModelId, L"L"},
        {JovSim::kDriverName, L"", JovSim::kModelId, L"L"},
        {JovSim::kDriverName, JovSim::kPortName, L"", L"L"},
        {JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L""},
        {JovSim::kDriverName, JovSim::kPortName, L"JOV\"SIM", L"L"},
    };
    // The last case has a quote inside the model id, a value the parameter file encloses in
    // quotes; it is refused just like an empty name.
    for (const Case& c : cases)
        EXPECT_EQ(0, monitor.InkMonitorExec(kPrinter, c.driver, c.port, c.model, c.level, 3)) << c.model;
    EXPECT_EQ(0, monitor.InkMonitorExec(L"", JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L"L", 3));
    EXPECT_EQ(0u, InkValue(3, L"Popup"));

    // A driver without an ink-monitor program.
    UsePrinter(kPrinterTwo, JovSim::kDriverName2, JovSim::kModelId2);
    EXPECT_EQ(0, monitor.InkMonitorExec(kPrinterTwo, JovSim::kDriverName2, JovSim::kPortName, JovSim::kModelId2, L"L",
                                        3));
    // InkKey now resolves to the second printer, so this reads that printer's ink 3, which
    // UsePrinter has just set to 0.
    EXPECT_EQ(0u, InkValue(3, L"Popup"));
    EXPECT_FALSE(Started(300));
    EXPECT_EQ(files, TempCommandFiles().size()) << "the parameter file is deleted";
}

TEST_F(InkMonitor, PerUserKeyIsPreparedFromTheDriversMachineKey)
{
    const std::wstring machine = std::wstring(L"software\\KAVRI\\") + JovSim::kDriverName + L" IC_JP";
    const std::wstring user = std::wstring(GetMonitorState().GetBaseInfo().GetCurrentUserKey().GetText()) + L"\\IC_JP";
    RegDeleteTreeW(HKEY_CURRENT_USER, user.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, machine.c_str());
    // An arbitrary start value: still finding 77 after the -1 shows that the output is left
    // untouched on failure.
    int envCheck = 77;
    EXPECT_EQ(-1, CheckIniFlagIC_JP(JovSim::kDriverName, &envCheck)) << "no machine key";
    EXPECT_EQ(77, envCheck);

    DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, machine.c_str(), L"Initialize", REG_DWORD, &one, 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, machine.c_str(), L"Disable", REG_DWORD, &one, 4));
    // The call that prepares the per-user key returns 0; later calls that find it return 1.
    EXPECT_EQ(0, CheckIniFlagIC_JP(JovSim::kDriverName, &envCheck));
    EXPECT_EQ(1, envCheck);
    auto userValue = [&](const wchar_t* name) {
        DWORD data = 0xDEADBEEF, size = sizeof data;
        RegGetValueW(HKEY_CURRENT_USER, user.c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size);
        return data;
    };
    // Initialize is 1 in the machine key but 0 in the user's copy, whereas Disable is copied
    // unchanged. EnvCheck is not in the machine key at all and still appears as 1.
    EXPECT_EQ(0u, userValue(L"Initialize")) << "done once";
    EXPECT_EQ(1u, userValue(L"Disable"));
    EXPECT_EQ(1u, userValue(L"EnvCheck"));

    // From now on the per-user key answers.
    DWORD zero = 0;
    // The machine key stays as it was, so reading back 0 can only come from the per-user value.
    RegSetKeyValueW(HKEY_CURRENT_USER, user.c_str(), L"EnvCheck", REG_DWORD, &zero, 4);
    EXPECT_EQ(1, CheckIniFlagIC_JP(JovSim::kDriverName, &envCheck));
    EXPECT_EQ(0, envCheck);
    // The output pointer is optional.
    EXPECT_EQ(1, CheckIniFlagIC_JP(JovSim::kDriverName, nullptr));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, machine.c_str());
}

} // namespace
