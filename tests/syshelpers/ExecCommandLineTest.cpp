#include "ProcessWatch.h"
#include "SysTestPaths.h"
#include "SystemHelpers.h"

#include <gtest/gtest.h>

namespace {

// A folder with the probe program at "<folder>\Jov Sub\probe.exe" and a
// decoy copy at the truncated path "<folder>\Jov.exe", where a start of the
// unquoted path would land first.
class ExecCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        m_folder = TempFolder() + L"\\jovtest exec " + std::to_wstring(GetCurrentProcessId()) + L"." +
                   std::to_wstring(++serial);
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\Jov Sub").c_str(), nullptr);
        m_program = m_folder + L"\\Jov Sub\\probe.exe";
        m_decoy = m_folder + L"\\Jov.exe";
        std::wstring probe = BinFolder() + L"\\jovexec_probe.exe";
        ASSERT_TRUE(CopyFileW(probe.c_str(), m_program.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(probe.c_str(), m_decoy.c_str(), FALSE));
    }

    void TearDown() override
    {
        DeleteFileW((m_program + L".ran").c_str());
        DeleteFileW((m_decoy + L".ran").c_str());
        DeleteFileW(m_program.c_str());
        DeleteFileW(m_decoy.c_str());
        RemoveDirectoryW((m_folder + L"\\Jov Sub").c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    // Waits for the program's marker; then the decoy would have run first.
    bool WaitForProgram()
    {
        // A program start under a loaded Wine may take several seconds.
        WaitUntil([&] { return FileExists(m_program + L".ran") || FileExists(m_decoy + L".ran"); }, 30000, 25);
        return FileExists(m_program + L".ran");
    }

    void ExpectOnlyProgramRan(const wchar_t* arguments)
    {
        ASSERT_TRUE(WaitForProgram()) << "the program did not start";
        Sleep(100);
        EXPECT_FALSE(FileExists(m_decoy + L".ran")) << "the decoy at the truncated path was started";
        std::wstring line;
        WaitUntil([&] { return !(line = ReadFileText(m_program + L".ran")).empty(); }, 10000, 25);
        EXPECT_NE(std::wstring::npos, line.find(arguments)) << "command line seen: " << std::string(line.begin(), line.end());
        DeleteFileW((m_program + L".ran").c_str());
    }

    std::wstring m_folder, m_program, m_decoy;
};

} // namespace

TEST_F(ExecCommandLineTest, PathWithBlanksNeverStartsTheDecoy)
{
    // The whole-line form, unquoted and quoted, and the program-and-arguments form.
    std::wstring unquoted = m_program + L" /FU \"x y.tmp\"";
    ASSERT_EQ(1, ExecCommandLine(&unquoted[0]));
    ExpectOnlyProgramRan(L" /FU \"x y.tmp\"");

    std::wstring quoted = L"\"" + m_program + L"\" /IS";
    ASSERT_EQ(1, ExecCommandLine(&quoted[0]));
    ExpectOnlyProgramRan(L" /IS");

    ASSERT_EQ(1, ExecCommandLine(m_program.c_str(), L"/R"));
    ExpectOnlyProgramRan(L" /R");

    std::wstring alone = m_program;
    ASSERT_EQ(1, ExecCommandLine(&alone[0]));
    ExpectOnlyProgramRan(L"probe.exe\"");
}

TEST_F(ExecCommandLineTest, MissingProgramFails)
{
    std::wstring line = m_folder + L"\\Jov Sub\\absent.exe /FU x";
    EXPECT_EQ(0, ExecCommandLine(&line[0]));
    EXPECT_EQ(0, ExecCommandLine((m_folder + L"\\absent.exe").c_str(), nullptr));
    EXPECT_EQ(0, ExecCommandLine(nullptr));
    wchar_t unclosed[] = L"\"C:\\no end";
    EXPECT_EQ(0, ExecCommandLine(unclosed));
    Sleep(50);
    EXPECT_FALSE(FileExists(m_decoy + L".ran"));
}

// A full path with blanks whose program is missing must fail, never start
// what lies at the path cut at its first blank (CreateProcessW adds ".exe").
TEST(ExecCommandLineMissing, NoProgramAtTheCutPath)
{
    std::wstring base = TempFolder() + L"\\jovcut" + std::to_wstring(GetCurrentProcessId());
    std::wstring folder = base + L" x";
    std::wstring decoy = base + L".exe";
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((BinFolder() + L"\\jovexec_probe.exe").c_str(), decoy.c_str(), FALSE));

    std::wstring line = folder + L"\\absent.exe /FU x";
    EXPECT_EQ(0, ExecCommandLine(&line[0]));
    std::wstring bare = folder + L"\\absent /FU x";
    EXPECT_EQ(0, ExecCommandLine(&bare[0]));
    Sleep(300);
    EXPECT_FALSE(FileExists(decoy + L".ran")) << "the program at the cut path was started";

    DeleteFileW((decoy + L".ran").c_str());
    DeleteFileW(decoy.c_str());
    RemoveDirectoryW(folder.c_str());
}

