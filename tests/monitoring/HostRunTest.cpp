// The demo's host program run against a short scripted printer: its lines
// carry the poll's numbers, the message text of the model's resource module
// and the ink levels.
#include "MonitoringEnv.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace mon;

namespace {

// The tag ends in a colon, so poll 1 does not match the line of poll 10. An empty string means
// that no line has the tag, which the test uses to show that there was no fourth poll.
std::string PollLine(const std::string& output, int poll)
{
    std::istringstream lines(output);
    std::string line, tag = " poll " + std::to_string(poll) + ":";
    while (std::getline(lines, line))
        if (line.find(tag) != std::string::npos)
            return line;
    return std::string();
}

TEST(HostRun, PrintsOneLinePerPollWithNumbersTextsAndInks)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    AddTestPrinters();
    // The polls go through the states in order, and the last one holds for all further reads. The
    // second state names no ink, yet its poll is expected to show C:25%, the level set by the
    // first.
    UsePrinterStates("[state]\nstatus = 4\nink = black 70\nink = cyan 25\nink = magenta 60\nink = yellow 80\n"
                     "[state]\nstatus = 3\n"
                     "[state]\nreads = forever\nstatus = 0\nerror = 0x05\nink = cyan 0\n");
    std::wstring command = L"\"" + CSimFixture::BinFile(L"jovhost.exe") + L"\" --printer \"" + kPrinter +
                           L"\" --polls 3 --period 1";
    std::string output;
    // Preset to a code other than the expected 0, so a code that was never filled in cannot pass.
    DWORD exitCode = 99;
    ASSERT_TRUE(RunProgram(command, output, &exitCode)) << output;
    EXPECT_EQ(0u, exitCode) << output;

    EXPECT_NE(std::string::npos, output.find("channel: open 0x10000005")) << output;
    EXPECT_NE(std::string::npos, output.find("model check: 1")) << output;
    EXPECT_NE(std::string::npos, output.find("period: 1 s (engine: 5, local)")) << output;

    struct Expected {
        int poll;
        const char* numbers;
        const char* message;
        const char* ink;
    } expected[] = {
        {1, "status 1/1 printing 1", "\"Ready to print.\"", "ink K:70% C:25% M:60% Y:80%"},
        {2, "status 11/999 printing 2", "\"Printing.\"", "C:25%"},
        {3, "status 2/10 printing 1", "\"An ink cartridge is empty.\"", "C:0%"},
    };
    for (const Expected& e : expected) {
        std::string line = PollLine(output, e.poll);
        SCOPED_TRACE(line);
        EXPECT_NE(std::string::npos, line.find("result 1 " + std::string(e.numbers)));
        EXPECT_NE(std::string::npos, line.find(e.message));
        EXPECT_NE(std::string::npos, line.find(e.ink));
    }
    EXPECT_TRUE(PollLine(output, 4).empty());
    EXPECT_NE(std::string::npos, output.find("end: 0")) << output;
}

TEST(HostRun, RefusesAPrinterThatIsNotInstalled)
{
    std::wstring command =
        L"\"" + CSimFixture::BinFile(L"jovhost.exe") + L"\" --printer \"No Such Printer Here\" --polls 1";
    std::string output;
    DWORD exitCode = 0;
    // RunProgram succeeds here because the program started and ended; the refusal itself shows
    // only in exit code 3 and the text.
    ASSERT_TRUE(RunProgram(command, output, &exitCode));
    EXPECT_EQ(3u, exitCode);
    EXPECT_NE(std::string::npos, output.find("is not installed")) << output;
}

} // namespace
