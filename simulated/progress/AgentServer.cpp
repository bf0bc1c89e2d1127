// The simulated progress-meter agent's RPC server: answers the agent's
// remote interface from the same job script as the library, on local RPC
// (endpoint registered with the endpoint mapper) and on the named pipe
// "\pipe\<service>".
//
//   jovsim_agentsrv.exe [/service:NAME] [/ready:EVENT] [/lifetime:SECONDS] [/pipeonly]
//
// /pipeonly listens on the named pipe alone (no local RPC, nothing left in
// the endpoint mapper when the server is killed).
// /ready names an event set once the server listens; /lifetime ends the
// server after that many seconds (default 600) so that none is left behind.
#include <windows.h>
#include <rpc.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "SimAgentJobs.h"
#include "SimAgentJournal.h"
#include "progress_agent.h"

namespace {

// Written as single characters so that the array has no terminating NUL: sizeof is 15, the exact
// length that IsDummy compares.
const unsigned char kDummyData[15] = {'Q', 'D', 'M', 'A', '_', 'D', 'U', 'M',
                                      'M', 'Y', '_', 'D', 'A', 'T', 'A'};

// What a client's context handle points to. AgentLoad makes it without jobs, AgentOpen fills jobs
// in and AgentClose empties it again, so the entries that use jobs take lock first and cope with
// null. The destructor frees jobs left open.
struct ServerSession {
    std::mutex lock;
    CSimAgentJobs* jobs = nullptr;
    ~ServerSession() { delete jobs; }
};

// Shared by AgentLoad and AgentOpen, and raised with InterlockedIncrement because RPC can run
// calls on several threads at once. A first load returns 0x5A01 and an open after it 0x4A02.
LONG g_counter = 0;

ServerSession* SessionOf(PAGENT_CONTEXT context)
{
    return static_cast<ServerSession*>(context);
}

// True when the caller sent the fixed marker, which both job-information calls treat as no buffer
// at all. The size is compared first, so memcmp stays within the bytes sent.
bool IsDummy(const byte* data, unsigned long size)
{
    return size == sizeof(kDummyData) && data && memcmp(data, kDummyData, size) == 0;
}

} // namespace

