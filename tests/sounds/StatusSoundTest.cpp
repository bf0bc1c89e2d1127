// The status sound player with the simulated models (one with a sound
// module of its own, one that plays from the resource library) and the
// calls it makes. When the status window sounds a status is tested with the
// window (tests/statuswin).
#include "BaseInfo.h"
#include "MonitorState.h"
#include "SimFixture.h"
#include "StatusSound.h"

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <string>
#include <vector>

namespace {

struct PlayCall {
    UINT_PTR sound;
    HMODULE module;
    DWORD flags;
};

// The service is a plain function pointer with no context argument, so the recorded calls and the
// answer to give back have to be static. They outlive a test, which is why Install empties the
// list: each test can then count its calls from index 0.
struct SoundRecorder {
    static std::vector<PlayCall> calls;
    static BOOL result;
    static BOOL Play(const wchar_t* sound, HMODULE module, DWORD flags)
    {
        // The sound argument carries a resource number in the place of a name pointer, so it is
        // kept as an integer and must not be read as a string.
        calls.push_back({reinterpret_cast<UINT_PTR>(sound), module, flags});
        return result;
    }
    static void Install(BOOL withResult)
    {
        calls.clear();
        result = withResult;
        StatusSoundServices services = {&Play};
        SetStatusSoundServices(&services);
    }
};
std::vector<PlayCall> SoundRecorder::calls;
BOOL SoundRecorder::result = TRUE;

int NoRedirect(int, const wchar_t*) { return 0; }
void NoTerminate() {}
int NoEntry(const wchar_t*, const wchar_t*, const wchar_t*, int*, wchar_t*, int, int*) { return 1; }

class StatusSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs; that
        // is why TearDown checks m_resource before it frees it.
        ASSERT_TRUE(CSimFixture::IsInstalled());
        BaseInfoServices services = {&NoRedirect, &NoTerminate, &NoEntry};
        SetBaseInfoServices(&services);
        m_resource = LoadLibraryW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kResDll).c_str());
        ASSERT_NE(nullptr, m_resource);
        GetMonitorState().SetResourceModule(m_resource);
        SoundRecorder::Install(TRUE);
    }
    void TearDown() override
    {
        SetStatusSoundServices(nullptr);
        // The monitor state gives up the handle before FreeLibrary, so it is not left pointing at
        // an unloaded module.
        GetMonitorState().SetResourceModule(nullptr);
        if (m_resource)
            FreeLibrary(m_resource);
        SetBaseInfoServices(nullptr);
    }
    // The tests call this before they construct a CStatusSound for the same model, so the printer
    // information is in place when the player looks for its sounds.
    static void UsePrinter(const wchar_t* printer, const wchar_t* driver, const wchar_t* model)
    {
        GetMonitorState().GetBaseInfo().SetPrinterInformation(printer, driver, JovSim::kPortName, model, nullptr,
                                                              nullptr, nullptr);
    }
    static std::wstring SoundDllPath()
    {
        return std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kSoundDll;
    }
    HMODULE m_resource = nullptr;
};

TEST_F(StatusSoundTest, PlaysFromTheModelsSoundModuleAndFreesIt)
{
    UsePrinter(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId);
    {
        CStatusSound player(JovSim::kModelId);
        ASSERT_EQ(1, player.IsReady());
        EXPECT_TRUE(player.OwnsSoundModule());
        // GetModuleHandleW adds no reference, so looking the module up here does not keep it
        // loaded and cannot spoil the check after the block.
        EXPECT_EQ(GetModuleHandleW(SoundDllPath().c_str()), player.GetSoundModule());
        EXPECT_NE(m_resource, player.GetSoundModule());
        EXPECT_NE(nullptr, FindResourceW(player.GetSoundModule(), MAKEINTRESOURCEW(16011), L"WAVE"));

        EXPECT_EQ(1, player.Play(16003));
        ASSERT_EQ(1u, SoundRecorder::calls.size());
        EXPECT_EQ(16003u, SoundRecorder::calls[0].sound);
        EXPECT_EQ(player.GetSoundModule(), SoundRecorder::calls[0].module);
        // SND_ASYNC returns while the sound still plays, and SND_NODEFAULT keeps the system silent
        // instead of playing its default sound when the resource is not found.
        EXPECT_EQ(static_cast<DWORD>(SND_RESOURCE | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC),
                  SoundRecorder::calls[0].flags);
    }
    EXPECT_EQ(nullptr, GetModuleHandleW(SoundDllPath().c_str())) << "the sound module stayed loaded";
}

