// Which preferences the model gets through JovwatchSetting: the dialog with
// the ordering switches (template 101) when the driver's ordering-service
// library exists or the profile names an ordering site, and the sound
// switch hidden for a model whose language section says SOUND=0. The
// driver is a test copy of the first simulated driver whose set-up data
// names an ordering-service library of the test's own.
#include "JovEnvDlg.h"
#include "JovEnvDlg2.h"
#include "JovwatchSetting.h"
#include "PrefTestEnv.h"

#include "RegTestHelpers.h"
#include "SharedPrinterMap.h"
#include "SimDriverCopy.h"
#include "SimFixture.h"
#include "TestFile.h"

#include <gtest/gtest.h>

using namespace pref;

namespace {

const wchar_t kCopyDriver[] = L"KAVRI JOV Sim Preferences Driver";
const wchar_t kCopyPrinter[] = L"JOV Preferences Copy";

std::wstring InFolder(const wchar_t* name) { return CTestFile::ProcessFolder(L"jovprefchoice") + L"\\" + name; }

CSimDriverCopy& Driver()
{
    static CSimDriverCopy driver(kCopyDriver, kCopyPrinter, L"jovprefchoice");
    return driver;
}

class PreferencesChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegTest::AddTestPrinter(kPrinter, JovSim::kDriverName); }
    static void TearDownTestSuite()
    {
        RegTest::CloseTray(kCopyPrinter, kDefaultPrinterMapName);
        RegTest::CloseTray(kPrinter, kDefaultPrinterMapName);
        Driver().RemovePrinter();
        RegTest::DeleteTestPrinter(kPrinter);
        RegTest::ClearEntries();
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        RegTest::ClearEntries();
    }
};

TEST_F(PreferencesChoice, OrderingServiceOrSiteGivesTheOrderingDialog)
{
    // The ordering-service library only has to exist.
    const std::wstring library = InFolder(L"jovnuvira_copy.dll");
    ASSERT_TRUE(CTestFile::Write(library, "MZ"));
    const std::wstring withSite = InFolder(L"site_model.ini");
    ASSERT_TRUE(CSimDriverCopy::WriteProfileCopy(withSite, {{JovSim::kModelId, L"NuviraJpSiteNum", L"81"}}));
    const struct {
        const char* what;
        const wchar_t* service; // SMRT_NUVIRA (null: none)
        std::wstring profile;
        bool ordering;
    } cases[] = {
        {"the service library exists", library.c_str(), ProfilePath(1), true},
        {"the service library is missing", L"C:\\no\\such\\jovnuvira.dll", withSite, false},
        {"no service library, an ordering site", nullptr, withSite, true},
        {"no service library, no site", nullptr, ProfilePath(1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Driver().ClearValues();
        // (A number in place of the text reads as no library: the first
        // value of a name counts, and the installed data names one.)
        if (c.service)
            Driver().SetText(L"DRV", L"SMRT_NUVIRA", c.service);
        else
            Driver().SetNumber(L"DRV", L"SMRT_NUVIRA", 0);
        ASSERT_TRUE(Driver().Install()) << std::string(Driver().Error().begin(), Driver().Error().end());
        bool ordering = false;
        CDialogScript script;
        script.Then([&](HWND dialog) {
            ordering = GetDlgItem(dialog, CJovEnvDlg2::ItemEnvCheck) != nullptr;
            CDialogScript::Click(dialog, IDCANCEL);
        });
        script.Arm();
        EXPECT_EQ(1, JovwatchSetting(kCopyPrinter, kCopyDriver, JovSim::kPortName, JovSim::kModelId,
                                     c.profile.c_str(), ResourcePath().c_str()));
        EXPECT_EQ(1u, script.StepsRun());
        EXPECT_EQ(c.ordering, ordering);
    }
}

TEST_F(PreferencesChoice, ModelWithoutSoundHidesTheSwitchAndWritesItOff)
{
    const std::wstring key = FreshEntry(kPrinter);
    ASSERT_FALSE(key.empty());
    const std::wstring silent = InFolder(L"silent_model.ini");
    ASSERT_TRUE(CSimDriverCopy::WriteProfileCopy(silent, {{L"*", L"SOUND", L"0"}}));
    const struct {
        const char* what;
        const wchar_t* profile;
        bool hidden;
    } cases[] = {{"SOUND=0", silent.c_str(), true}, {"SOUND=1", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring profile = c.profile ? c.profile : ProfilePath(1);
        DeleteValue(key, L"SoundNotifyEnable");
        DWORD atStart = 0;
        CDialogScript script;
        script.Then([&](HWND dialog) {
            EXPECT_EQ(!c.hidden, CDialogScript::ItemVisible(dialog, CJovEnvDlg::ItemSound));
            EXPECT_EQ(!c.hidden, CDialogScript::ItemVisible(dialog, CJovEnvDlg::ItemSoundIcon));
            atStart = Dword(key, L"SoundNotifyEnable");
            CDialogScript::Click(dialog, IDOK);
        });
        script.Arm();
        EXPECT_EQ(0, JovwatchSetting(kPrinter, DriverName(1), JovSim::kPortName, ModelId(1), profile.c_str(),
                                     ResourcePath().c_str()));
        // Hidden: never read, so the profile's default is not written back
        // at the start; OK writes it off.
        EXPECT_EQ(c.hidden ? 0xDEADBEEF : 1u, atStart);
        EXPECT_EQ(c.hidden ? 0u : 1u, Dword(key, L"SoundNotifyEnable"));
        RegTest::CloseTray(kPrinter, kDefaultPrinterMapName);
        std::wstring value;
        if (RegTest::GetRunValue(kPrinter, &value)) {
            DeleteFileW(RegTest::CommandFileOf(value).c_str());
            RegTest::DeleteRunValue(kPrinter);
        }
    }
}

} // namespace
