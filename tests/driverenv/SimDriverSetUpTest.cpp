// Set-up values of the simulated drivers as the reader answers them from the
// installed set-up data files.
#include <gtest/gtest.h>

#include "DriverEnvironment.h"
#include "SimFixture.h"

// The progress agent's library: the first driver names it in its set-up
// data; the second does not (its data file does), so the value is missing.
TEST(SimDriverSetUp, ProgressLibraryName)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    wchar_t out[MAX_PATH];
    ASSERT_EQ(1, GetDriverDatString(out, MAX_PATH, L"ProgressDllName", JovSim::kDriverName, JovSim::kModelId,
                                    JovSim::kPrinterName));
    EXPECT_STREQ(JovSim::kProgressDll, out);
    ASSERT_EQ(1, GetDriverDatString(out, MAX_PATH, L"ProgressDllName", JovSim::kDriverName, JovSim::kModelId, L""));
    EXPECT_STREQ(JovSim::kProgressDll, out);
    EXPECT_EQ(0, GetDriverDatString(out, MAX_PATH, L"ProgressDllName", JovSim::kDriverName2, JovSim::kModelId2,
                                    JovSim::kPrinterNameOther));
    EXPECT_STREQ(L"", out);
}
