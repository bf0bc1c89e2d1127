// The installer's own failure path: run from a folder without the stand-in
// libraries it stops before changing anything and says why.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "SimFixture.h"
#include "ProcessWatch.h"

namespace {

// Starts the simulated installer as a child process and judges it from outside, by its exit code
// and by the text it prints. RunProgram starts the program and gathers both into a RunResult, and
// each test compares that with the failure it provoked. One test runs a lone copy from a temporary
// folder, the other runs the installer in its build folder with bad arguments. The first also
// needs the simulated installation to be present already, because it checks that the failed run
// left it in place.
struct RunResult {
    // Keeps this value when the pipe or the process cannot be made, so a run that never started
    // cannot match an expected exit code of 1 or 2.
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

// Runs a program with its output on a pipe; gives up after 30 seconds.
RunResult RunProgram(const std::wstring& program, const std::wstring& arguments = std::wstring())
{
    RunResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    // Both pipe ends were created inheritable; the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::wstring command = L"\"" + program + L"\" " + arguments;
    BOOL started = StartTestProcess(program.c_str(), &command[0], TRUE, CREATE_NO_WINDOW, &startup, &process);
    // The parent's copy must be closed before reading, or the pipe would never report its end and
    // the read loop would hang.
    CloseHandle(writeEnd);
    if (started) {
        // Output is drained before the wait, since a child facing a full pipe would block in its
        // write and never exit.
        char buffer[512];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read) result.output.append(buffer, read);
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return result;
}

TEST(SimInstaller, AloneInAFolderFailsWithAMessage)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"jovsim_install_alone_" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring copy = folder + L"\\jovsim_install.exe";
    ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(L"jovsim_install.exe").c_str(), copy.c_str(), FALSE));

    RunResult run = RunProgram(copy);
    // Cleaned up before the checks, file first, because RemoveDirectoryW removes only an empty
    // folder.
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("jovres.dll is missing beside the installer"), std::string::npos) << run.output;
    EXPECT_TRUE(CSimFixture::IsInstalled());
}

// Wrong arguments stop the installer before it changes anything.
TEST(SimInstaller, BadArgumentsFailWithAMessage)
{
    struct Case { const wchar_t* arguments; DWORD exitCode; const char* message; };
    // An unknown option ends with 2 and the usage text; a known option naming a folder that does
    // not exist ends with 1.
    for (const Case& c : {Case{L"--bogus", 2, "usage: jovsim_install"},
                          Case{L"--printers \"C:\\no such folder\"", 1, "C:\\no such folder does not exist"}}) {
        RunResult run = RunProgram(CSimFixture::BinFile(L"jovsim_install.exe"), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace
