/*
 * Registers a test driver and its printer with the local spooler and rewrites the driver's files
 * in place. Install asks InstalledDataFile whether the driver is known, stages and adds it if not,
 * then writes the data file and adds the printer. WriteDataFile asks the spooler for the path on
 * each call, while WriteDatFile relies on the folder that Install stored.
 */
#include "TestPrinterDriver.h"

#include "TestFile.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace {

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Tries to open the printer with plain use access, which needs no administrator rights. A failure
// of whatever kind counts as "not there"; Install copes with that by accepting an "already exists"
// error when it adds the printer.
bool PrinterExists(const wchar_t* name)
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &handle, &defaults))
        return false;
    ClosePrinter(handle);
    return true;
}

} // namespace

CTestPrinterDriver::CTestPrinterDriver(const wchar_t* driver, const wchar_t* printer, const wchar_t* dataFile,
                                       const wchar_t* datFile)
    : m_driver(driver), m_printer(printer), m_dataFile(dataFile), m_datFile(datFile)
{
}

bool CTestPrinterDriver::Fail(const wchar_t* what)
{
    // The number is whatever GetLastError holds at this point, so a call placed between the
    // failure and Fail can replace the real reason.
    m_error = std::wstring(what) + L" (error " + std::to_wstring(GetLastError()) + L")";
    return false;
}

std::wstring CTestPrinterDriver::InstalledDataFile() const
{
    DWORD needed = 0, count = 0;
    // The first call passes no buffer and just reports the bytes needed; 0 leaves nothing to
    // search.
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    if (needed == 0)
        return std::wstring();
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count))
        return std::wstring();
    // The strings lie in the same buffer as the structures, so pDataFile dies with it; the return
    // below copies the text into a wstring first.
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    // Names are compared without regard to case. A driver entry without a data file is passed
    // over, so Install treats such a driver as missing.
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pName && lstrcmpiW(info[i].pName, m_driver.c_str()) == 0 && info[i].pDataFile)
            return info[i].pDataFile;
    return std::wstring();
}

bool CTestPrinterDriver::Install(const std::string& dataText)
{
    if (InstalledDataFile().empty()) {
        wchar_t driverDir[MAX_PATH];
        DWORD needed = 0;
        // The size is wanted in bytes, not characters: MAX_PATH is 260, so sizeof gives 520.
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driverDir), sizeof driverDir,
                                        &needed))
            return Fail(L"no driver directory");
        // The system's own driver stands in for driver and configuration file.
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring source;
        // The first path that exists wins, so the spooler's own copies come before the one in the
        // system folder.
        for (const std::wstring& p : {std::wstring(driverDir) + L"\\3\\wineps.drv", std::wstring(driverDir) + L"\\wineps.drv",
                                      std::wstring(system) + L"\\wineps.drv"}) {
            if (Exists(p)) {
                source = p;
                break;
            }
        }
        if (source.empty())
            return Fail(L"no built-in printer driver");
        const std::wstring staging = CTestFile::ProcessFolder(L"jovtest_driver");
        const std::wstring driverFile = staging + L"\\wineps.drv";
        const std::wstring dataFile = staging + L"\\" + m_dataFile;
        const std::wstring datFile = staging + L"\\" + m_datFile;
        if (!CopyFileW(source.c_str(), driverFile.c_str(), FALSE))
            return Fail(L"cannot copy the driver file");
        if (!CTestFile::Write(dataFile, dataText) || !CTestFile::Write(datFile, "[Install]\r\n"))
            return Fail(L"cannot write the driver's files");
        // The dependent files are a list of names in which each ends with a NUL and one more NUL
        // closes the list. Hence two are appended for a single name.
        std::wstring dependents = datFile;
        dependents.push_back(L'\0');
        dependents.push_back(L'\0');
        DRIVER_INFO_3W info = {};
        info.cVersion = 3;
        info.pName = const_cast<wchar_t*>(m_driver.c_str());
        info.pDriverPath = const_cast<wchar_t*>(driverFile.c_str());
        info.pDataFile = const_cast<wchar_t*>(dataFile.c_str());
        info.pConfigFile = const_cast<wchar_t*>(driverFile.c_str());
        info.pDependentFiles = &dependents[0];
        info.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
        // A failed call is tolerated if the spooler lists the driver by now, as when another
        // process added it in the meantime.
        if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES) &&
            InstalledDataFile().empty())
            return Fail(L"cannot add the test driver");
    }
    // Asked again because the spooler keeps its files in a folder of its own, not in the staging
    // folder.
    const std::wstring installed = InstalledDataFile();
    if (installed.empty())
        return Fail(L"the test driver has no data file");
    m_filesFolder = installed.substr(0, installed.rfind(L'\\'));
    // The spooler does not always copy the data file: it goes where the
    // driver information says it is.
    if (!WriteDataFile(dataText))
        return Fail(L"cannot write the installed data file");

    // Looked up by name alone: a printer that is already there keeps the port and driver it has.
    if (!PrinterExists(m_printer.c_str())) {
        PRINTER_INFO_2W info = {};
        info.pPrinterName = const_cast<wchar_t*>(m_printer.c_str());
        info.pPortName = const_cast<wchar_t*>(L"FILE:");
        info.pDriverName = const_cast<wchar_t*>(m_driver.c_str());
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        // Another process may add the printer after the check above. That counts as success but
        // gives no handle, hence the test before ClosePrinter.
        if (!added && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
            return Fail(L"cannot add the test printer");
        if (added)
            ClosePrinter(added);
    }
    return true;
}

bool CTestPrinterDriver::WriteDataFile(const std::string& text) const
{
    const std::wstring installed = InstalledDataFile();
    return !installed.empty() && CTestFile::Write(installed, text);
}

bool CTestPrinterDriver::WriteDatFile(const std::string& text) const
{
    // m_filesFolder is empty until Install has found the data file, so a call before that returns
    // false.
    return !m_filesFolder.empty() && CTestFile::Write(m_filesFolder + L"\\" + m_datFile, text);
}

void CTestPrinterDriver::RemovePrinter() const
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    // A printer that cannot be opened is passed over silently, so removing a missing one is
    // harmless. Deleting does not release the handle, which still has to be closed.
    if (OpenPrinterW(const_cast<wchar_t*>(m_printer.c_str()), &handle, &defaults)) {
        DeletePrinter(handle);
        ClosePrinter(handle);
    }
}
