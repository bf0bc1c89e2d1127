// The simulated drivers and printers as the spooler reports them.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "SimFixture.h"
#include "TestText.h"

namespace {

// Compares what the spooler, the driver data files and the registry say about the simulated
// installation with the constants in JovSim. The table of printers drives the spooler tests: each
// row is looked up through the spooler, and DriverInfo3 then leads from the printer to its
// driver's files. From the driver file's folder the tests build the full paths of the files that
// the data file names and check that they exist. The remaining tests read the data files, the
// machine key and the printers folder directly. All of them only read, so they can run in any
// order once the installation is in place.
struct PrinterCase {
    const wchar_t* printer;
    const wchar_t* driver;
    const wchar_t* dataFile;
    const wchar_t* datFile;
    const wchar_t* drvRegIo; // QDRGIO01, relative to the driver files folder
};

// The first two printers share one driver, so their rows differ only in the printer name; the
// third uses the second driver and its own files.
const PrinterCase kPrinters[] = {
    {JovSim::kPrinterName, JovSim::kDriverName, JovSim::kDataFile, JovSim::kDatFile, JovSim::kDrvRegIoValue},
    {JovSim::kPrinterNameTwo, JovSim::kDriverName, JovSim::kDataFile, JovSim::kDatFile, JovSim::kDrvRegIoValue},
    {JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kDataFile2, JovSim::kDatFile2, JovSim::kDrvRegIoValue2},
};

// Asks twice, first for the size and then for the data. The buffer holds a DRIVER_INFO_3W followed
// by the strings it points to, so the caller must keep the vector alive while using them. Empty
// when the printer cannot be opened or the query fails.
std::vector<BYTE> DriverInfo3(const wchar_t* printer)
{
    HANDLE handle = nullptr;
    // Use access is enough to query the driver, so the test needs no administrator rights over the
    // printer.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, &defaults)) return {};
    DWORD needed = 0;
    GetPrinterDriverW(handle, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetPrinterDriverW(handle, nullptr, 3, buffer.data(), needed, &needed)) buffer.clear();
    ClosePrinter(handle);
    return buffer;
}

// The part before the last backslash, without it: "C:\a\b.dll" gives "C:\a". A null path or one
// without a backslash gives an empty string, which the caller rejects.
std::wstring FolderOf(const wchar_t* path)
{
    std::wstring p = path ? path : L"";
    size_t slash = p.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

using TestText::IniValue;

TEST(SimSpooler, EveryPrinterIsListedOnceWithItsDriver)
{
    DWORD needed = 0, count = 0;
    // This call has no buffer and is expected to fail; only the size it reports matters.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (const PrinterCase& c : kPrinters) {
        int seen = 0;
        for (DWORD i = 0; i < count; ++i) {
            // The machine may have other local printers, which are passed over. The comparison
            // ignores case.
            if (lstrcmpiW(info[i].pPrinterName, c.printer) != 0) continue;
            ++seen;
            EXPECT_STREQ(info[i].pDriverName, c.driver) << c.printer;
            EXPECT_STREQ(info[i].pPortName, JovSim::kPortName) << c.printer;
            EXPECT_TRUE(info[i].pPrintProcessor && *info[i].pPrintProcessor) << c.printer;
        }
        // The count catches both a missing printer (0) and a duplicate (2).
        EXPECT_EQ(seen, 1) << c.printer;
    }
}

// The data file of each printer's driver is the INI of that driver, naming
// the set-up data file and the registry-redirect library, both found where
// the data file says (below the driver file's folder).
TEST(SimSpooler, DriverDataFileNamesTheSetUpDataBesideTheDriver)
{
    for (const PrinterCase& c : kPrinters) {
        SCOPED_TRACE(c.printer);
        std::vector<BYTE> buffer = DriverInfo3(c.printer);
        ASSERT_FALSE(buffer.empty());
        auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
        EXPECT_STREQ(info->pName, c.driver);
        const std::wstring driverDir = FolderOf(info->pDriverPath);
        ASSERT_FALSE(driverDir.empty());
        // The whole path is compared, so a data file of the right name in another folder fails.
        EXPECT_EQ(std::wstring(info->pDataFile), driverDir + L"\\" + c.dataFile);

        // The value is relative, so it is joined to driverDir before its existence is checked.
        const std::wstring dat = IniValue(info->pDataFile, JovSim::kDataFileSection, L"SADatI");
        EXPECT_EQ(dat, c.datFile);
        EXPECT_NE(GetFileAttributesW((driverDir + L"\\" + dat).c_str()), INVALID_FILE_ATTRIBUTES);
        const std::wstring redirect = IniValue(info->pDataFile, JovSim::kDataFileSection, L"QDRGIO01");
        EXPECT_EQ(redirect, c.drvRegIo);
        EXPECT_NE(GetFileAttributesW((driverDir + L"\\" + redirect).c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// Only the first driver names an LMW module and a help-file key; that module
// is in the first install folder.
TEST(SimSpooler, DataFilesTellTheDriversApart)
{
    const std::wstring first = CSimFixture::DataFilePath(1);
    const std::wstring second = CSimFixture::DataFilePath(2);
    EXPECT_EQ(IniValue(first, JovSim::kDataFileSection, L"LMWModuleI"), JovSim::kLmwModule);
    // An empty result here means that the second driver gives no value for this key.
    EXPECT_EQ(IniValue(second, JovSim::kDataFileSection, L"LMWModuleI"), L"");
    EXPECT_EQ(IniValue(first, JovSim::kDataFileSection, L"HelpFileI"), JovSim::kHelpFile);
    EXPECT_EQ(IniValue(first, JovSim::kDataFileSection, L"ModelNameI"), JovSim::kModelId);
    EXPECT_EQ(IniValue(second, JovSim::kDataFileSection, L"ModelNameI"), JovSim::kModelId2);
    // The progress agent's library: the second driver names it in its data
    // file, the first in its set-up data.
    EXPECT_EQ(IniValue(first, JovSim::kDataFileSection, L"ProgressMeterI"), L"");
    EXPECT_EQ(IniValue(second, JovSim::kDataFileSection, L"ProgressMeterI"), JovSim::kProgressDll);
}

TEST(SimSpooler, SimulatedPrinterSettingsAreInTheMachineKey)
{
    wchar_t value[MAX_PATH] = {};
    // In bytes, not characters. RegGetValueW overwrites it with the size of the data, so it is set
    // again before each call; otherwise a longer value after a short one would fail with
    // ERROR_MORE_DATA.
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, JovSim::kSimRegKey, JovSim::kPrinterFileValue, RRF_RT_REG_SZ, nullptr,
                           value, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), std::wstring(JovSim::kPrintersFolder) + L"\\" + JovSim::kPrinterFileName);
    size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, JovSim::kSimRegKey, JovSim::kJobsFileValue, RRF_RT_REG_SZ, nullptr,
                           value, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kJobsFileName);
    EXPECT_NE(GetFileAttributesW(value), INVALID_FILE_ATTRIBUTES);

    for (const wchar_t* driver : {JovSim::kDriverName, JovSim::kDriverName2}) {
        std::wstring key = std::wstring(L"Software\\KAVRI\\JOV3\\Driver\\") + driver;
        size = sizeof value;
        EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ZXAPI32", RRF_RT_REG_SZ, nullptr, value, &size),
                  ERROR_SUCCESS) << driver;
        // Starts at a value other than the expected 0, so a failed read cannot pass the check
        // below.
        DWORD agent = 99;
        size = sizeof agent;
        EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"SAgentType", RRF_RT_REG_DWORD, nullptr, &agent, &size),
                  ERROR_SUCCESS) << driver;
        EXPECT_EQ(agent, 0u);
    }
}

// Every sample printer description beside the installer was copied.
TEST(SimSpooler, PrinterDescriptionsAreCopied)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(CSimFixture::BinFile(L"printers\\*.txt").c_str(), &found);
    // Without samples there is nothing to compare, so the test reports a skip instead of a pass.
    if (find == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no sample printer descriptions in this build";
    do {
        std::wstring target = std::wstring(JovSim::kPrintersFolder) + L"\\" + found.cFileName;
        EXPECT_NE(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << found.cFileName;
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

} // namespace
