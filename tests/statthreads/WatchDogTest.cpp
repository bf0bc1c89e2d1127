// The watchdog: firing after a period without a kick, kept quiet by a real
// status channel's results, its named event shared with another process,
// the fallback without an event, and shutdowns that never hang.
#include "ChildTest.h"
#include "ProcessWatch.h"
#include "SimPrinterSetup.h"

#include "DetailZxStatus.h"
#include "MonitoredPrinterEntry.h"
#include "WatchDog.h"
#include "ZxApiBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// Milliseconds by the performance counter (the tick count moves in steps).
ULONGLONG NowMs()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<ULONGLONG>(count.QuadPart * 1000 / frequency.QuadPart);
}

std::atomic<int> g_fired{0};
std::atomic<DWORD> g_firedThread{0};
std::atomic<ULONGLONG> g_firedAt[4]; // when the first calls came
void CountEmergency()
{
    g_firedThread = GetCurrentThreadId();
    const int n = g_fired.load();
    if (n < 4) g_firedAt[n] = NowMs();
    ++g_fired;
}
void OtherEmergency() {}

// The named event's name, for the child test that signals it.
const wchar_t kChildSwitch[] = L"JOVTEST_WATCHDOG_EVENT";

// Waits (pumping nothing) until the procedure has run `count` times.
bool WaitFired(int count, DWORD ms)
{
    return WaitUntil([count] { return g_fired.load() >= count; }, ms, 20);
}

std::wstring UniqueName(const wchar_t* tag)
{
    return std::wstring(L"\\\\statsrv\\WD ") + tag + L" " + std::to_wstring(GetCurrentProcessId());
}

class WatchDog : public ::testing::Test {
protected:
    void SetUp() override { g_fired = 0; }
};

TEST_F(WatchDog, FiresOncePerQuietPeriodOnItsOwnThread)
{
    CWatchDog dog;
    dog.SetPeriodSecond(1);
    const ULONGLONG woken = NowMs();
    dog.Wakeup(UniqueName(L"quiet").c_str(), &CountEmergency);
    ASSERT_EQ(1, dog.IsRunning());
    EXPECT_EQ(1, dog.HasEvent());
    ASSERT_TRUE(WaitFired(2, 10000));
    // Each call ends a whole quiet period, counted from the call before.
    EXPECT_GE(g_firedAt[0].load() - woken, 950u);
    EXPECT_GE(g_firedAt[1].load() - g_firedAt[0].load(), 950u);
    EXPECT_NE(GetCurrentThreadId(), g_firedThread.load());
    DWORD start = GetTickCount();
    dog.Shutdown();
    EXPECT_LT(GetTickCount() - start, 500u);
    int after = g_fired.load();
    Sleep(1300);
    EXPECT_EQ(after, g_fired.load());
}

TEST_F(WatchDog, KicksHoldItOffAndAResetOfZeroCountsAsNoKick)
{
    CWatchDog dog;
    dog.SetPeriodSecond(1);
    dog.Wakeup(UniqueName(L"kicks").c_str(), &CountEmergency);
    // A kick every 100 ms over more than two periods: far inside the
    // period, so that a loaded machine's late turns do not let one pass.
    for (int i = 0; i < 25; ++i) {
        Sleep(100);
        dog.IncrementCounter();
    }
    EXPECT_EQ(0, g_fired.load());
    EXPECT_EQ(25, dog.GetKickCounter());
    // Quiet from now on: a period passes without a kick.
    ASSERT_TRUE(WaitFired(1, 10000));
    dog.SetPeriodSecond(30);
    dog.SetPeriodSecond(0);
    dog.SetPeriodSecond(-5);
    EXPECT_EQ(30, dog.GetPeriodSecond());
    Sleep(2500); // at most one more 1-second period; then a 30-second wait
    const int fired = g_fired.load();
    dog.ResetCounter(); // 25 -> 0 is a change: no call
    Sleep(500);
    EXPECT_EQ(fired, g_fired.load());
    // A reset while the counter is 0 ends the wait with an unchanged
    // counter: the procedure runs at once, not after the 30-second period.
    dog.ResetCounter();
    EXPECT_TRUE(WaitFired(fired + 1, 10000));
    dog.Shutdown();
}

