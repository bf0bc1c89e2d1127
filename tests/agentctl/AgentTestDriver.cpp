/*
 * Keeps one test driver for the whole program and rewrites its set-up data file on request. The
 * static methods all work on the object inside Driver(). Ensure installs it at most once, and
 * WriteSetupData calls Ensure before it replaces the file. A global test environment removes the
 * printer after the last test.
 */
#include "AgentTestDriver.h"

#include "TestPrinterDriver.h"

#include <gtest/gtest.h>

namespace {

const wchar_t kDataFile[] = L"jovagentctl.ini";
const wchar_t kDatFile[] = L"jovagentctl.dat";

CTestPrinterDriver& Driver()
{
    static CTestPrinterDriver driver(L"KAVRI JOV AgentCtl Test Driver", L"JOV AgentCtl Test Printer", kDataFile,
                                     kDatFile);
    return driver;
}

std::string DatText(const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    std::wstring t = L"[Install]\n";
    t += L"REGPATH = DRV, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" + std::wstring(Driver().DriverName()) +
         L"\"\n";
    // The field text goes in as given, so a string must bring its own quotes: ZXAPI_VERSION with 4
    // becomes REGENTER = DRV, "ZXAPI_VERSION", 4.
    for (const auto& v : values) t += L"REGENTER = DRV, \"" + v.first + L"\", " + v.second + L"\n";
    return std::string(t.begin(), t.end()); // the test texts are ASCII
}

bool Install()
{
    const std::wstring data = L"[User Mode Printer Driver Information]\r\nSADatI=" + std::wstring(kDatFile) + L"\r\n";
    return Driver().Install(std::string(data.begin(), data.end())) && Driver().WriteDatFile(DatText({}));
}

// Removes the printer when the program ends.
class CDriverEnvironment : public ::testing::Environment {
public:
    void TearDown() override { CAgentTestDriver::Remove(); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CDriverEnvironment);

} // namespace

const wchar_t* CAgentTestDriver::DriverName()
{
    return Driver().DriverName();
}

const wchar_t* CAgentTestDriver::PrinterName()
{
    return Driver().PrinterName();
}

bool CAgentTestDriver::Ensure()
{
    static int state = 0; // 0 not tried, 1 installed, -1 failed
    // A failure is remembered too, so later tests fail at once instead of repeating the
    // installation.
    if (state == 0) state = Install() ? 1 : -1;
    return state == 1;
}

const std::wstring& CAgentTestDriver::Error()
{
    return Driver().Error();
}

bool CAgentTestDriver::WriteSetupData(const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    if (!Ensure()) return false;
    return Driver().WriteDatFile(DatText(values));
}

void CAgentTestDriver::Remove()
{
    Driver().RemovePrinter();
}
