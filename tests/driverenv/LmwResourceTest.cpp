// The resource-module lookup of the simulated driver: the driver's LMW
// module answers first; when it is not ready (its start fails, it answers
// nothing, or there is no printer to find it by) the profile's ResDll in the
// install folder is used, and the module is never left loaded.
#include <gtest/gtest.h>

#include "DriverEnvironment.h"
#include "SimFixture.h"
#include "TestText.h"

#include <string>

namespace {

typedef LONG (*LmwCallCountFn)(int);
typedef int (*LmwLastInitFn)(int*, int*, wchar_t*, int, wchar_t*, int);
enum { kInit, kUninit, kPath, kInfo, kOpenHandles };

const std::wstring kLmwPath = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kLmwModule;
const std::wstring kFromLmw = std::wstring(JovSim::kInstallFolder) + L"\\ui\\" + JovSim::kResDll;
const std::wstring kFromProfile = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kResDll;

class LmwResource : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSimFixture::IsInstalled()); }
    void TearDown() override
    {
        SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, nullptr);
        SetEnvironmentVariableW(JovSim::kLmwPathResultEnv, nullptr);
    }

    static std::wstring ResPath(const wchar_t* printer)
    {
        wchar_t out[MAX_PATH] = L"unset";
        if (GetResPath(out, MAX_PATH, JovSim::kDriverName, JovSim::kModelId, printer) != 1)
            return L"(failed)";
        return out;
    }
};

using TestText::Narrow;

} // namespace

TEST_F(LmwResource, FailedStartUnloadsTheModuleAndUsesTheProfile)
{
    ASSERT_EQ(nullptr, GetModuleHandleW(kLmwPath.c_str()));
    SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, L"0");
    EXPECT_EQ(Narrow(kFromProfile), Narrow(ResPath(JovSim::kPrinterName)));
    EXPECT_EQ(nullptr, GetModuleHandleW(kLmwPath.c_str())) << "the LMW module stayed loaded";
    SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, nullptr);
    EXPECT_EQ(Narrow(kFromLmw), Narrow(ResPath(JovSim::kPrinterName)));
    EXPECT_EQ(nullptr, GetModuleHandleW(kLmwPath.c_str())) << "the LMW module stayed loaded";
}

TEST_F(LmwResource, OnlyAReadyModuleIsAsked)
{
    // Held loaded here, so that its call counts survive each lookup.
    HMODULE lmw = LoadLibraryW(kLmwPath.c_str());
    ASSERT_NE(nullptr, lmw);
    auto count = reinterpret_cast<LmwCallCountFn>(reinterpret_cast<void*>(GetProcAddress(lmw, "JovSimLmwGetCallCount")));
    auto lastInit = reinterpret_cast<LmwLastInitFn>(reinterpret_cast<void*>(GetProcAddress(lmw, "JovSimLmwGetLastInit")));
    ASSERT_TRUE(count && lastInit);

    struct Case {
        const wchar_t* label;
        const wchar_t* printer;
        const wchar_t* initResult; // null: the module's own answer
        const wchar_t* pathResult;
        const std::wstring& expected;
        int inits, paths;
    } cases[] = {
        {L"module answers", JovSim::kPrinterName, nullptr, nullptr, kFromLmw, 1, 1},
        {L"start fails", JovSim::kPrinterName, L"0", nullptr, kFromProfile, 1, 0},
        {L"start answers 2", JovSim::kPrinterName, L"2", nullptr, kFromProfile, 1, 0},
        {L"path not answered", JovSim::kPrinterName, nullptr, L"0", kFromProfile, 1, 1},
        {L"no printer to find the module by", L"", nullptr, nullptr, kFromProfile, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.label));
        SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, c.initResult);
        SetEnvironmentVariableW(JovSim::kLmwPathResultEnv, c.pathResult);
        const LONG inits = count(kInit), paths = count(kPath), infos = count(kInfo);
        EXPECT_EQ(Narrow(c.expected), Narrow(ResPath(c.printer)));
        EXPECT_EQ(c.inits, count(kInit) - inits);
        EXPECT_EQ(c.paths, count(kPath) - paths);
        EXPECT_EQ(0, count(kInfo) - infos) << "LMWGetInformation is never called";
        EXPECT_EQ(0, count(kOpenHandles)) << "an LMW handle was not given back";
    }

    // What the module was started with: mode 1, the driver, its data file, 0xFFFF.
    int mode = 0, flags = 0;
    wchar_t driver[MAX_PATH] = L"", dataFile[MAX_PATH] = L"";
    ASSERT_EQ(1, lastInit(&mode, &flags, driver, MAX_PATH, dataFile, MAX_PATH));
    EXPECT_EQ(1, mode);
    EXPECT_EQ(0xFFFF, flags);
    EXPECT_STREQ(JovSim::kDriverName, driver);
    EXPECT_EQ(0, lstrcmpiW(CSimFixture::DataFilePath(1).c_str(), dataFile));
    FreeLibrary(lmw);
}
