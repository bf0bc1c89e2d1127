/*
 * Runs a timer thread that calls a procedure once a period goes by with the kick counter
 * unchanged. Wakeup fills a reference-counted block and starts the thread on it; kicks change the
 * block's counter and signal its event, and the thread compares the counter before and after each
 * wait. Shutdown stops the thread and puts the settings back to their defaults, so a period has to
 * be set again before the next Wakeup.
 */
#include "WatchDog.h"

#include "TraceLog.h"

namespace {
const int kDefaultPeriod = 180;
const wchar_t kEventPrefix[] = L"WatchDogPeriodEvent_";
// A procedure that only posts returns at once; one that waits longer than
// this is left to finish on the watchdog thread.
const DWORD kShutdownWaitMs = 3000;
} // namespace

// The count starts at 1 for the owning object, and a running thread holds a second reference. The
// event is a plain handle: it is set before the thread starts and closed only after the thread has
// ended or with the last reference.
struct CWatchDog::Watch {
    std::atomic<LONG> references{1};
    std::atomic<int> running{0};
    HANDLE event = nullptr;
    std::atomic<int> period{kDefaultPeriod};
    std::atomic<int> sleepCounter{0};
    std::atomic<int> kickCounter{0};
    std::atomic<EmergencyProc> procedure{nullptr};
};

CWatchDog::CWatchDog() : m_watch(new Watch) {}

CWatchDog::~CWatchDog()
{
    Shutdown();
    Release(m_watch);
}

void CWatchDog::Release(Watch* watch)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // holder.
    if (watch && watch->references.fetch_sub(1) == 1) {
        if (watch->event)
            CloseHandle(watch->event);
        delete watch;
    }
}

CWideString CWatchDog::MakeEventName(const wchar_t* name)
{
    CWideString eventName = kEventPrefix;
    if (name)
        eventName += name;
    // Windows reads a backslash in an event name as a namespace separator, and network printer
    // names contain them: \\srv\p becomes //srv/p.
    for (int i = 0; i < eventName.GetLength(); ++i)
        if (eventName[i] == L'\\')
            eventName.SetCharAt(i, L'/');
    return eventName;
}

void CWatchDog::SetPeriodSecond(int seconds)
{
    if (seconds > 0)
        m_watch->period.store(seconds);
}

void CWatchDog::ResetCounter()
{
    m_watch->kickCounter.store(0);
    if (m_watch->event)
        SetEvent(m_watch->event);
}

void CWatchDog::IncrementCounter()
{
    m_watch->kickCounter.fetch_add(1);
    if (m_watch->event)
        SetEvent(m_watch->event);
}

int CWatchDog::IsRunning() const { return m_watch->running.load(); }
int CWatchDog::HasEvent() const { return m_watch->event ? 1 : 0; }
int CWatchDog::GetPeriodSecond() const { return m_watch->period.load(); }
int CWatchDog::GetKickCounter() const { return m_watch->kickCounter.load(); }

void CWatchDog::Wakeup(const wchar_t* name, EmergencyProc procedure)
{
    CTraceLog trace(L"CWatchDog::Wakeup");
    if (m_worker.IsHeld())
        return;
    Watch* watch = m_watch;
    watch->procedure.store(procedure);
    CWideString eventName = MakeEventName(name);
    trace.Printf(L"EventName = %s\n", eventName.GetText());
    // When this fails the event stays null and the thread measures the period in one-second sleeps
    // instead.
    watch->event = CreateEventW(nullptr, TRUE, FALSE, eventName);
    watch->running.store(1);
    // Taken before the start, because the thread may end and release its reference at any moment
    // after it.
    watch->references.fetch_add(1); // the thread's reference
    if (!m_worker.Start(&CWatchDog::ThreadProc, watch)) {
        watch->references.fetch_sub(1);
        watch->running.store(0);
    }
}

