// The registry-redirect library of the simulated drivers, found through the
// real spooler by printer name and by driver name, loaded from where each
// driver's data file names it, and used for a driver key.
#include "DriverRegistryKey.h"
#include "DrvRegDll.h"
#include "QDRGIORegistry.h"
#include "RegistryTestKey.h"
#include "SimFixture.h"

namespace {

// The casts in the test force GetProcAddress's untyped result into this signature, so it must
// match the library's export exactly.
typedef LONG (*GetCallCountFn)(int);

class InstalledRedirectTest : public RegistryTestBase {
protected:
    void SetUp() override
    {
        RegistryTestBase::SetUp();
        ASSERT_TRUE(CSimFixture::IsInstalled());
        m_driverFiles = CSimFixture::DriverFilesFolder();
        ASSERT_FALSE(m_driverFiles.empty());
    }

    void TearDown() override
    {
        // Also runs after an ASSERT has left the loop early, so a failed case does not leave its
        // library bound for the next test.
        QDRGIORegistry::Terminate();
        RegistryTestBase::TearDown();
    }

    std::wstring m_driverFiles;
};

} // namespace

TEST_F(InstalledRedirectTest, BindsTheLibraryTheDriverNames)
{
    struct Case {
        int kind;
        const wchar_t* name;
        const wchar_t* library; // below the driver files folder
    } cases[] = {
        {QDRGIORegistry::ByPrinter, JovSim::kPrinterName, JovSim::kDrvRegIoValue},
        {QDRGIORegistry::ByPrinter, JovSim::kPrinterNameOther, JovSim::kDrvRegIoValue2},
        {QDRGIORegistry::ByDriver, JovSim::kDriverName, JovSim::kDrvRegIoValue},
        {QDRGIORegistry::ByDriver, L"kavri jov sim DRIVER 2", JovSim::kDrvRegIoValue2}, // names ignore case
    };
    for (const Case& c : cases) {
        const std::wstring expected = m_driverFiles + L"\\" + c.library;
        SCOPED_TRACE(std::string(expected.begin(), expected.end()));
        ASSERT_EQ(1, QDRGIORegistry::Initialize(c.kind, c.name));
        ASSERT_TRUE(CDrvRegDll::Instance().IsLoaded());
        EXPECT_EQ(0, lstrcmpiW(expected.c_str(), CDrvRegDll::Instance().GetLibraryPath().c_str()));
        // Taken without a reference of its own, so it is valid only until Terminate below.
        HMODULE module = CDrvRegDll::Instance().GetModule();
        EXPECT_EQ(module, GetModuleHandleW(expected.c_str())) << "loaded from another place";

        auto count = reinterpret_cast<GetCallCountFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "DrvRegIoGetCallCount")));
        ASSERT_NE(nullptr, count);
        // The counters are not reset here, so their present values serve as the baseline and only
        // the differences are compared.
        const LONG creates = count(kCreate), queries = count(kQuery);
        {
            // The inner scope closes the key before Terminate, because an open routed key keeps
            // the library loaded and would fail the two checks after it.
            CDriverRegistryKey key(m_root, L"installed", 1);
            ASSERT_TRUE(key.IsOpen());
            EXPECT_TRUE(key.IsRouted());
            EXPECT_EQ(1, key.SetDword(L"n", 9));
            EXPECT_EQ(9u, key.GetDword(L"n", 0));
        }
        // The constructor accounts for the one create and GetDword for the one query. SetDword
        // adds neither.
        EXPECT_EQ(creates + 1, count(kCreate));
        EXPECT_EQ(queries + 1, count(kQuery));

        QDRGIORegistry::Terminate();
        EXPECT_FALSE(CDrvRegDll::Instance().IsLoaded());
        // The test holds no reference from LoadLibraryW, so a null handle shows that the binder
        // released the last one.
        EXPECT_EQ(nullptr, GetModuleHandleW(expected.c_str())) << "the library stayed loaded";
    }
}
