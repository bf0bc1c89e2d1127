#include "QueryTestDriver.h"

#include "SimFixture.h"
#include "SimPrinterFiles.h"
#include "TestFile.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>


namespace query {

const wchar_t kDriver[] = L"KAVRI JOV Status Query Test Driver";
const wchar_t kPrinter[] = L"JOV Status Query Printer";
const char kPrinterAnsi[] = "JOV Status Query Printer";

namespace {

const wchar_t kDataFile[] = L"jovquery.ini";
const wchar_t kDatFile[] = L"jovquery.dat";

std::wstring g_error;
std::wstring g_versionDir;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteAscii(const std::wstring& path, const std::wstring& text)
{
    std::string bytes(text.begin(), text.end());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool Fail(const std::wstring& what)
{
    g_error = what + L" (error " + std::to_wstring(GetLastError()) + L")";
    return false;
}

std::wstring InstalledDataFile()
{
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    if (needed == 0)
        return L"";
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count))
        return L"";
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pName && lstrcmpiW(info[i].pName, kDriver) == 0 && info[i].pDataFile)
            return info[i].pDataFile;
    return L"";
}

bool PrinterExists()
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(kPrinter), &handle, &defaults))
        return false;
    ClosePrinter(handle);
    return true;
}

std::wstring DatText(const Values& values)
{
    std::wstring t = L"[Install]\n";
    t += L"REGPATH = DRV, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" + std::wstring(kDriver) + L"\"\n";
    for (const auto& v : values)
        t += L"REGENTER = DRV, \"" + v.first + L"\", " + v.second + L"\n";
    return t;
}

std::wstring DataText(const std::wstring& mainLines, const std::wstring& driverLines)
{
    std::wstring t = L"[User Mode Printer Driver Information]\r\nSADatI=" + std::wstring(kDatFile) + L"\r\n";
    t += mainLines;
    t += L"\r\n[" + std::wstring(kDriver) + L"]\r\n" + driverLines;
    return t;
}

// The simulated printer's description and journal.
CSimPrinterFiles& Sim()
{
    static CSimPrinterFiles files;
    return files;
}

bool Install()
{
    wchar_t driverDir[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driverDir), sizeof driverDir,
                                    &needed))
        return Fail(L"no driver directory");
    const std::wstring staging = Join(TempFolder(), L"driver");
    CreateDirectoryW(staging.c_str(), nullptr);
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring source;
    for (const std::wstring& p : {Join(Join(driverDir, L"3"), L"wineps.drv"), Join(system, L"wineps.drv")}) {
        if (Exists(p)) {
            source = p;
            break;
        }
    }
    if (source.empty())
        return Fail(L"no built-in printer driver");
    const std::wstring driverFile = Join(staging, L"wineps.drv");
    const std::wstring dataFile = Join(staging, kDataFile);
    const std::wstring datFile = Join(staging, kDatFile);
    if (!CopyFileW(source.c_str(), driverFile.c_str(), FALSE))
        return Fail(L"cannot copy the driver file");
    if (!WriteAscii(dataFile, DataText(L"", L"")) || !WriteAscii(datFile, DatText({})))
        return Fail(L"cannot write the driver's files");
    if (InstalledDataFile().empty()) {
        std::wstring dependents = datFile;
        dependents.push_back(L'\0');
        dependents.push_back(L'\0');
        DRIVER_INFO_3W info = {};
        info.cVersion = 3;
        info.pName = const_cast<wchar_t*>(kDriver);
        info.pDriverPath = const_cast<wchar_t*>(driverFile.c_str());
        info.pDataFile = const_cast<wchar_t*>(dataFile.c_str());
        info.pConfigFile = const_cast<wchar_t*>(driverFile.c_str());
        info.pDependentFiles = &dependents[0];
        info.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
        if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES) &&
            InstalledDataFile().empty())
            return Fail(L"cannot add the test driver");
    }
    const std::wstring installed = InstalledDataFile();
    if (installed.empty())
        return Fail(L"the test driver has no data file");
    g_versionDir = installed.substr(0, installed.rfind(L'\\'));
    if (!PrinterExists()) {
        PRINTER_INFO_2W info = {};
        info.pPrinterName = const_cast<wchar_t*>(kPrinter);
        info.pPortName = const_cast<wchar_t*>(L"FILE:");
        info.pDriverName = const_cast<wchar_t*>(kDriver);
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (!added)
            return Fail(L"cannot add the test printer");
        ClosePrinter(added);
    }
    Sim();
    return WriteSetupData(DefaultSetupData()) && WriteDataFile(L"") ? true : Fail(L"cannot write the set-up data");
}

class CDriverEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        HANDLE handle = nullptr;
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterW(const_cast<wchar_t*>(kPrinter), &handle, &defaults)) {
            DeletePrinter(handle);
            ClosePrinter(handle);
        }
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
    static int state = 0; // 0 not tried, 1 installed, -1 failed
    if (state == 0)
        state = Install() ? 1 : -1;
    return state == 1;
}

const std::wstring& Error() { return g_error; }

const std::wstring& DriverFilesFolder() { return g_versionDir; }

bool WriteSetupData(const Values& values)
{
    return !g_versionDir.empty() && WriteAscii(Join(g_versionDir, kDatFile), DatText(values));
}

Values DefaultSetupData()
{
    std::wstring bin = CSimFixture::BinFolder();
    if (!bin.empty() && bin.back() == L'\\')
        bin.pop_back();
    return {{L"InstallPath", L"\"" + bin + L"\""},
            {L"ZXAPI32", L"\"zxapi.dll\""},
            {L"ZXAPI_VERSION", L"3"},
            {L"ModelID", L"\"JOVSIM100\""}};
}

bool WriteDataFile(const std::wstring& mainLines, const std::wstring& driverSectionLines)
{
    return !g_versionDir.empty() &&
           WriteAscii(Join(g_versionDir, kDataFile), DataText(mainLines, driverSectionLines));
}

void UsePrinter(const std::string& deviceId, const std::string& channels, const std::string& states)
{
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
