// The simulated progress-meter agent's library: the entries the engine
// calls by ordinal (stdcall), each open session answering from the job
// script, and the journal exports for tests.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "SimAgentJobs.h"
#include "SimAgentJournal.h"

namespace {
std::mutex g_lock;
std::vector<CSimAgentJobs*> g_sessions;

// A stall for tests: with JOVSIM_AGENT_STALL naming an entry (Open, Test,
// GetCurrentJob, TestJob, GetJobInfo), each call of it waits, holding no
// lock, until the event named by JOVSIM_AGENT_STALL_EVENT is set (at most
// ten minutes; without an event name the call is not held). The journal has
// "StallBegin" (with the entry's name as its text) when the wait begins.
void StallIfAsked(const wchar_t* entry)
{
    wchar_t name[64] = L"";
    if (!GetEnvironmentVariableW(L"JOVSIM_AGENT_STALL", name, 64) || lstrcmpiW(name, entry) != 0)
        return;
    wchar_t eventName[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"JOVSIM_AGENT_STALL_EVENT", eventName, MAX_PATH))
        return;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, eventName);
    if (!event)
        return;
    CSimAgentJournal::Add(L"StallBegin", 0, 0, nullptr, 0, entry);
    WaitForSingleObject(event, 600000);
    CloseHandle(event);
}

// Only handles this library gave out are used.
CSimAgentJobs* Session(HANDLE handle)
{
    CSimAgentJobs* s = static_cast<CSimAgentJobs*>(handle);
    return std::find(g_sessions.begin(), g_sessions.end(), s) != g_sessions.end() ? s : nullptr;
}
} // namespace

extern "C" {

HANDLE WINAPI QdmaOpen(LPCWSTR printer, LPCWSTR port, DWORD level, LPVOID data)
{
    CSimAgentJournal::Add(L"Open", 0, level, data, data ? 4 : 0, printer);
    StallIfAsked(L"Open");
    if (!printer || !port)
        return nullptr;
    CSimAgentJobs* jobs = new CSimAgentJobs();
    if (!jobs->Load() || !jobs->AcceptsPrinter(printer)) {
        delete jobs;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_sessions.push_back(jobs);
    return jobs;
}

LONG WINAPI QdmaClose(HANDLE handle)
{
    CSimAgentJournal::Add(L"Close", 0, 0, nullptr, 0);
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    if (!s)
        return 0;
    g_sessions.erase(std::find(g_sessions.begin(), g_sessions.end(), s));
    delete s;
    return 1;
}

LONG WINAPI QdmaTest(HANDLE handle)
{
    StallIfAsked(L"Test");
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s ? s->Test() : 0;
}

DWORD WINAPI QdmaGetCurrentJob(HANDLE handle)
{
    StallIfAsked(L"GetCurrentJob");
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s ? s->GetCurrentJob() : 0;
}

LONG WINAPI QdmaTestJob(HANDLE handle, DWORD job)
{
    StallIfAsked(L"TestJob");
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s ? s->TestJob(job) : 0;
}

LONG WINAPI QdmaSetJobInfo(HANDLE handle, DWORD job, DWORD id, LPVOID data)
{
    // Without a size the agent knows each id's size; texts end at their NUL.
    const BYTE* bytes = static_cast<const BYTE*>(data);
    DWORD size = CSimAgentJobs::SetSizeForId(id, bytes, 4096);
    CSimAgentJournal::Add(L"SetJobInfo", job, id, bytes, size);
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s && bytes ? s->SetJobInfo(job, id, bytes, size) : 0;
}

LONG WINAPI QdmaGetJobInfo(HANDLE handle, DWORD job, DWORD id, LPVOID data, DWORD size, LPDWORD needed)
{
    StallIfAsked(L"GetJobInfo");
    CSimAgentJournal::Add(L"GetJobInfo", job, id, nullptr, size);
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s ? s->GetJobInfo(job, id, static_cast<BYTE*>(data), size, needed) : 0;
}

LONG WINAPI QdmaStartProgress(HANDLE handle, DWORD job)
{
    CSimAgentJournal::Add(L"StartProgress", job, 0, nullptr, 0);
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s ? s->StartProgress(job) : 0;
}

LONG WINAPI QdmaEndProgress(HANDLE handle, DWORD job)
{
    CSimAgentJournal::Add(L"EndProgress", job, 0, nullptr, 0);
    std::lock_guard<std::mutex> hold(g_lock);
    CSimAgentJobs* s = Session(handle);
    return s ? s->EndProgress(job) : 0;
}

int WINAPI JovSimAgentJournalCount()
{
    return CSimAgentJournal::Count();
}

BOOL WINAPI JovSimAgentJournalEntry(int index, JovSimAgentCall* out)
{
    return CSimAgentJournal::Entry(index, out) ? TRUE : FALSE;
}

void WINAPI JovSimAgentJournalClear()
{
    CSimAgentJournal::Clear();
}

} // extern "C"
