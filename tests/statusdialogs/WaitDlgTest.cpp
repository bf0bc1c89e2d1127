// The agent-switch wait dialog on the test display: both roads of the switch
// (the simulated agent-control library, the set-up program stand-in started
// by full path), the reply messages that end the dialog, and the bounded
// wait when no reply comes.
#include "WaitDlg.h"

#include "AgentTestDriver.h"
#include "DialogScript.h"
#include "KitTestEnv.h"
#include "ResIds.h"
#include "SimFixture.h"
#include "SimSAgent.h"
#include "StatusDialogEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using sdt::CMachineKey;

// Reads the whole file as UTF-8. A file that is missing and one that is still empty both give an
// empty string, which is what WaitForRecord polls on. Binary mode keeps the line ends as they were
// written.
std::wstring ReadRecord(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return L"";
    std::string bytes;
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    fclose(file);
    // Called with a byte count, so the result includes no terminator and the string gets exactly
    // the measured length.
    int chars = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(chars, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], chars);
    return text;
}

using kit::ResText;

// Lower-case hex without leading zeros, the form in which the window handle stands in the set-up
// program's command line. The cast to 32 bits loses nothing for a window handle, also in a 64-bit
// process.
std::wstring Hex(UINT_PTR value)
{
    wchar_t text[32];
    _snwprintf(text, 32, L"%lx", static_cast<unsigned long>(value));
    // _snwprintf writes no terminator when the text fills the buffer.
    text[31] = L'\0';
    return text;
}

// What the dialog looked like while it waited.
struct Seen {
    bool shown = false;
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    LONG style = 0;
    UINT closeState = 0;
};

// The returned step keeps a reference, so the Seen object must outlive the script's run; the tests
// declare it before the script.
CDialogScript::Step Observe(Seen& seen)
{
    return [&seen](HWND dialog) {
        seen.shown = true;
        seen.window = dialog;
        seen.caption = CDialogScript::WindowText(dialog);
        seen.text = CDialogScript::ItemText(dialog, IDC_AGENT_WAIT_TEXT);
        seen.style = GetWindowLongW(dialog, GWL_STYLE);
        // FALSE fetches the window's menu as it stands. TRUE would reset it to the default and
        // lose the disabled close command.
        seen.closeState = GetMenuState(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
    };
}

class WaitDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, kit::ResModule());
        ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
        kit::UseResModule();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        record = std::wstring(temp) + L"jov_zxapiset_record.txt";
        // A record from an earlier run would pass for this test's own.
        DeleteFileW(record.c_str());
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_RECORD", record.c_str());
        // Holds the answer back long enough for the dialog to appear and be observed.
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_DELAY_MS", L"400");
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_SILENT", nullptr);
        info.reset(new CMachineKey(sdt::kZxApiInfoKey));
        info->SetString(L"InstallDir", CSimFixture::BinFolder());
        // No agent library unless a test names one.
        ASSERT_TRUE(CAgentTestDriver::WriteSetupData({{L"SAgentType", L"0"}}));
    }
    void TearDown() override
    {
        info.reset();
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_RECORD", nullptr);
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_DELAY_MS", nullptr);
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_SILENT", nullptr);
        DeleteFileW(record.c_str());
    }

    // The record of the set-up program, waited for up to the time given.
    std::wstring WaitForRecord(DWORD ms)
    {
        // The unsigned difference from this start stays right when the tick count wraps. The file
        // is read at least once, even with a limit of 0.
        DWORD start = GetTickCount();
        std::wstring text;
        while ((text = ReadRecord(record)).empty() && GetTickCount() - start < ms) Sleep(50);
        return text;
    }

    std::wstring Program() const
    {
        std::wstring folder = CSimFixture::BinFolder();
        if (folder.back() != L'\\') folder += L'\\';
        return folder + L"zxapiset.exe";
    }

    std::wstring ResPath() const { return CSimFixture::BinFile(L"jovres.dll"); }

    std::wstring record;
    std::unique_ptr<CMachineKey> info;
};