TEST_F(WatchDog, WakeupWhileWatchingChangesNothingAndShutdownRestoresDefaults)
{
    CWatchDog dog;
    const std::wstring name = UniqueName(L"state");
    const std::wstring eventName = L"WatchDogPeriodEvent_//statsrv/WD state " + std::to_wstring(GetCurrentProcessId());
    EXPECT_STREQ(eventName.c_str(), CWatchDog::MakeEventName(name.c_str()).GetText());
    dog.SetPeriodSecond(30);
    dog.Wakeup(name.c_str(), &CountEmergency);
    dog.Wakeup(UniqueName(L"other").c_str(), &OtherEmergency);
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(nullptr, OpenEventW(EVENT_MODIFY_STATE, FALSE, CWatchDog::MakeEventName(UniqueName(L"other").c_str())));
    // A reset ends the wait: the first procedure is still the one. A reset
    // that comes before the thread's wait has begun is cleared with the
    // event as the wait begins: it is given again until the call comes.
    const ULONGLONG resetFrom = NowMs();
    do
        dog.ResetCounter();
    while (!WaitFired(1, 250) && NowMs() - resetFrom < 5000);
    EXPECT_GE(g_fired.load(), 1);
    const int fired = g_fired.load();
    CloseHandle(event);

    dog.IncrementCounter();
    dog.Shutdown();
    EXPECT_EQ(0, dog.IsRunning());
    EXPECT_EQ(0, dog.HasThread());
    EXPECT_EQ(0, dog.HasEvent());
    EXPECT_EQ(0, dog.GetKickCounter());
    EXPECT_EQ(180, dog.GetPeriodSecond());
    EXPECT_EQ(nullptr, OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str()));
    // It may be woken again.
    dog.SetPeriodSecond(1);
    dog.Wakeup(name.c_str(), &CountEmergency);
    EXPECT_TRUE(WaitFired(fired + 1, 10000));
}

// The child half of the cross-process test: signals the named event.
TEST(WatchDogChild, SignalNamedEvent)
{
    const std::wstring name = ChildTestValue(kChildSwitch);
    if (name.empty())
        GTEST_SKIP() << "run by the cross-process test only";
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    ASSERT_NE(nullptr, event);
    EXPECT_TRUE(SetEvent(event));
    CloseHandle(event);
}

TEST_F(WatchDog, AnotherProcessSignallingTheEventEndsThePeriod)
{
    CWatchDog dog;
    const std::wstring name = UniqueName(L"shared");
    dog.SetPeriodSecond(60);
    dog.Wakeup(name.c_str(), &CountEmergency);
    ASSERT_EQ(1, dog.HasEvent());

    // A signal that comes before the thread's wait has begun is cleared as
    // the wait begins: the other process signals again until the call comes.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(0u, RunChildTest(kChildSwitch, CWatchDog::MakeEventName(name.c_str()),
                                   L"WatchDogChild.SignalNamedEvent", 20000));
        if (WaitFired(1, 3000)) break;
    }
    // No kick came: well within the 60-second period, the procedure ran.
    EXPECT_GE(g_fired.load(), 1);
    dog.Shutdown();
}

TEST_F(WatchDog, WithoutAnEventItSleepsInSecondsAndStillStops)
{
    const std::wstring name = UniqueName(L"noevent");
    // Another kind of object holds the event's name, so no event is made.
    HANDLE squatter = CreateMutexW(nullptr, FALSE, CWatchDog::MakeEventName(name.c_str()));
    ASSERT_NE(nullptr, squatter);
    CWatchDog dog;
    dog.SetPeriodSecond(1);
    dog.Wakeup(name.c_str(), &CountEmergency);
    EXPECT_EQ(0, dog.HasEvent());
    EXPECT_EQ(1, dog.IsRunning());
    EXPECT_TRUE(WaitFired(1, 10000));
    dog.SetPeriodSecond(30);
    Sleep(1200); // inside a 30-second sleep now
    DWORD start = GetTickCount();
    dog.Shutdown();
    EXPECT_LT(GetTickCount() - start, 2500u);
    CloseHandle(squatter);
}

