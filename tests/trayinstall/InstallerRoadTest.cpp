// The installer road (tray-program registration of every printer of a
// driver) run by the driver's own ordering program: a probe copied to where
// the second driver's DepExe points calls it, and the real jovtray.exe of
// that driver comes up for each registered printer.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <memory>
#include <string>
#include <vector>

#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "TrayRegistration.h"

using namespace RegTest;

namespace {

const wchar_t kPrinterOther[] = L"JOV Reg Test Other"; // second driver

class InstallerRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddTestPrinter(kPrinterOther, JovSim::kDriverName2); }
    static void TearDownTestSuite()
    {
        DeleteTestPrinter(kPrinterOther);
        ClearEntries();
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        ClearEntries();
        m_probe = std::wstring(JovSim::kInstallFolder2) + L"\\JOVORDER2.EXE";
        m_installed.reset(new CFileAside(m_probe));
        ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(L"test_trayreg_probe.exe").c_str(), m_probe.c_str(), FALSE));
        // The driver's ordering key, which the installer road waits for
        // (the installation makes it; one made here goes at the end).
        HKEY key = nullptr;
        DWORD disposition = 0;
        const std::wstring orderKey = std::wstring(L"Software\\KAVRI\\") + JovSim::kDriverName2 + L" IO_URL";
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, orderKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
        RegCloseKey(key);
        if (disposition == REG_CREATED_NEW_KEY) m_orderKey = orderKey;
    }
    void TearDown() override
    {
        // Every printer of the driver may have been registered (other test
        // programs leave theirs in the spooler): each registered one got a
        // tray program, which is closed once it is up, and its value and
        // command file go.
        for (const std::wstring& p : PrintersOfTheDriver()) {
            if (!GetRunValue(p.c_str())) continue;
            WaitForTrayWindow(p.c_str(), JovSim::kMapFileName2, 10000);
            CloseTray(p.c_str(), JovSim::kMapFileName2);
            DeleteAutostart(p.c_str());
        }
        m_installed.reset(); // the probe goes, the installed program comes back
        if (!m_orderKey.empty()) RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_orderKey.c_str());
    }
    static std::vector<std::wstring> PrintersOfTheDriver()
    {
        std::vector<std::wstring> names;
        DWORD needed = 0, count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed ? needed : 1);
        if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return names;
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (info[i].pDriverName && lstrcmpiW(info[i].pDriverName, JovSim::kDriverName2) == 0)
                names.push_back(info[i].pPrinterName);
        return names;
    }
    DWORD Install(const std::wstring& printer, const std::wstring& driver, const std::wstring& model)
    {
        return RunAndWait(m_probe, L"icon \"" + printer + L"\" \"" + driver + L"\" \"" + model + L"\"", 30000);
    }
    std::wstring m_probe;
    std::unique_ptr<CFileAside> m_installed;
    std::wstring m_orderKey;
};

TEST_F(InstallerRoad, EveryPrinterOfTheDriverGetsEntryAutostartValueAndTrayProgram)
{
    // Any other program is not the driver's: nothing is registered.
    EXPECT_EQ(1, StartCallingIcon(L"", JovSim::kDriverName2, L""));
    EXPECT_FALSE(GetRunValue(kPrinterOther));
    EXPECT_TRUE(EntryOf(kPrinterOther).empty());

    // The first driver's printer keeps the autostart value it may have got
    // from the simulated installation.
    std::wstring otherDriversValue;
    const bool otherDriversRegistered = GetRunValue(JovSim::kPrinterName, &otherDriversValue);
    ASSERT_EQ(11u, Install(L"", JovSim::kDriverName2, L""));
    for (const wchar_t* printer : {kPrinterOther, JovSim::kPrinterNameOther}) {
        SCOPED_TRACE(printer);
        const std::wstring entry = EntryOf(printer);
        ASSERT_FALSE(entry.empty());
        EXPECT_EQ(1u, EntryDword(entry, L"TrayIconEnable"));
        std::wstring value;
        ASSERT_TRUE(GetRunValue(printer, &value));
        EXPECT_EQ(0u, value.find(L"\"" + std::wstring(JovSim::kInstallFolder2) + L"\\" + JovSim::kTrayExe2 + L"\" /FU \""));
        EXPECT_NE(std::wstring::npos, CTestFile::ReadUtf16(CommandFileOf(value)).find(L"/M \"JOVSIM200\"")) << value;
        EXPECT_NE(nullptr, WaitForTrayWindow(printer, JovSim::kMapFileName2));
    }
    std::wstring value;
    EXPECT_EQ(otherDriversRegistered, GetRunValue(JovSim::kPrinterName, &value)) << "a printer of another driver";
    EXPECT_EQ(otherDriversValue, value);
    EXPECT_TRUE(EntryOf(JovSim::kPrinterName).empty());
}

TEST_F(InstallerRoad, ANamedPrinterIsTheOnlyOneRegistered)
{
    struct Case {
        const wchar_t* printer;
        const wchar_t* model;
        bool other;     // kPrinterOther registered
        bool simOther;  // JovSim::kPrinterNameOther registered
    } cases[] = {
        {L"JOV Reg Test Other ,USB001", JovSim::kModelId2, true, false},
        {L"JOV Reg No Such Printer", L"", false, false},
        {JovSim::kPrinterName, L"", false, false}, // a printer of the other driver
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        ASSERT_EQ(11u, Install(c.printer, JovSim::kDriverName2, c.model));
        EXPECT_EQ(c.other, GetRunValue(kPrinterOther));
        EXPECT_EQ(c.simOther, GetRunValue(JovSim::kPrinterNameOther));
        EXPECT_EQ(c.other, !EntryOf(kPrinterOther).empty());
        TearDown();
        SetUp();
    }
    EXPECT_EQ(10u, Install(L"", L"No Such Driver", L"")) << "no model ID";
}

} // namespace
