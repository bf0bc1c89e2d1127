// The check that ends the demo (jovdemo --check-printers): every printer
// that the simulated installation adds is asked for its status through its
// model's installed engine. With the demo's own printer description each
// one answers with a real status; a description that leaves a printer out
// makes the check name that printer and fail.
#include "MonitoringEnv.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace mon;

namespace {

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p; ++p) out += static_cast<char>(*p);
    return out;
}

// The check's line of a printer.
std::string PrinterLine(const std::string& output, const wchar_t* printer)
{
    std::istringstream lines(output);
    std::string line, tag = "printer \"" + Narrow(printer) + "\" ";
    while (std::getline(lines, line))
        if (line.compare(0, tag.size(), tag) == 0) return line;
    return std::string();
}

} // namespace

TEST(DemoPrinters, EveryInstalledPrinterAnswersWithTheDemosDescription)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    struct Case {
        const wchar_t* description; // in bin\printers
        bool otherAnswers;          // "JOV Sim Other" is described there
        DWORD exitCode;
    } cases[] = {
        {L"demo.txt", true, 0},
        {L"runout.txt", false, 7},
    };
    wchar_t saved[MAX_PATH] = L"";
    const bool hadFile = GetEnvironmentVariableW(JovSim::kPrinterFileEnv, saved, MAX_PATH) > 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.description));
        const std::wstring file = CSimFixture::BinFolder() + L"\\printers\\" + c.description;
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, file.c_str());
        std::string output;
        DWORD exitCode = 99;
        ASSERT_TRUE(RunProgram(L"\"" + CSimFixture::BinFile(L"jovdemo.exe") + L"\" --check-printers", output,
                               &exitCode))
            << output;
        EXPECT_EQ(c.exitCode, exitCode) << output;
        for (const JovSim::InstalledPrinter& printer : JovSim::kInstalledPrinters) {
            const std::string line = PrinterLine(output, printer.printer);
            SCOPED_TRACE(line);
            ASSERT_FALSE(line.empty()) << output;
            const bool answers = printer.printer != std::wstring(JovSim::kPrinterNameOther) || c.otherAnswers;
            if (answers) {
                // A real status: its numbers (not the 0 of a communication
                // error) and the message of the model's resource module.
                EXPECT_NE(std::string::npos, line.find("answers: status "));
                EXPECT_EQ(std::string::npos, line.find("status 0/"));
                EXPECT_NE(std::string::npos, line.find("\"Ready to print.\""));
            } else {
                EXPECT_NE(std::string::npos, line.find("does not answer"));
            }
        }
    }
    SetEnvironmentVariableW(JovSim::kPrinterFileEnv, hadFile ? saved : nullptr);
}
