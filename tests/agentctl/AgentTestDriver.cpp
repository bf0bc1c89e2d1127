#include "AgentTestDriver.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

namespace {

const wchar_t kDriver[] = L"KAVRI JOV AgentCtl Test Driver";
const wchar_t kPrinter[] = L"JOV AgentCtl Test Printer";
const wchar_t kDataFile[] = L"jovagentctl.ini";
const wchar_t kDatFile[] = L"jovagentctl.dat";

std::wstring g_error;
std::wstring g_versionDir; // where the spooler keeps the driver's files

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteAscii(const std::wstring& path, const std::wstring& text)
{
    std::string bytes(text.begin(), text.end());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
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
    if (needed == 0) return L"";
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) return L"";
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (info[i].pName && lstrcmpiW(info[i].pName, kDriver) == 0 && info[i].pDataFile) return info[i].pDataFile;
    }
    return L"";
}

bool PrinterExists()
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(kPrinter), &handle, &defaults)) return false;
    ClosePrinter(handle);
    return true;
}

std::wstring DatText(const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    std::wstring t = L"[Install]\n";
    t += L"REGPATH = DRV, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" + std::wstring(kDriver) + L"\"\n";
    for (const auto& v : values) t += L"REGENTER = DRV, \"" + v.first + L"\", " + v.second + L"\n";
    return t;
}

bool Install()
{
    wchar_t driverDir[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driverDir), sizeof driverDir, &needed))
        return Fail(L"no driver directory");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring staging = Join(temp, L"jov_agentctl_driver");
    CreateDirectoryW(staging.c_str(), nullptr);

    // The system's own driver stands in for driver and configuration file.
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring source;
    for (const std::wstring& p : {Join(Join(driverDir, L"3"), L"wineps.drv"), Join(system, L"wineps.drv")}) {
        if (Exists(p)) {
            source = p;
            break;
        }
    }
    if (source.empty()) return Fail(L"no built-in printer driver");
    const std::wstring driverFile = Join(staging, L"wineps.drv");
    const std::wstring dataFile = Join(staging, kDataFile);
    const std::wstring datFile = Join(staging, kDatFile);
    if (!CopyFileW(source.c_str(), driverFile.c_str(), FALSE)) return Fail(L"cannot copy the driver file");
    if (!WriteAscii(dataFile, L"[User Mode Printer Driver Information]\r\nSADatI=" + std::wstring(kDatFile) + L"\r\n"))
        return Fail(L"cannot write the data file");
    if (!WriteAscii(datFile, DatText({}))) return Fail(L"cannot write the set-up data file");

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
    if (installed.empty()) return Fail(L"the test driver has no data file");
    g_versionDir = installed.substr(0, installed.rfind(L'\\'));
    if (!CopyFileW(dataFile.c_str(), installed.c_str(), FALSE)) return Fail(L"cannot renew the data file");

    if (!PrinterExists()) {
        PRINTER_INFO_2W info = {};
        info.pPrinterName = const_cast<wchar_t*>(kPrinter);
        info.pPortName = const_cast<wchar_t*>(L"FILE:");
        info.pDriverName = const_cast<wchar_t*>(kDriver);
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (!added) return Fail(L"cannot add the test printer");
        ClosePrinter(added);
    }
    return true;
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
    return kDriver;
}

const wchar_t* CAgentTestDriver::PrinterName()
{
    return kPrinter;
}

bool CAgentTestDriver::Ensure()
{
    static int state = 0; // 0 not tried, 1 installed, -1 failed
    if (state == 0) state = Install() ? 1 : -1;
    return state == 1;
}

const std::wstring& CAgentTestDriver::Error()
{
    return g_error;
}

bool CAgentTestDriver::WriteSetupData(const std::vector<std::pair<std::wstring, std::wstring>>& values)
{
    if (!Ensure()) return false;
    return WriteAscii(Join(g_versionDir, kDatFile), DatText(values));
}

void CAgentTestDriver::Remove()
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<wchar_t*>(kPrinter), &handle, &defaults)) {
        DeletePrinter(handle);
        ClosePrinter(handle);
    }
}