// Both forms of the install folder, with and without the final backslash, must lead to the same
// program path in the record.
TEST_F(WaitDialog, SetupProgramAnswersAndEndsTheDialog)
{
    struct Case {
        int mode;
        bool trailingBackslash;
        const wchar_t* switchText;
    } cases[] = {
        {CWaitDlg::ModeOn, false, L" /Agt=On"},
        {CWaitDlg::ModeOff, true, L" /Agt=Off"},
    };
    for (const Case& c : cases) {
        // Each case must find only its own line.
        DeleteFileW(record.c_str());
        std::wstring folder = CSimFixture::BinFolder();
        if (c.trailingBackslash && folder.back() != L'\\') folder += L'\\';
        info->SetString(L"InstallDir", folder);

        Seen seen;
        CDialogScript script;
        script.Then(Observe(seen));
        CWaitDlg wait(ResPath().c_str(), nullptr);
        script.Arm();
        DWORD start = GetTickCount();
        EXPECT_EQ(1, wait.DoModal(c.mode)) << c.mode;
        DWORD elapsed = GetTickCount() - start;
        // The limit lies below the ten seconds that the dialog waits without an answer, as the
        // next test measures.
        EXPECT_LT(elapsed, 8000u) << "ended by the answer, not by the time limit";
        EXPECT_FALSE(script.TimedOut());

        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(ResText(IDS_AGENT_WAIT_CAPTION), seen.caption);
        EXPECT_EQ(ResText(IDS_AGENT_WAIT_TEXT), seen.text);
        EXPECT_EQ(0, seen.style & WS_MINIMIZEBOX);
        // Close is disabled and there is no minimize box, so the user cannot dismiss the dialog
        // while the switch runs.
        EXPECT_NE(0u, seen.closeState & MF_DISABLED);

        // Read without waiting: the answer has ended the dialog, so the record must already be
        // there.
        std::wstring line = ReadRecord(record);
        // The line is the program's path, a bar and the full command line. For a window handle
        // 0x1234 and ModeOn it ends in "/Ret=WM:1234;40a  /Agt=On", with two spaces because the
        // switch text brings its own.
        std::wstring expected = Program() + L"|\"" + Program() + L"\" /Act=Ch /ZXP=A:NC /Ret=WM:" +
                                Hex(reinterpret_cast<UINT_PTR>(seen.window)) + L";40a " + c.switchText + L"\n";
        EXPECT_EQ(expected, line);
    }
}

TEST_F(WaitDialog, NoAnswerEndsTheDialogAfterTenSeconds)
{
    SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_SILENT", L"1");
    SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_DELAY_MS", nullptr);
    Seen seen;
    // The script's limit must exceed the ten-second wait, or the script would time out first.
    CDialogScript script(20000);
    script.Then(Observe(seen));
    CWaitDlg wait(ResPath().c_str(), nullptr);
    script.Arm();
    DWORD start = GetTickCount();
    EXPECT_EQ(1, wait.DoModal(CWaitDlg::ModeOn)); // started, so 1 also without an answer
    DWORD elapsed = GetTickCount() - start;
    // The range leaves room for timer and start-up delays around ten seconds.
    EXPECT_GE(elapsed, 9500u);
    EXPECT_LT(elapsed, 13000u);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(seen.shown);
    // Shows that the program did run and only kept silent, so the long wait was not caused by a
    // failed start.
    EXPECT_NE(L"", WaitForRecord(10000));
}

TEST_F(WaitDialog, NothingStartedClosesAtOnceWithZero)
{
    struct Case {
        const char* what;
        int mode;
        const wchar_t* installDir; // null: value missing
    } cases[] = {
        {"mode without a switch", 2, nullptr},
        {"no set-up program folder", CWaitDlg::ModeOn, nullptr},
        {"relative folder", CWaitDlg::ModeOn, L"bin"},
        {"folder without the program", CWaitDlg::ModeOn, L"C:\\no_such_folder"},
    };
    for (const Case& c : cases) {
        info.reset(new CMachineKey(sdt::kZxApiInfoKey));
        if (c.installDir) info->SetString(L"InstallDir", c.installDir);
        else if (c.mode == 2) info->SetString(L"InstallDir", CSimFixture::BinFolder());
        Seen seen;
        CDialogScript script(3000);
        script.Then(Observe(seen));
        CWaitDlg wait(ResPath().c_str(), nullptr);
        script.Arm();
        DWORD start = GetTickCount();
        EXPECT_EQ(0, wait.DoModal(c.mode)) << c.what;
        // Far below ten seconds, which tells closing at once from waiting for an answer.
        EXPECT_LT(GetTickCount() - start, 2000u) << c.what;
    }
    EXPECT_EQ(L"", ReadRecord(record));
}

// Three ways to have no resource library: a null path, a bare file name without a folder, and a
// full path to a file that does not exist. Each must return 0 without starting the set-up program.
TEST_F(WaitDialog, ResourceLibraryMissingDoesNothing)
{
    const std::wstring paths[] = {L"", L"jovres.dll", CSimFixture::BinFile(L"no_such_library.dll")};
    for (const std::wstring& path : paths) {
        CWaitDlg wait(path.empty() ? nullptr : path.c_str(), nullptr);
        EXPECT_EQ(0, wait.DoModal(CWaitDlg::ModeOn)) << std::string(path.begin(), path.end());
    }
    // Gives a program started by mistake some time to write its record.
    Sleep(300);
    EXPECT_EQ(L"", ReadRecord(record));
}