extern "C" {

// The RPC stubs get and release their memory through this pair, so both functions must use the
// same heap.
void* __RPC_USER MIDL_user_allocate(size_t size)
{
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void __RPC_USER MIDL_user_free(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

// The RPC runtime calls this when a client goes away without AgentFree; deleting the session also
// deletes its jobs.
void __RPC_USER PAGENT_CONTEXT_rundown(PAGENT_CONTEXT context)
{
    delete SessionOf(context);
}

// The reserved entries answer 0 and leave no journal record. The number in each name is its place
// among the agent entries here, counted from 0, with AgentLoad at 1 and AgentFree at 2.
LONG AgentReserved0(void) { return 0; }

LONG AgentLoad(PAGENT_CONTEXT* context, const wchar_t* printer, const wchar_t* moduleName)
{
    CSimAgentJournal::Add(L"Load", 0, 0, nullptr, 0, printer);
    *context = new ServerSession();
    return 0x5A00 + InterlockedIncrement(&g_counter);
}

LONG AgentFree(PAGENT_CONTEXT* context)
{
    CSimAgentJournal::Add(L"Free", 0, 0, nullptr, 0);
    // Setting the handle to null after the delete tells the RPC runtime that the context is
    // closed; otherwise a later rundown would delete the session again.
    delete SessionOf(*context);
    *context = nullptr;
    return 1;
}

LONG AgentReserved3(PAGENT_CONTEXT, const char*) { return 0; }
LONG AgentReserved4(PAGENT_CONTEXT) { return 0; }
LONG AgentReserved5(PAGENT_CONTEXT, const char*) { return 0; }

LONG AgentOpen(PAGENT_CONTEXT context, const wchar_t* printer, const wchar_t* port, ULONG level,
               ULONG size, const byte* data)
{
    CSimAgentJournal::Add(L"Open", 0, level, data, size, printer);
    ServerSession* s = SessionOf(context);
    // The script is read into a new object before the lock is taken, so a slow file does not hold
    // up other calls, and a failed load or refused printer leaves jobs that were already open in
    // place.
    CSimAgentJobs* jobs = new CSimAgentJobs();
    if (!jobs->Load() || !jobs->AcceptsPrinter(printer)) {
        delete jobs;
        return 0;
    }
    std::lock_guard<std::mutex> hold(s->lock);
    delete s->jobs;
    s->jobs = jobs;
    return 0x4A00 + InterlockedIncrement(&g_counter);
}

// Drops the jobs but keeps the session, so AgentOpen can follow on the same context. A second
// close answers 0.
LONG AgentClose(PAGENT_CONTEXT context)
{
    CSimAgentJournal::Add(L"Close", 0, 0, nullptr, 0);
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->jobs)
        return 0;
    delete s->jobs;
    s->jobs = nullptr;
    return 1;
}

LONG AgentTest(PAGENT_CONTEXT context)
{
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    return s->jobs ? s->jobs->Test() : 0;
}

LONG AgentReserved9(PAGENT_CONTEXT) { return 0; }
LONG AgentReserved10(PAGENT_CONTEXT) { return 0; }

LONG AgentGetCurrentJob(PAGENT_CONTEXT context)
{
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    return s->jobs ? static_cast<LONG>(s->jobs->GetCurrentJob()) : 0;
}

LONG AgentTestJob(PAGENT_CONTEXT context, ULONG job)
{
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    return s->jobs ? s->jobs->TestJob(job) : 0;
}

LONG AgentSetJobInfo(PAGENT_CONTEXT context, ULONG job, ULONG id, ULONG size, const byte* data)
{
    CSimAgentJournal::Add(L"SetJobInfo", job, id, data, size);
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->jobs)
        return 0;
    // The marker becomes a null pointer with size 0. Ids 201 to 203 then answer 0, while other ids
    // still answer 1 for a known job.
    if (IsDummy(data, size))
        return s->jobs->SetJobInfo(job, id, nullptr, 0);
    return s->jobs->SetJobInfo(job, id, data, size);
}

LONG AgentReserved14(PAGENT_CONTEXT, ULONG) { return 0; }

LONG AgentGetJobInfo(PAGENT_CONTEXT context, ULONG job, ULONG id, ULONG size, byte* data, ULONG* needed)
{
    CSimAgentJournal::Add(L"GetJobInfo", job, id, data, size);
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->jobs)
        return 0;
    DWORD need = 0;
    // With the marker this is a size query: the result is 0 and needed gets the size, such as 130
    // for the text of id 23.
    LONG result = IsDummy(data, size) ? s->jobs->GetJobInfo(job, id, nullptr, 0, &need)
                                      : s->jobs->GetJobInfo(job, id, data, size, &need);
    *needed = need;
    return result;
}

LONG AgentStartProgress(PAGENT_CONTEXT context, ULONG job)
{
    CSimAgentJournal::Add(L"StartProgress", job, 0, nullptr, 0);
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    return s->jobs ? s->jobs->StartProgress(job) : 0;
}

LONG AgentEndProgress(PAGENT_CONTEXT context, ULONG job)
{
    CSimAgentJournal::Add(L"EndProgress", job, 0, nullptr, 0);
    ServerSession* s = SessionOf(context);
    std::lock_guard<std::mutex> hold(s->lock);
    return s->jobs ? s->jobs->EndProgress(job) : 0;
}

LONG AgentReserved18(PAGENT_CONTEXT) { return 0; }

} // extern "C"