TEST_F(StatusSoundTest, WithoutASoundModuleTheResourceLibraryIsUsedAndKept)
{
    UsePrinter(JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kModelId2);
    {
        CStatusSound player(JovSim::kModelId2);
        ASSERT_EQ(1, player.IsReady());
        EXPECT_EQ(m_resource, player.GetSoundModule());
        EXPECT_FALSE(player.OwnsSoundModule());
        EXPECT_EQ(1, player.Play(16000));
        ASSERT_EQ(1u, SoundRecorder::calls.size());
        EXPECT_EQ(m_resource, SoundRecorder::calls[0].module);
    }
    wchar_t name[MAX_PATH] = {};
    // GetModuleFileNameW gives 0 for a handle that is no longer loaded, so a length shows that the
    // player's end left the fixture's library alone.
    EXPECT_NE(0u, GetModuleFileNameW(m_resource, name, MAX_PATH)) << "the resource library was freed";

    // No resource library either: not ready, nothing is played.
    GetMonitorState().SetResourceModule(nullptr);
    CStatusSound none(JovSim::kModelId2);
    EXPECT_EQ(0, none.IsReady());
    EXPECT_EQ(0, none.Play(16000));
    none.Stop();
    // The one call is the first player's; neither Play nor Stop of the unready player added to it.
    EXPECT_EQ(1u, SoundRecorder::calls.size());
}

TEST_F(StatusSoundTest, NotReadyForAnUnknownModelOrPrinter)
{
    // The second row keeps a known printer and driver and changes only the model, so that the
    // model alone must make the player unready.
    struct Case {
        const wchar_t* printer;
        const wchar_t* driver;
        const wchar_t* model;
    } cases[] = {
        {L"No Such Printer", L"No Such Driver", L"NOMODEL"},
        {JovSim::kPrinterNameOther, JovSim::kDriverName2, L"NOMODEL"}, // no profile for that model
    };
    for (const Case& c : cases) {
        UsePrinter(c.printer, c.driver, c.model);
        CStatusSound player(c.model);
        EXPECT_EQ(0, player.IsReady());
        EXPECT_EQ(0, player.Play(16001));
    }
    EXPECT_TRUE(SoundRecorder::calls.empty());
}

TEST_F(StatusSoundTest, StopEndsOnlyASoundThatStarted)
{
    UsePrinter(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId);
    CStatusSound player(JovSim::kModelId);
    ASSERT_EQ(1, player.IsReady());
    player.Stop(); // nothing played yet
    EXPECT_TRUE(SoundRecorder::calls.empty());

    // The recorder notes the call even when it answers FALSE. The count therefore goes to 1 with
    // the failed Play, and an unwanted purge from Stop would make it 2.
    SoundRecorder::result = FALSE; // the sound did not start
    EXPECT_EQ(0, player.Play(16002));
    player.Stop();
    EXPECT_EQ(1u, SoundRecorder::calls.size());

    SoundRecorder::result = TRUE;
    EXPECT_EQ(1, player.Play(16002));
    player.Stop();
    // The calls are now the failed Play, the good Play and the purge, so the purge is at index 2.
    // It names no sound and no module.
    ASSERT_EQ(3u, SoundRecorder::calls.size());
    EXPECT_EQ(0u, SoundRecorder::calls[2].sound);
    EXPECT_EQ(nullptr, SoundRecorder::calls[2].module);
    EXPECT_EQ(static_cast<DWORD>(SND_PURGE), SoundRecorder::calls[2].flags);
    player.Stop(); // already stopped
    EXPECT_EQ(3u, SoundRecorder::calls.size());
}

TEST_F(StatusSoundTest, RealPlaybackWhereTheSystemHasSound)
{
    // Takes the recorder installed by SetUp out again, so that Play reaches the real system. A
    // machine without sound then skips the test instead of failing it.
    SetStatusSoundServices(nullptr);
    UsePrinter(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId);
    CStatusSound player(JovSim::kModelId);
    ASSERT_EQ(1, player.IsReady());
    if (!player.Play(16005))
        GTEST_SKIP() << "no sound device";
    player.Stop();
}

} // namespace
