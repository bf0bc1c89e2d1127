/*
 * Works out where the simulated installation lies from two starting points: the running program's
 * own path, and the spooler's record of the first driver's data file. The paths in the driver
 * folder are built on that record and come back empty when it is not found, while install folders
 * and profiles come from constants. Nothing is cached, so each call asks again.
 */
#include "SimFixture.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The data file of an installed driver, from the spooler.
std::wstring InstalledDataFile(const wchar_t* driverName)
{
    DWORD needed = 0, count = 0;
    // The first call just gets the size; zero bytes means that no driver is listed.
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    if (needed == 0) return std::wstring();
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) return std::wstring();
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        // The path lies in the local buffer, and the returned string takes a copy before the
        // buffer is freed.
        if (info[i].pName && lstrcmpiW(info[i].pName, driverName) == 0 && info[i].pDataFile) return info[i].pDataFile;
    }
    return std::wstring();
}

} // namespace

std::wstring CSimFixture::BinFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut off, so it is refused like a failure.
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return FolderOf(std::wstring(path, n));
}

std::wstring CSimFixture::BinFile(const wchar_t* name)
{
    return BinFolder() + L"\\" + name;
}

std::wstring CSimFixture::TestLibFile(const wchar_t* name)
{
    return FolderOf(BinFolder()) + L"\\testlib\\" + name;
}

std::wstring CSimFixture::DriverFilesFolder()
{
    return FolderOf(InstalledDataFile(JovSim::kDriverName));
}

std::wstring CSimFixture::DataFilePath(int driver)
{
    std::wstring folder = DriverFilesFolder();
    if (folder.empty()) return folder;
    // The number 2 selects the second driver; other numbers give the first. Both files are
    // expected in the first driver's folder.
    return folder + L"\\" + (driver == 2 ? JovSim::kDataFile2 : JovSim::kDataFile);
}

std::wstring CSimFixture::DatFilePath(int driver)
{
    std::wstring folder = DriverFilesFolder();
    if (folder.empty()) return folder;
    return folder + L"\\" + (driver == 2 ? JovSim::kDatFile2 : JovSim::kDatFile);
}

std::wstring CSimFixture::InstallFolder(int driver)
{
    return driver == 2 ? JovSim::kInstallFolder2 : JovSim::kInstallFolder;
}

std::wstring CSimFixture::ProfilePath(int driver)
{
    return InstallFolder(driver) + L"\\" + (driver == 2 ? JovSim::kProfileFile2 : JovSim::kProfileFile);
}

bool CSimFixture::IsInstalled()
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(JovSim::kPrinterName), &printer, &defaults)) return false;
    ClosePrinter(printer);
    return true;
}
