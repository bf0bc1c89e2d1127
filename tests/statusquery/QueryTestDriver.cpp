/*
 * Installs a printer driver and printer once per process and lets each test rewrite what the
 * queried code reads: the set-up data file, the data file and the simulated printer's description.
 * Ensure has to succeed before the tests use the writers, because it performs the installation.
 * The driver object and the description object are function-local statics, so they are created at
 * first use and shared by all callers. Whatever was written last stays in force for later tests,
 * which is why fixtures rewrite it in their set-up. A global test environment removes the printer
 * at the end.
 */
#include "QueryTestDriver.h"

#include "SimFixture.h"
#include "SimPrinterFiles.h"
#include "TestFile.h"
#include "TestPrinterDriver.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace query {

const wchar_t kDriver[] = L"KAVRI JOV Status Query Test Driver";
const wchar_t kPrinter[] = L"JOV Status Query Printer";
const char kPrinterAnsi[] = "JOV Status Query Printer";

namespace {

const wchar_t kDataFile[] = L"jovquery.ini";
const wchar_t kDatFile[] = L"jovquery.dat";

CTestPrinterDriver& Driver()
{
    static CTestPrinterDriver driver(kDriver, kPrinter, kDataFile, kDatFile);
    return driver;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // the test texts are ASCII
}

// The second string of a pair is written as it stands, so text needs its own quotes and numbers
// have none: {L"ZXAPI_VERSION", L"3"} becomes REGENTER = DRV, "ZXAPI_VERSION", 3.
std::string DatText(const Values& values)
{
    std::wstring t = L"[Install]\n";
    t += L"REGPATH = DRV, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" + std::wstring(kDriver) + L"\"\n";
    for (const auto& v : values)
        t += L"REGENTER = DRV, \"" + v.first + L"\", " + v.second + L"\n";
    return Narrow(t);
}

std::string DataText(const std::wstring& mainLines, const std::wstring& driverLines)
{
    // SADatI links the data file to the set-up data file. The main lines must come before the next
    // section header, or they would belong to the driver's section.
    std::wstring t = L"[User Mode Printer Driver Information]\r\nSADatI=" + std::wstring(kDatFile) + L"\r\n";
    t += mainLines;
    t += L"\r\n[" + std::wstring(kDriver) + L"]\r\n" + driverLines;
    return Narrow(t);
}

// The simulated printer's description and journal.
CSimPrinterFiles& Sim()
{
    static CSimPrinterFiles files;
    return files;
}

bool Install()
{
    if (!Driver().Install(DataText(L"", L"")))
        return false;
    Sim();
    return WriteSetupData(DefaultSetupData()) && WriteDataFile(L"");
}

class CDriverEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        Driver().RemovePrinter();
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CDriverEnvironment);

} // namespace

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

std::wstring TempFolder() { return CTestFile::ProcessFolder(L"jov_statusquery"); }

bool Ensure()
{
    // A failure is remembered too, so later tests fail at once instead of repeating the
    // installation.
    static int state = 0; // 0 not tried, 1 installed, -1 failed
    if (state == 0)
        state = Install() ? 1 : -1;
    return state == 1;
}

const std::wstring& Error() { return Driver().Error(); }

const std::wstring& DriverFilesFolder() { return Driver().FilesFolder(); }

bool WriteSetupData(const Values& values)
{
    return Driver().WriteDatFile(DatText(values));
}

Values DefaultSetupData()
{
    std::wstring bin = CSimFixture::BinFolder();
    // Without this the path's last backslash would stand directly before the closing quote.
    if (!bin.empty() && bin.back() == L'\\')
        bin.pop_back();
    return {{L"InstallPath", L"\"" + bin + L"\""},
            {L"ZXAPI32", L"\"zxapi.dll\""},
            {L"ZXAPI_VERSION", L"3"},
            {L"ModelID", L"\"JOVSIM100\""}};
}

bool WriteDataFile(const std::wstring& mainLines, const std::wstring& driverSectionLines)
{
    return Driver().WriteDataFile(DataText(mainLines, driverSectionLines));
}

void UsePrinter(const std::string& deviceId, const std::string& channels, const std::string& states)
{
    // The pieces are joined without separators, so each channel line must bring its own newline,
    // and the channels must precede the [state] header that opens the states.
    Sim().Describe(std::string("[printer]\nname = ") + kPrinterAnsi + "\nport = FILE:\ndeviceid = " + deviceId +
                   "\n" + channels + states);
}

void UseReadyPrinter()
{
    UsePrinter("MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;",
               "channel = 0x10000005 0x0004\nchannel = 0x10010003 0x0003\n",
               "[state]\nreads = forever\nstatus = 4\nink = black 70\nink = cyan 25\n");
}

std::string ReadJournal() { return Sim().Journal(); }

void ClearJournal() { Sim().ClearJournal(); }

int CountLines(const std::string& journal, const std::string& start) { return CTestFile::CountLines(journal, start); }

} // namespace query
