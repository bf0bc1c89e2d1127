// Simulated status-agent control library: answers the four agent entry
// points from a process-wide simulated agent and journals every call (see
// SimSAgentApi.h).
#include <windows.h>

#include <string>

#include "SimSAgentApi.h"

namespace {

// The lock guards the state and the journal. The in-progress counter is changed with interlocked
// operations instead, because it must also count callers that are still waiting for the lock.
struct SimAgent {
    CRITICAL_SECTION lock;
    bool installed = false;
    bool running = false;
    int runningState = 1;
    bool forced[JovSimSAgent::EntryCount] = {};
    int forcedResult[JovSimSAgent::EntryCount] = {};
    DWORD delayMs = 0;
    std::string journal;
    LONG inFlight = 0;
    LONG maxInFlight = 0;
    DWORD lastThread = 0;

    SimAgent() { InitializeCriticalSection(&lock); }
};

SimAgent& Agent()
{
    static SimAgent agent;
    return agent;
}

// One entry call: counts it as in progress, waits the delay (outside the
// lock, so that overlapping callers would be seen), journals it.
class CEntryCall {
public:
    // The constructor returns with the lock held and the destructor releases it, so the object
    // must be a named local: the rest of the entry function then runs under the lock.
    CEntryCall(const std::string& line)
    {
        SimAgent& a = Agent();
        // Counting happens before the lock is requested, so a second caller that arrives during
        // the first one's delay makes this 2 and raises the maximum.
        LONG now = InterlockedIncrement(&a.inFlight);
        EnterCriticalSection(&a.lock);
        if (now > a.maxInFlight) a.maxInFlight = now;
        // The line is recorded before the delay, so a journal read during the wait already shows
        // the call.
        a.journal += line;
        a.journal += "\n";
        a.lastThread = GetCurrentThreadId();
        // Copied under the lock; a later change of the delay does not affect a call that is
        // already sleeping.
        DWORD delay = a.delayMs;
        LeaveCriticalSection(&a.lock);
        if (delay) Sleep(delay);
        EnterCriticalSection(&a.lock);
    }
    ~CEntryCall()
    {
        SimAgent& a = Agent();
        LeaveCriticalSection(&a.lock);
        InterlockedDecrement(&a.inFlight);
    }
};

std::string Text(const char* driver)
{
    // A std::string cannot be built from a null pointer, and the marker also sets null apart from
    // an empty name in the journal.
    return driver ? driver : "(null)";
}

// Reads the forced results without locking, relying on the caller's CEntryCall to hold the lock.
// The result is written only when the entry is forced.
bool Forced(int entry, int* result)
{
    SimAgent& a = Agent();
    if (!a.forced[entry]) return false;
    *result = a.forcedResult[entry];
    return true;
}

} // namespace

extern "C" {

int __cdecl InstallSAgent(const char* driverName)
{
    CEntryCall call("InstallSAgent|" + Text(driverName));
    int result = 0;
    // A forced result bypasses the state change: forcing 0 here reports success but leaves the
    // agent uninstalled, so a later unforced StartSAgent returns 2.
    if (Forced(JovSimSAgent::EntryInstall, &result)) return result;
    Agent().installed = true;
    return 0;
}

int __cdecl StartSAgent(const char* driverName, int flag)
{
    // The flag is only journaled and does not influence the result.
    CEntryCall call("StartSAgent|" + Text(driverName) + "|" + std::to_string(flag));
    int result = 0;
    if (Forced(JovSimSAgent::EntryStart, &result)) return result;
    if (!Agent().installed) return 2;
    Agent().running = true;
    return 0;
}

int __cdecl CheckSAgent(const char* driverName, int* state)
{
    CEntryCall call("CheckSAgent|" + Text(driverName));
    int result = 0;
    if (Forced(JovSimSAgent::EntryCheck, &result)) return result;
    SimAgent& a = Agent();
    // The configured running state is reported only when the agent is both installed and running,
    // else 0. A forced result returns earlier and leaves the caller's variable unwritten.
    if (state) *state = a.installed && a.running ? a.runningState : 0;
    return a.installed ? 0 : 2;
}

#ifndef JOVSIM_SAGENT_NO_UNINSTALL
// Defining JOVSIM_SAGENT_NO_UNINSTALL builds the library without this entry point. Uninstalling
// also stops the agent, and a repeated call returns 2.
int __cdecl UninstallSAgent(const char* driverName)
{
    CEntryCall call("UninstallSAgent|" + Text(driverName));
    int result = 0;
    if (Forced(JovSimSAgent::EntryUninstall, &result)) return result;
    SimAgent& a = Agent();
    bool was = a.installed;
    a.installed = false;
    a.running = false;
    return was ? 0 : 2;
}
#endif

void __cdecl JovSimSAgentReset()
{
    // The in-progress counter is not reset, because calls still under way will decrement it and
    // would otherwise drive it below zero.
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    a.installed = false;
    a.running = false;
    a.runningState = 1;
    for (int i = 0; i < JovSimSAgent::EntryCount; ++i) {
        a.forced[i] = false;
        a.forcedResult[i] = 0;
    }
    a.delayMs = 0;
    a.journal.clear();
    a.maxInFlight = 0;
    a.lastThread = 0;
    LeaveCriticalSection(&a.lock);
}

void __cdecl JovSimSAgentForce(int entry, int force, int result)
{
    // Entry numbers index fixed arrays, so one outside the range is ignored.
    if (entry < 0 || entry >= JovSimSAgent::EntryCount) return;
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    a.forced[entry] = force != 0;
    a.forcedResult[entry] = result;
    LeaveCriticalSection(&a.lock);
}

void __cdecl JovSimSAgentSetState(int installed, int running)
{
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    // The two flags are set independently: running without installed is accepted, and CheckSAgent
    // then reports state 0 and returns 2.
    a.installed = installed != 0;
    a.running = running != 0;
    LeaveCriticalSection(&a.lock);
}

void __cdecl JovSimSAgentSetRunningState(int state)
{
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    a.runningState = state;
    LeaveCriticalSection(&a.lock);
}

void __cdecl JovSimSAgentSetDelay(unsigned delayMs)
{
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    a.delayMs = delayMs;
    LeaveCriticalSection(&a.lock);
}

int __cdecl JovSimSAgentJournal(char* out, int size)
{
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    int length = static_cast<int>(a.journal.size());
    if (out && size > 0) {
        // Room is kept for the terminator: a journal of 20 characters and a size of 8 copy 7
        // characters and a zero, yet 20 is returned. A caller can pass null to learn the length,
        // then supply one byte more.
        int n = length < size - 1 ? length : size - 1;
        a.journal.copy(out, n);
        out[n] = '\0';
    }
    LeaveCriticalSection(&a.lock);
    return length;
}

int __cdecl JovSimSAgentMaxConcurrent()
{
    return static_cast<int>(Agent().maxInFlight);
}

// Gives the thread of the latest journaled entry call, or 0 when there was none since the start or
// the last reset.
unsigned long __cdecl JovSimSAgentLastThread()
{
    SimAgent& a = Agent();
    EnterCriticalSection(&a.lock);
    DWORD id = a.lastThread;
    LeaveCriticalSection(&a.lock);
    return id;
}

} // extern "C"
