// The engine's process-wide state: storing a caller's printer information
// (with the redirection and monitored-printer services watched by fakes),
// and the model profile values.
#include "BaseInfo.h"
#include "MonitorState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The service table takes plain function pointers, so these functions are static and the presets
// and recorded arguments live in static fields. That state outlasts a single test: SetUp puts back
// only redirectResult and keyResult, while the recorded values stay until the next call overwrites
// them.
struct FakeServices {
    static int redirectResult;
    static int redirectKind;
    static std::wstring redirectName;
    static int keyResult;
    static std::wstring keyFor;

    static int Redirect(int kind, const wchar_t* name)
    {
        redirectKind = kind;
        // A std::wstring must not be built from a null pointer, so a null name is recorded as
        // empty text.
        redirectName = name ? name : L"";
        return redirectResult;
    }
    static void Terminate() {}
    static int TargetKey(const wchar_t* printer, const wchar_t*, const wchar_t*, int* network, wchar_t* keyPath,
                         int size, int* created)
    {
        *network = 0;
        // A preset other than 0 stands for a failed look-up: it is returned before the path and
        // the created flag are touched, though the network flag has already been cleared.
        if (keyResult != 0)
            return keyResult;
        // The key path ends in the printer name, so a test can tell whose entry was stored:
        // "Printer A" gives a path ending in QDLTarget\Printer A.
        std::wstring path = L"Software\\KAVRI\\JOV3\\JOVData\\QDLTarget\\" + std::wstring(printer);
        // wcsncpy writes no terminator when the source fills the count, so at most size - 1
        // characters are copied and the last element is set to zero by hand. The size must be at
        // least 1.
        wcsncpy(keyPath, path.c_str(), static_cast<size_t>(size) - 1);
        keyPath[size - 1] = L'\0';
        keyFor = printer;
        // The created flag is optional. When the caller wants it, each successful look-up reports
        // a newly made entry.
        if (created)
            *created = 1;
        return 0;
    }
};
int FakeServices::redirectResult = 1;
int FakeServices::redirectKind = 0;
std::wstring FakeServices::redirectName;
int FakeServices::keyResult = 0;
std::wstring FakeServices::keyFor;

// Each test runs against the fakes and a profile path of its own process. The profile does not
// exist until a test calls WriteProfile, so tests that only pass the path on work with a missing
// file.
class BaseInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test may have left -1 here, which would make the next test's first
        // SetPrinterInformation call fail.
        FakeServices::redirectResult = 1;
        FakeServices::keyResult = 0;
        BaseInfoServices services = {&FakeServices::Redirect, &FakeServices::Terminate, &FakeServices::TargetKey};
        SetBaseInfoServices(&services);
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs running at the same time from sharing one profile.
        m_profile = std::wstring(temp) + L"jovtest_monitorstate_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    }
    void TearDown() override
    {
        SetBaseInfoServices(nullptr);
        DeleteFileW(m_profile.c_str());
    }
    void WriteProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        // The call creates the file if needed. It relies on m_profile being a full path, because
        // Windows puts a profile given by bare name in its own folder.
        WritePrivateProfileStringW(section, key, value, m_profile.c_str());
    }

    std::wstring m_profile;
};

// Eight refused calls, four names each tried as null and as empty, follow one good call. Every
// refusal must turn the enable state to -1 while the names of Printer A stay readable, so a stored
// name alone does not mean that the information is valid.
TEST_F(BaseInfoTest, MissingNamesAreRefusedAndLeaveTheStoredPrinter)
{
    CBaseInfo info;
    ASSERT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", nullptr));
    const wchar_t* full[4] = {L"Printer B", L"Driver B", L"LPT2:", L"MODELB"};
    for (int missing = 0; missing < 4; ++missing) {
        // The cast is needed because the elements of a braced list must all have one type for the
        // loop to deduce it, and nullptr and L"" differ.
        for (const wchar_t* bad : {static_cast<const wchar_t*>(nullptr), L""}) {
            // A fresh copy in each pass keeps exactly one name bad, so a refusal can be traced to
            // that name.
            const wchar_t* n[4] = {full[0], full[1], full[2], full[3]};
            n[missing] = bad;
            SCOPED_TRACE(::testing::Message() << "missing " << missing << (bad ? " empty" : " null"));
            EXPECT_EQ(-1, info.SetPrinterInformation(n[0], n[1], n[2], n[3], m_profile.c_str(), L"C:\\r.dll", nullptr));
            EXPECT_EQ(-1, info.IsEnablePrnInfo());
            EXPECT_STREQ(L"Printer A", info.GetPrinterName().GetText());
            EXPECT_STREQ(L"LPT1:", info.GetPortName().GetText());
        }
    }
}