void CWatchDog::Shutdown()
{
    CTraceLog trace(L"CWatchDog::Shutdown");
    if (m_worker.IsHeld()) {
        trace.Printf(L"CWatchDog::Shutdown : thread is enable\n");
        Watch* watch = m_watch;
        // Cleared before the signal, so that the woken thread finds 0 and leaves without calling
        // the procedure.
        watch->running.store(0);
        if (watch->event)
            SetEvent(watch->event);
        trace.Printf(L"CWatchDog::Shutdown : wait thread before\n");
        // A procedure may send to a window of this thread: the join lets it in.
        bool ended = m_worker.Join(kShutdownWaitMs);
        trace.Printf(L"CWatchDog::Shutdown : wait thread after\n");
        m_worker.Release();
        if (!ended) {
            // The procedure is still running: the thread keeps its block and
            // frees it (with the event) when it ends; this object starts anew.
            trace.Printf(L"CWatchDog::Shutdown : emergency procedure still running\n");
            Release(watch);
            m_watch = new Watch;
        } else if (watch->event) {
            CloseHandle(watch->event);
            watch->event = nullptr;
        }
        trace.Printf(L"CWatchDog::Shutdown : thread is disable\n");
    }
    // Read again, since m_watch may be a new block by now; a thread left behind still finds
    // running at 0 in its old one.
    Watch* watch = m_watch;
    // An event is still here when Wakeup created it but the thread did not start.
    if (watch->event) {
        CloseHandle(watch->event);
        watch->event = nullptr;
    }
    watch->running.store(0);
    watch->kickCounter.store(0);
    watch->procedure.store(nullptr);
    watch->period.store(kDefaultPeriod);
    watch->sleepCounter.store(0);
}

DWORD CWatchDog::ThreadProc(void* parameter)
{
    Watch* watch = static_cast<Watch*>(parameter);
    WatchDogMain(watch);
    Release(watch);
    return 0;
}

void CWatchDog::WatchDogMain(Watch* watch)
{
    CTraceLog trace(L"CWatchDog::WatchDogMain");
    for (;;) {
        // Taken before the event is reset: if a kick moves the counter from 4 to 5 in between, its
        // signal is lost, but 5 differs from 4 and the procedure is not called.
        const int snapshot = watch->kickCounter.load();
        const int period = watch->period.load();
        // Very long periods are capped so that the milliseconds fit.
        const DWORD limit = period > 4000000 ? 4000000000u : static_cast<DWORD>(period) * 1000;
        if (watch->event) {
            ResetEvent(watch->event);
            trace.Printf(L"CWatchDog::WatchDogMain : wait event before\n");
            // A stop that came before the reset would be lost with it.
            if (watch->running.load())
                WaitForSingleObject(watch->event, limit);
            trace.Printf(L"CWatchDog::WatchDogMain : wait event after\n");
        } else {
            trace.Printf(L"CWatchDog::WatchDogMain : wait sleep before\n");
            DWORD start = GetTickCount();
            watch->sleepCounter.store(0);
            // The period is read anew in each pass, so a shorter one takes effect within about a
            // second.
            while (watch->period.load() > 0) {
                if (!watch->running.load()) {
                    trace.Printf(L"CWatchDog::WatchDogMain : break of sleep\n");
                    break;
                }
                DWORD now = GetTickCount();
                // The tick count wraps to 0 after about 49.7 days; measuring then starts again,
                // while the count of sleeps still bounds the wait.
                if (now < start)
                    start = now;
                else if (static_cast<int>((now - start) / 1000) >= watch->period.load())
                    break;
                Sleep(1000);
                if (watch->sleepCounter.fetch_add(1) + 1 >= watch->period.load())
                    break;
            }
            trace.Printf(L"CWatchDog::WatchDogMain : wait sleep after\n");
        }
        if (!watch->running.load())
            break;
        EmergencyProc procedure = watch->procedure.load();
        if (watch->kickCounter.load() == snapshot && procedure) {
            trace.Printf(L"CWatchDog::WatchDogMain : call emergency proc\n");
            // The loop goes on afterwards, so continued silence calls the procedure again after
            // each further period.
            procedure();
        }
    }
    trace.Printf(L"CWatchDog::WatchDogMain : end of watch\n");
    trace.Printf(L"CWatchDog::WatchDogMain : exit\n");
}