// A procedure that sends to a window of the thread that shuts the watchdog
// down is let through; one that blocks does not hold the shutdown.
HWND g_target = nullptr;
HANDLE g_release = nullptr;
std::atomic<LRESULT> g_sendResult{0};
void SendingEmergency()
{
    ++g_fired;
    g_sendResult = SendMessageW(g_target, WM_USER + 50, 1, 0);
}
void BlockingEmergency()
{
    ++g_fired;
    WaitForSingleObject(g_release, 20000);
    ++g_fired;
}
LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 50)
        return 77;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(WatchDog, ShutdownNeverHangsOnTheEmergencyProcedure)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"JovTestWatchDogTarget";
    RegisterClassW(&wc);
    g_target = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(nullptr, g_target);
    {
        CWatchDog dog;
        dog.SetPeriodSecond(1);
        dog.Wakeup(UniqueName(L"send").c_str(), &SendingEmergency);
        // This thread does not pump: the procedure's send waits until the
        // shutdown's wait lets it in.
        ASSERT_TRUE(WaitFired(1, 10000));
        DWORD start = GetTickCount();
        dog.Shutdown();
        EXPECT_LT(GetTickCount() - start, 1500u);
        EXPECT_EQ(77, g_sendResult.load());
    }
    DestroyWindow(g_target);

    g_fired = 0;
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        CWatchDog dog;
        dog.SetPeriodSecond(1);
        dog.Wakeup(UniqueName(L"block").c_str(), &BlockingEmergency);
        ASSERT_TRUE(WaitFired(1, 10000));
        DWORD start = GetTickCount();
        dog.Shutdown();
        EXPECT_LT(GetTickCount() - start, 5000u);
        // Usable again at once, while the old thread still waits.
        dog.SetPeriodSecond(1);
        dog.Wakeup(UniqueName(L"block2").c_str(), &CountEmergency);
        EXPECT_EQ(1, dog.IsRunning());
    }
    SetEvent(g_release); // the left thread ends on its own
    EXPECT_TRUE(WaitFired(2, 3000));
    Sleep(100);
    CloseHandle(g_release);
}

// Integration: a status window's pair, the polling channel's results kick
// the watchdog; when the channel stops, the watchdog fires.
void CALLBACK KickOnResult(void* context, UINT message, WPARAM, LPARAM)
{
    if (message == WM_RESULT_ZXSTATUS)
        static_cast<CWatchDog*>(context)->IncrementCounter();
}

TEST_F(WatchDog, StatusResultsKeepItQuietUntilTheyStop)
{
    const std::string port = "STATWD" + std::to_string(GetCurrentProcessId()) + ":";
    const std::wstring portW(port.begin(), port.end());
    wchar_t keyPath[520] = L"";
    ASSERT_EQ(0, CreateTargetPrnKey(portW.c_str(), TRUE, keyPath, 520));
    const std::string description = "[printer]\nport = " + port +
                                    "\ndeviceid = MFG:KAVRI;MDL:STATWD;\nchannel = 0x10000005 0x0004\n"
                                    "[state]\nreads = forever\n";
    {
        CSimPrinterSetup sim(description.c_str());
        CWatchDog dog;
        dog.ResetCounter();
        // Results every second, a period of three: two seconds to spare
        // for a loaded machine's late reads.
        dog.SetPeriodSecond(3);
        dog.Wakeup(portW.c_str(), &CountEmergency);
        CDetailZxStatus detail(0, portW.c_str());
        detail.SetIntervalSecond(1, 1);
        detail.Initialize(L"", portW.c_str(), L"STATWD", portW.c_str());
        ASSERT_EQ(1, detail.StartStatusThread(nullptr, &KickOnResult, &dog));
        // Five results: more than one whole period kept quiet.
        EXPECT_TRUE(WaitUntil([&] { return dog.GetKickCounter() >= 5; }, 30000, 20));
        EXPECT_EQ(0, g_fired.load());
        EXPECT_EQ(1, detail.EndStatusThread(1));
        EXPECT_TRUE(WaitFired(1, 10000));
        dog.Shutdown();
        detail.CloseChannel();
    }
    DeleteTargetPrnKey(keyPath);
    EXPECT_EQ(nullptr, CZxApiBase::Instance().GetModule());
}

} // namespace