// Follows one good call into every stored value, then varies one condition at a time: no resource
// library gives 0, redirection result -1 gives -1, and redirection result 0 is accepted like 1.
TEST_F(BaseInfoTest, StoresTheCallersPrinterWithItsKeys)
{
    CBaseInfo info;
    int created = 0;
    EXPECT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", &created));
    EXPECT_EQ(2, FakeServices::redirectKind);
    EXPECT_EQ(L"Driver A", FakeServices::redirectName);
    EXPECT_EQ(1, created);
    EXPECT_STREQ(m_profile.c_str(), info.GetProfileName().GetText());
    EXPECT_STREQ(L"C:\\res.dll", info.GetResourceName().GetText());
    EXPECT_STREQ(L"Software\\KAVRI\\JOV3\\JOVData\\QDLTarget\\Printer A", info.GetCurrentUserKey().GetText());
    EXPECT_STREQ(L"Software\\KAVRI\\JOV3\\Driver\\Driver A", info.GetJovDriverKey().GetText());
    EXPECT_STREQ(L"MODELA", info.GetModelID().GetText());

    // A profile but no resource library (none is found for this driver): 0.
    EXPECT_EQ(0, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            nullptr, nullptr));
    // Redirection that cannot be switched on refuses the printer.
    FakeServices::redirectResult = -1;
    EXPECT_EQ(-1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                             L"C:\\res.dll", nullptr));
    FakeServices::redirectResult = 0; // not used on this system: fine
    EXPECT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", nullptr));
}

// The first start of a printer creates its entry, and the entry's defaults
// come through PrSetRegDefaultValue of the same library, which stores its
// own look-up in the same object while the caller's call is still running.
struct ReenteringKey {
    // Set by the test to arm one nested call, and null again once that call has begun.
    static CBaseInfo* info;
    static int TargetKey(const wchar_t* printer, const wchar_t* port, const wchar_t* model, int* network,
                         wchar_t* keyPath, int size, int* created)
    {
        // The nested call comes back through this same function. Since info is cleared first, the
        // second entry skips this block; otherwise the two would call each other without end.
        if (info) {
            CBaseInfo* inner = info;
            info = nullptr; // the inner call finds the entry made
            // Driver, profile and resource differ from the outer call's on purpose, so anything
            // the nested call leaves behind shows up in the test's comparisons.
            inner->SetPrinterInformation(printer, L"Inner Driver", port, model, L"C:\\inner.ini", L"", nullptr);
        }
        return FakeServices::TargetKey(printer, port, model, network, keyPath, size, created);
    }
};
CBaseInfo* ReenteringKey::info = nullptr;

// The nested call stores its own driver and paths in the object halfway through the outer one.
// Afterwards all values must be the outer call's, including the driver key, which is derived from
// the driver name.
TEST_F(BaseInfoTest, EntryCreatedInsideTheCallKeepsTheCallersPaths)
{
    BaseInfoServices services = {&FakeServices::Redirect, &FakeServices::Terminate, &ReenteringKey::TargetKey};
    SetBaseInfoServices(&services);
    CBaseInfo info;
    ReenteringKey::info = &info;
    int created = 0;
    EXPECT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", &created));
    EXPECT_EQ(nullptr, ReenteringKey::info) << "the entry was created inside the call";
    EXPECT_EQ(1, created);
    EXPECT_STREQ(m_profile.c_str(), info.GetProfileName().GetText());
    EXPECT_STREQ(L"C:\\res.dll", info.GetResourceName().GetText());
    EXPECT_STREQ(L"Driver A", info.GetDriverName().GetText());
    EXPECT_EQ(1, info.IsEnablePrnInfo());
    EXPECT_STREQ(L"Software\\KAVRI\\JOV3\\Driver\\Driver A", info.GetJovDriverKey().GetText());
}

// Unlike a call with a missing name, a call that fails later has already taken the new printer's
// name. Everything derived from the old printer must then be empty, or Printer B would be paired
// with the registry key and libraries of Printer A.
TEST_F(BaseInfoTest, NothingOfThePreviousPrinterSurvivesAPartialFailure)
{
    CBaseInfo info;
    ASSERT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", nullptr));
    // Makes sure there is a key to lose; without it the later check for an empty key would prove
    // nothing.
    ASSERT_FALSE(info.GetCurrentUserKey().IsEmpty());

    // Printer B's profile cannot be found (its driver is not installed).
    EXPECT_EQ(0, info.SetPrinterInformation(L"Printer B", L"No Such Driver", L"LPT2:", L"MODELB", nullptr, nullptr,
                                            nullptr));
    EXPECT_STREQ(L"Printer B", info.GetPrinterName().GetText());
    EXPECT_TRUE(info.GetProfileName().IsEmpty());
    EXPECT_TRUE(info.GetResourceName().IsEmpty());
    EXPECT_TRUE(info.GetCurrentUserKey().IsEmpty());
    EXPECT_TRUE(info.GetInstallPath().IsEmpty());
    EXPECT_TRUE(info.GetJovDriverKey().IsEmpty());
    EXPECT_TRUE(info.GetUtilityDllName().IsEmpty());

    // The same after a refused redirection.
    ASSERT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", nullptr));
    FakeServices::redirectResult = -1;
    EXPECT_EQ(-1, info.SetPrinterInformation(L"Printer C", L"Driver C", L"LPT3:", L"MODELC", m_profile.c_str(),
                                             L"C:\\res.dll", nullptr));
    EXPECT_TRUE(info.GetCurrentUserKey().IsEmpty());
    EXPECT_TRUE(info.GetResourceName().IsEmpty());
}