// A library without the dialog template still lets the switch go ahead. There is no window to
// answer to, so the handle in the command line is 0, and the record has to be polled because
// DoModal may return before it is written.
TEST_F(WaitDialog, WithoutTemplateTheSetupProgramStartsWithoutWindow)
{
    CWaitDlg wait(CSimFixture::BinFile(L"jovbmp.dll").c_str(), nullptr);
    EXPECT_EQ(1, wait.DoModal(CWaitDlg::ModeOff));
    std::wstring line = WaitForRecord(5000);
    EXPECT_NE(std::wstring::npos, line.find(L"/Ret=WM:0;40a  /Agt=Off")) << line;
}

// Turns the fixture to the road through the agent library. The base SetUp must run first, because
// it writes SAgentType 0, which the data here replaces with 1 and the simulated library's path.
class AgentWaitDialog : public WaitDialog {
protected:
    void SetUp() override
    {
        WaitDialog::SetUp();
        ASSERT_TRUE(agent.IsLoaded());
        ASSERT_TRUE(CAgentTestDriver::WriteSetupData({{L"ZXAPI_VERSION", L"4"},
                                                      {L"SAgentType", L"1"},
                                                      {L"SAgentControlDll", sdt::Quoted(agent.Path())}}));
        agent.Reset();
    }
    CSimSAgent agent;
};

TEST_F(AgentWaitDialog, AgentReplyEndsTheDialog)
{
    // Narrows the name one character at a time, which is right only for ASCII names; the journal
    // holds narrow text.
    const std::string driver(CAgentTestDriver::DriverName(),
                             CAgentTestDriver::DriverName() + wcslen(CAgentTestDriver::DriverName()));
    // The expected calls in order: on installs, checks and starts, off only uninstalls. Mode 2
    // installs without starting and returns 1 here, whereas the set-up program road has no switch
    // for it and returns 0.
    struct Case {
        int mode;
        std::string journal;
    } cases[] = {
        {CWaitDlg::ModeOn, "InstallSAgent|" + driver + "\nCheckSAgent|" + driver + "\nStartSAgent|" + driver + "|1\n"},
        {CWaitDlg::ModeOff, "UninstallSAgent|" + driver + "\n"},
        {2, "InstallSAgent|" + driver + "\n"},
    };
    for (const Case& c : cases) {
        agent.Reset();
        // Delays the agent so that the dialog is up and observed before the reply ends it.
        agent.SetDelay(150);
        if (c.mode == CWaitDlg::ModeOff) agent.SetState(true, true);
        Seen seen;
        CDialogScript script;
        script.Then(Observe(seen));
        CWaitDlg wait(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName(), ResPath().c_str(), nullptr);
        // Confirms which road was chosen; without agent control the journal would stay empty and
        // the set-up program would be tried.
        ASSERT_TRUE(wait.HasAgentControl());
        script.Arm();
        DWORD start = GetTickCount();
        EXPECT_EQ(1, wait.DoModal(c.mode)) << c.mode;
        EXPECT_LT(GetTickCount() - start, 8000u) << c.mode;
        EXPECT_TRUE(seen.shown) << c.mode;
        EXPECT_EQ(c.journal, agent.Journal()) << c.mode;
        EXPECT_NE(GetCurrentThreadId(), agent.LastThread()) << c.mode; // on the agent worker
    }
    EXPECT_EQ(L"", ReadRecord(record)); // the set-up program is not used
}

// The calls are the same as with a dialog, but they run on the calling thread, so the journal is
// complete when DoModal returns. The result is 0 although the switch was carried out, unlike the
// set-up program road, which returns 1 without a template.
TEST_F(AgentWaitDialog, WithoutTemplateTheSwitchRunsHereAndAnswersZero)
{
    CWaitDlg wait(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName(),
                  CSimFixture::BinFile(L"jovbmp.dll").c_str(), nullptr);
    EXPECT_EQ(0, wait.DoModal(CWaitDlg::ModeOn));
    const std::string driver(CAgentTestDriver::DriverName(),
                             CAgentTestDriver::DriverName() + wcslen(CAgentTestDriver::DriverName()));
    EXPECT_EQ("InstallSAgent|" + driver + "\nCheckSAgent|" + driver + "\nStartSAgent|" + driver + "|1\n",
              agent.Journal());
    EXPECT_EQ(GetCurrentThreadId(), agent.LastThread());
}

} // namespace