namespace {
// The match ignores case and covers the prefix with its colon: "/ready:EV1" gives "EV1". The first
// match wins, and an empty value looks the same as a missing option.
std::wstring Option(int argc, wchar_t** argv, const wchar_t* name)
{
    size_t n = wcslen(name);
    for (int i = 1; i < argc; ++i)
        if (_wcsnicmp(argv[i], name, n) == 0)
            return argv[i] + n;
    return std::wstring();
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring service = Option(argc, argv, L"/service:");
    if (service.empty())
        service = L"KAVRI_PM_RPCV2_02";
    std::wstring ready = Option(argc, argv, L"/ready:");
    std::wstring lifetime = Option(argc, argv, L"/lifetime:");
    DWORD seconds = lifetime.empty() ? 600 : wcstoul(lifetime.c_str(), nullptr, 10);

    bool pipeOnly = false;
    for (int i = 1; i < argc; ++i)
        if (_wcsicmp(argv[i], L"/pipeonly") == 0)
            pipeOnly = true;

    std::wstring endpoint = L"\\pipe\\" + service;
    // Each set-up step runs only while status is still RPC_S_OK, and step names the latest one
    // tried, so the message below points at the step that failed.
    RPC_STATUS status = RPC_S_OK;
    const wchar_t* step = L"local RPC";
    if (!pipeOnly)
        status = RpcServerUseProtseqW(reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncalrpc")),
                                      RPC_C_PROTSEQ_MAX_REQS_DEFAULT, nullptr);
    if (status == RPC_S_OK) {
        step = L"named pipe";
        status = RpcServerUseProtseqEpW(reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncacn_np")),
                                        RPC_C_PROTSEQ_MAX_REQS_DEFAULT,
                                        reinterpret_cast<RPC_WSTR>(&endpoint[0]), nullptr);
    }
    if (status == RPC_S_OK) {
        step = L"interface";
        status = RpcServerRegisterIf(ProgressAgentRpc_v1_0_s_ifspec, nullptr, nullptr);
    }
    RPC_BINDING_VECTOR* bindings = nullptr;
    if (status == RPC_S_OK && !pipeOnly) {
        step = L"bindings";
        // This comes after the protocol sequences are set up, because the vector lists the
        // bindings they created. Local RPC has no fixed endpoint here, so clients find it through
        // the mapper.
        status = RpcServerInqBindings(&bindings);
    }
    if (status == RPC_S_OK && !pipeOnly) {
        // The endpoint mapper is a service of its own that the system starts
        // on the first registration; while it is still coming up (a loaded
        // machine, or just after the system started) it cannot be reached,
        // and a service that starts beside it tries again for a while.
        step = L"endpoint mapper";
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            status = RpcEpRegisterW(ProgressAgentRpc_v1_0_s_ifspec, bindings, nullptr,
                                    reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"simulated progress agent")));
            // Only an unreachable mapper is tried again, every 100 ms for about 30 seconds;
            // success or another error ends the loop at once.
            if (status != RPC_S_SERVER_UNAVAILABLE || GetTickCount64() - start > 30000)
                break;
            Sleep(100);
        }
    }
    if (status == RPC_S_OK) {
        step = L"listening";
        // TRUE makes the call return at once while the runtime's threads serve clients, leaving
        // this thread free to signal readiness and time the lifetime.
        status = RpcServerListen(1, RPC_C_LISTEN_MAX_CALLS_DEFAULT, TRUE);
    }
    if (status != RPC_S_OK) {
        fwprintf(stderr, L"agent server: RPC set-up failed at the %ls with %lu\n", step,
                 static_cast<unsigned long>(status));
        return 1;
    }
    if (!ready.empty()) {
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    Sleep(seconds * 1000);
    // The vector is null with /pipeonly. Otherwise the endpoints are unregistered while the vector
    // still exists, and before listening stops.
    if (bindings) {
        RpcEpUnregister(ProgressAgentRpc_v1_0_s_ifspec, bindings, nullptr);
        RpcBindingVectorFree(&bindings);
    }
    RpcMgmtStopServerListening(nullptr);
    return 0;
}