// The profile does name a utility library, yet with no install folder to put before it the stored
// name stays empty. The result is still 1, so a missing utility library does not make the printer
// information fail.
TEST_F(BaseInfoTest, UtilityLibraryIsNeverABareName)
{
    WriteProfile(L"MODELA", L"UTILITY", L"jovutil.dll");
    CBaseInfo info;
    ASSERT_EQ(1, info.SetPrinterInformation(L"Printer A", L"Driver A", L"LPT1:", L"MODELA", m_profile.c_str(),
                                            L"C:\\res.dll", nullptr));
    // No install folder is known for this driver: no path to load from.
    EXPECT_TRUE(info.GetInstallPath().IsEmpty());
    EXPECT_TRUE(info.GetUtilityDllName().IsEmpty());
}

// The values live in the one process-wide state, so the first check for 4 inks holds only if
// nothing earlier in the process has changed the count.
TEST_F(BaseInfoTest, ModelValuesComeFromTheProfileWithDefaults)
{
    CMonitorState& state = GetMonitorState();
    EXPECT_EQ(4, GetInkColorNum());
    state.ReadModelValues(L"MODELX", m_profile.c_str()); // no such file yet: defaults
    EXPECT_EQ(4, GetInkColorNum());
    EXPECT_EQ(0, state.GetMaintenanceTankNum());

    WriteProfile(L"MODELX", L"INKCOLORNUM", L"6");
    WriteProfile(L"MODELX", L"MaintenanceTankNum", L"2");
    WriteProfile(L"MODELX", L"InkTankViewCtrl", L"1");
    WriteProfile(L"MODELX", L"CommErrDisableTime", L"30");
    WriteProfile(L"OTHER", L"Language", L"9");
    state.ReadModelValues(L"MODELX", m_profile.c_str());
    // The free function and the member must report the same number, and SetInkColorNum below is
    // checked through the member for the same reason.
    EXPECT_EQ(6, GetInkColorNum());
    EXPECT_EQ(6, state.GetInkColorNum());
    EXPECT_EQ(2, state.GetMaintenanceTankNum());
    EXPECT_EQ(1, state.GetInkTankViewCtrl());
    EXPECT_EQ(30, state.GetCommErrDisableTime());
    EXPECT_EQ(0, state.GetLanguage()); // another model's section
    SetInkColorNum(4);
    EXPECT_EQ(4, state.GetInkColorNum());
    // Reading a model without a section replaces the values of the one before: the tank number
    // falls from 2 back to its default 0 instead of being kept.
    state.ReadModelValues(L"EMPTY", m_profile.c_str());
    EXPECT_EQ(0, state.GetMaintenanceTankNum());
}

// Expects a state that no earlier test has given a printer, a buffer or a status. The tests above
// keep to this by storing printers in CBaseInfo objects of their own.
TEST(MonitorState, StartValuesAndModules)
{
    CMonitorState& state = GetMonitorState();
    EXPECT_EQ(&state, &GetMonitorState());
    EXPECT_EQ(-1, state.GetLastRealStatusNo());
    EXPECT_EQ(nullptr, state.GetMonitorBuffer());
    EXPECT_EQ(-1, state.GetBaseInfo().IsEnablePrnInfo());
    EXPECT_EQ(1, state.IsNT());
    HINSTANCE self = GetModuleHandleW(nullptr);
    state.SetResourceModule(self);
    EXPECT_EQ(self, state.GetBitmapModule()); // falls back to the resource module
    // kernel32.dll is loaded in every Windows process and is not the test program, so this handle
    // shows that a bitmap module of its own wins over the fallback.
    state.SetBitmapModule(reinterpret_cast<HINSTANCE>(GetModuleHandleW(L"kernel32.dll")));
    EXPECT_EQ(GetModuleHandleW(L"kernel32.dll"), state.GetBitmapModule());
    // The state outlives this test, so both modules are set back to null.
    state.SetBitmapModule(nullptr);
    state.SetResourceModule(nullptr);
}

} // namespace
