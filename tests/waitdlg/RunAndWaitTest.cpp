// The run-and-wait dialog with the real stand-in utility program: the
// command line it is given, the dialog that stays invisible and keeps the
// owner disabled exactly as long as the program runs, and the programs that
// never start.
#include <gtest/gtest.h>

#include "KitTestEnv.h"
#include "ResIds.h"
#include "RunAndWaitDialog.h"
#include "WaitTestEnv.h"

using namespace waitdlg;

namespace {

class RunAndWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::UseResModule();
        ASSERT_NE(kit::ResModule(), nullptr);
        m_record = TempPath(L"utility_record.txt");
        // Removes a leftover record, so that what a test reads was written during that test.
        DeleteFileW(m_record.c_str());
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_RECORD", m_record.c_str());
        m_holdName = L"JovTestWaitUtilityHold_" + std::to_wstring(GetCurrentProcessId());
        // Manual-reset and not signalled: the program holds until a test sets the event, and after
        // that it passes at once whenever it gets to the wait. The process id in the name keeps
        // parallel test runs apart.
        m_hold = CreateEventW(nullptr, TRUE, FALSE, m_holdName.c_str());
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_HOLD", m_holdName.c_str());
    }
    void TearDown() override
    {
        // A null value removes the variable, so programs started by later tests do not inherit it.
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_RECORD", nullptr);
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_HOLD", nullptr);
        if (m_hold) CloseHandle(m_hold);
        DeleteFileW(m_record.c_str());
    }

    std::wstring m_record;
    std::wstring m_holdName;
    HANDLE m_hold = nullptr;
};

// DoModal blocks for as long as the program runs, so the windows are examined from a stepper
// inside its loop. The order is: the program records the window and holds, the step looks at owner
// and dialog, the event lets the program go, and its end closes the dialog with IDOK.
TEST_F(RunAndWait, RunsTheProgramWithItsSwitchesAndEndsWhenTheProgramHasEnded)
{
    CStatusStandIn owner(50, 50, true);
    RunAndWaitDialog dialog(IDD_RUN_WAIT, owner.Handle());
    const std::wstring program = CSimFixture::BinFile(L"jovsim_utility.exe");
    // The values after the program path return in the expected command line as /P, /D, /O and /M.
    // The last argument is a ready-made piece of command line that is added as it stands, ahead of
    // /H.
    dialog.SetParams(program.c_str(), L"JOV Sim Printer", L"JOV Sim Driver", L"FILE:", L"JOVSIM100", L"/U \"4\"");

    // While the program holds, look at the windows from inside the dialog's
    // own modal loop, then let the program end.
    bool ownerDisabled = false, dialogHidden = false, sawProgram = false;
    CStepper stepper(
        [&] {
            // The word WINDOW in the record is the sign that the program is running; before that,
            // an owner still enabled would prove nothing.
            if (CTestFile::Read(m_record).find("WINDOW") == std::string::npos) return false;
            sawProgram = true;
            HWND shown = dialog.GetHandle();
            ownerDisabled = !IsWindowEnabled(owner.Handle());
            // IsWindowVisible is also false for a null or destroyed handle, so the window's
            // existence is checked with it.
            dialogHidden = shown && IsWindow(shown) && !IsWindowVisible(shown);
            SetEvent(m_hold);
            // The time limit's action for this stepper sets the same event: the dialog waits for
            // the program, so letting the program go is what frees the loop.
            return true;
        },
        8000, [&] { SetEvent(m_hold); });

    DWORD start = GetTickCount();
    EXPECT_EQ(IDOK, dialog.DoModal());
    // The limit is the stepper's 8 seconds plus one for the program to finish. Unsigned
    // subtraction stays right when the tick count wraps.
    EXPECT_LT(GetTickCount() - start, 9000u);
    EXPECT_FALSE(stepper.TimedOut());
    EXPECT_TRUE(sawProgram);
    EXPECT_TRUE(ownerDisabled) << "the owner is disabled while the program runs";
    EXPECT_TRUE(dialogHidden) << "the dialog never shows";
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));

    const std::string record = CTestFile::Read(m_record);
    // The program receives the dialog's handle as a decimal number after /H, so the handle is
    // turned into the same form for comparison.
    const long long window = static_cast<long long>(reinterpret_cast<INT_PTR>(dialog.GetHandle()));
    std::string programUtf8(program.begin(), program.end());
    const std::string expected = "CMDLINE \"" + programUtf8 +
                                 "\" /P \"JOV Sim Printer\" /D \"JOV Sim Driver\" /O \"FILE:\" /M \"JOVSIM100\" "
                                 "/U \"4\" /H \"" + std::to_string(window) + "\"\r\n";
    // Position 0 demands that the command line opens the record, so nothing may come before it.
    EXPECT_EQ(0u, record.find(expected)) << record;
    // The second witness for the hidden dialog: the program itself saw the window from its own
    // process, existing but not visible.
    EXPECT_NE(std::string::npos, record.find("WINDOW " + std::to_string(window) + " exists=1 visible=0")) << record;
    // The dialog ended only after the program had finished.
    EXPECT_NE(std::string::npos, record.find("END")) << record;
}

// A null program selects the real utility, so in the quote cases the file is there and only the
// quote can be what prevents the start.
struct NoStartCase {
    const char* name;
    const wchar_t* program; // null: the stand-in utility
    const wchar_t* printer;
    const wchar_t* model;
};

class RunAndWaitNoStart : public RunAndWait, public ::testing::WithParamInterface<NoStartCase> {};

TEST_P(RunAndWaitNoStart, EndsAtOnceWithOkAndRunsNothing)
{
    const NoStartCase& c = GetParam();
    CStatusStandIn owner(50, 50, true);
    RunAndWaitDialog dialog(IDD_RUN_WAIT, owner.Handle());
    const std::wstring program = c.program ? std::wstring(c.program) : CSimFixture::BinFile(L"jovsim_utility.exe");
    dialog.SetParams(program.c_str(), c.printer, L"JOV Sim Driver", L"FILE:", c.model, L"");
    // Closes the dialog if it should wait for a program that never started. The 3 second check
    // below is tighter than this limit, so a rescued run fails twice.
    CStepper guard([] { return false; }, 5000, [&] { PostMessageW(dialog.GetHandle(), WM_CLOSE, 0, 0); });

    DWORD start = GetTickCount();
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_FALSE(guard.TimedOut());
    // A program started by mistake needs a moment to write its record; reading at once could miss
    // it.
    Sleep(300);
    EXPECT_EQ("", CTestFile::Read(m_record)) << "no program ran";
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

// Put between quotes, the second printer name would read /P "JOV" /X "Sim", which is a name
// followed by a switch nobody asked for. The model M" would leave a quote open and swallow what
// follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunAndWaitNoStart,
    ::testing::Values(NoStartCase{"MissingProgram", L"C:\\no\\such\\folder\\utility.exe", L"JOV Sim Printer",
                                  L"JOVSIM100"},
                      // A quote would end the quoting and let the name add switches of its own.
                      NoStartCase{"QuoteInPrinterName", nullptr, L"JOV\" /X \"Sim", L"JOVSIM100"},
                      NoStartCase{"QuoteInModel", nullptr, L"JOV Sim Printer", L"M\""}),
    [](const ::testing::TestParamInfo<NoStartCase>& info) { return std::string(info.param.name); });

} // namespace
