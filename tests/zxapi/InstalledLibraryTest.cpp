// The binder finds the communication library of the simulated driver
// through the driver's set-up data and the install folder, by full path.
#include "BaseInfo.h"
#include "MonitorState.h"
#include "SimFixture.h"
#include "ZxApi.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

namespace {

// Each test puts its own printer name, driver name and model ID into the monitor state that
// GetMonitorState hands out, then checks which library path the binder resolves and which module
// it loads. SetUp notes the previous three values and TearDown writes them back, because that
// state outlives a single test.
class InstalledLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled())
            GTEST_SKIP() << "the simulated driver is not installed";
        // A path override would take the place of the lookup through the driver's set-up data,
        // which is what these tests exercise.
        CZxApiBase::SetLibraryPathOverride(nullptr);
        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        m_printer = info.GetPrinterName();
        m_driver = info.GetDriverName();
        m_model = info.GetModelID();
    }
    void TearDown() override
    {
        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        info.SetPrinterName(m_printer);
        info.SetDriverName(m_driver);
        info.SetModelID(m_model);
    }
    static void Use(const wchar_t* printer, const wchar_t* driver, const wchar_t* model)
    {
        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        info.SetPrinterName(printer);
        info.SetDriverName(driver);
        info.SetModelID(model);
    }

    CWideString m_printer, m_driver, m_model;
};

TEST_F(InstalledLibrary, LoadsTheDriversLibraryFromItsInstallFolder)
{
    Use(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId);
    std::wstring expected = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kZxApiDll;
    CWideString path = CZxApiBase::ResolveLibraryPath();
    // Windows paths ignore letter case, so the comparison does too.
    EXPECT_EQ(0, path.CompareIgnoreCase(expected.c_str())) << path.GetText();

    CZxApi api;
    ASSERT_EQ(1, api.IsEnable());
    wchar_t loaded[MAX_PATH] = {};
    // Asking Windows for the module's own path shows which file was really loaded; a DLL of the
    // same name from another folder would fail here.
    GetModuleFileNameW(CZxApiBase::Instance().GetModule(), loaded, MAX_PATH);
    EXPECT_EQ(0, lstrcmpiW(expected.c_str(), loaded)) << loaded;
    EXPECT_NE(-1, api.ZXGetDeviceID(1, JovSim::kPrinterName).FindText(L"MDL:JOVSIM100;"));
}

TEST_F(InstalledLibrary, NoDriverMeansNoLibrary)
{
    // With names that match no driver the path is empty, so the new object stays disabled and no
    // module is held.
    Use(L"No Such Printer", L"No Such Driver", L"NOMODEL");
    EXPECT_TRUE(CZxApiBase::ResolveLibraryPath().IsEmpty());
    CZxApi api;
    EXPECT_EQ(0, api.IsEnable());
    EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
}

} // namespace
