#include "ZxApiBase.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "ExportResult.h"
#include "FaultGuard.h"
#include "MonitorState.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "ZxApi.h"
#include "ZxBoundedCall.h"
#include "ZxCallWorkers.h"

#include <chrono>
#include <cwctype>

namespace {

const wchar_t kDriverKeyPrefix[] = L"Software\\KAVRI\\JOV3\\Driver\\";

std::mutex g_overrideLock;
CWideString g_libraryOverride;
std::atomic<DWORD> g_testCallLimitMs(0);

// GetProcAddress gives a generic pointer; the library's real type is known.
template <class T>
T ProcAs(FARPROC proc)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(proc));
}

template <class F>
int Guarded(CTraceLog& trace, const wchar_t* callName, F&& call)
{
    int result = CFaultGuard::Run(call, ZX_ERR_FAULT);
    if (result == ZX_ERR_FAULT)
        trace.Printf(L"Exception Error : %s\n", callName);
    return result;
}

} // namespace

CZxApiBase& CZxApiBase::Instance()
{
    static CZxApiBase base(false);
    return base;
}

CZxApiBase::CZxApiBase(bool initialize)
    : m_phase(PhaseIdle), m_calls(0), m_users(0), m_extraReferences(0), m_bEnable(0), m_hInst(nullptr), m_hZxApi(-1),
      m_entries()
{
    CTraceLog trace(L"CZxApiBase::CZxApiBase");
    if (initialize)
        Initialize();
}

CZxApiBase::~CZxApiBase()
{
    // The process's binding is destroyed from the engine's entry function
    // (process end, or a host unloading the engine while a monitoring still
    // holds the library). Nothing in another library may be called there:
    // the library was released by its last user, or it stays loaded.
    std::lock_guard<std::mutex> hold(m_lifeLock);
    m_calls = 0;
    m_users = 0;
    m_extraReferences = 0;
    m_hInst = nullptr;
    m_hZxApi = -1;
    m_bEnable.store(0);
    m_entries = ZxApiEntryPoints();
}

void CZxApiBase::SetLibraryPathOverride(const wchar_t* path)
{
    std::lock_guard<std::mutex> hold(g_overrideLock);
    g_libraryOverride = path ? path : L"";
}

CWideString CZxApiBase::ResolveLibraryPath()
{
    CTraceLog trace(L"CZxApiBase::ResolveLibraryPath");
    {
        std::lock_guard<std::mutex> hold(g_overrideLock);
        if (!g_libraryOverride.IsEmpty())
            return IsFullPath(g_libraryOverride) ? g_libraryOverride : CWideString();
    }
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    if (info.GetDriverName().IsEmpty())
        return CWideString();
    CWideString keyPath = kDriverKeyPrefix;
    keyPath += info.GetDriverName();
    CDatReader reader;
    CWideString value = reader.GetPrivateRegString(info.GetPrinterName(), keyPath, L"ZXAPI32");
    if (value.IsEmpty())
        return CWideString();
    if (IsFullPath(value))
        return value;
    wchar_t install[MAX_PATH] = {};
    if (!GetInstallPath(install, MAX_PATH, info.GetDriverName(), info.GetModelID(), info.GetPrinterName()) ||
        !install[0]) {
        // Without the install folder the name is relative: loading it would
        // search the current folder and the path. The library counts as missing.
        trace.Printf(L"no install folder for %s\n", value.GetText());
        return CWideString();
    }
    install[MAX_PATH - 1] = L'\0';
    CWideString full = install;
    bool folderEnds = full.GetLength() > 0 && full.CharAt(full.GetLength() - 1) == L'\\';
    bool valueStarts = value.CharAt(0) == L'\\';
    if (folderEnds && valueStarts)
        full += value.SubStringFrom(1);
    else if (!folderEnds && !valueStarts)
        full += L'\\', full += value;
    else
        full += value;
    return IsFullPath(full) ? full : CWideString();
}

int CZxApiBase::Initialize()
{
    std::unique_lock<std::mutex> hold(m_lifeLock);
    LoadLocked(hold);
    return m_bEnable.load();
}

bool CZxApiBase::WaitIdleLocked(std::unique_lock<std::mutex>& hold)
{
    // A load or an unload of another thread runs without the lock; it is
    // waited for within the bound of a library call.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CallLimit(QueryLimitMs));
    return m_phaseChanged.wait_until(hold, deadline, [this]() { return m_phase == PhaseIdle; });
}

void CZxApiBase::LoadLocked(std::unique_lock<std::mutex>& hold)
{
    if (!WaitIdleLocked(hold) || m_bEnable.load())
        return;
    // Initialised with a result that is not 0: not tried again.
    if (m_hInst && m_hZxApi >= 0)
        return;
    m_phase = PhaseLoading;
    HMODULE instance = m_hInst;
    hold.unlock();

    // The load, the binding and ZXInitialize run without the lock, so that
    // a library that takes long there holds up no other printer's calls.
    CTraceLog trace(L"CZxApiBase::Initialize");
    if (!instance) {
        CWideString path = ResolveLibraryPath();
        if (!path.IsEmpty()) {
            trace.Printf(L"Before:LoadLibrary(%s)\n", path.GetText());
            trace.Printf(L"strZxapiFileName = %s\n", path.GetText());
            instance = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            trace.Printf(L"After:LoadLibrary(), m_hInst : %d\n",
                         static_cast<int>(reinterpret_cast<LONG_PTR>(instance)));
        }
    }
    ZxApiEntryPoints bound = {};
    bool complete = instance != nullptr;
    static const char* const kNames[12] = {"ZXInitialize",    "ZXRelease",      "ZXGetDeviceID",
                                           "ZXGetAvailableChannel", "ZXOpenChannel", "ZXCloseChannel",
                                           "ZXSetOption",     "ZXGetOption",    "ZXReceiveCancel",
                                           "ZXGetStatus",     "ZXReceive",      "ZXSend"};
    FARPROC procs[12] = {};
    for (int i = 0; complete && i < 12; ++i) {
        procs[i] = GetProcAddress(instance, kNames[i]);
        if (!procs[i]) {
            trace.Printf(L"entry point missing : %hs\n", kNames[i]);
            complete = false;
        }
    }
    int initialized = -1;
    if (complete) {
        bound.Initialize = ProcAs<ZXInitializeProc>(procs[0]);
        bound.Release = ProcAs<ZXReleaseProc>(procs[1]);
        bound.GetDeviceID = ProcAs<ZXGetDeviceIDProc>(procs[2]);
        bound.GetAvailableChannel = ProcAs<ZXGetAvailableChannelProc>(procs[3]);
        bound.OpenChannel = ProcAs<ZXOpenChannelProc>(procs[4]);
        bound.CloseChannel = ProcAs<ZXCloseChannelProc>(procs[5]);
        bound.SetOption = ProcAs<ZXSetOptionProc>(procs[6]);
        bound.GetOption = ProcAs<ZXGetOptionProc>(procs[7]);
        bound.ReceiveCancel = ProcAs<ZXReceiveCancelProc>(procs[8]);
        bound.GetStatus = ProcAs<ZXGetStatusProc>(procs[9]);
        bound.Receive = ProcAs<ZXReceiveProc>(procs[10]);
        bound.Send = ProcAs<ZXSendProc>(procs[11]);
        trace.Printf(L"Before:ZXInitialize()\n");
        initialized = Guarded(trace, L"ZXInitialize", [&]() { return bound.Initialize(); });
        trace.Printf(L"After:ZXInitialize(), m_hZxApi : %d, m_bEnable : %d\n", initialized, initialized == 0 ? 1 : 0);
    }

    hold.lock();
    m_hInst = instance;
    if (complete) {
        m_entries = bound;
        // A failed start is tried again by the next user.
        m_hZxApi = initialized < 0 ? -1 : initialized;
        if (initialized == 0)
            m_bEnable.store(1);
    }
    m_phase = PhaseIdle;
    m_phaseChanged.notify_all();
}

void CZxApiBase::Destroy()
{
    std::unique_lock<std::mutex> hold(m_lifeLock);
    UnloadIfUnused(hold);
}

void CZxApiBase::UnloadIfUnused(std::unique_lock<std::mutex>& hold)
{
    // A call still inside the library (one its caller gave up on) keeps it:
    // the call's end, on its helper, comes back here. So does a load or an
    // unload in progress: its own end looks again.
    if (m_users > 0 || m_extraReferences > 0 || m_calls > 0 || m_phase != PhaseIdle)
        return;
    const bool loaded = m_hInst != nullptr || m_hZxApi >= 0;
    HMODULE instance = m_hInst;
    ZXReleaseProc release = m_hZxApi >= 0 ? m_entries.Release : nullptr;
    // Nothing can start a call from here on (BeginCall needs the library).
    m_hZxApi = -1;
    m_bEnable.store(0);
    m_entries = ZxApiEntryPoints();
    if (loaded)
        m_phase = PhaseUnloading;
    hold.unlock();

    if (loaded) {
        // ZXRelease and FreeLibrary run without the lock: a release that
        // blocks holds up no thread that only wants to know the binding.
        CTraceLog trace(L"CZxApiBase::Destroy");
        {
            std::lock_guard<std::mutex> cache(m_csZXGetAvailableChannel);
            m_channelCache.clear();
        }
        // At process end the library may already be gone: do not call it.
        const bool ending = IsProcessEnding();
        if (release && !ending) {
            trace.Printf(L"Before:ZXRelease()\n");
            int result = Guarded(trace, L"ZXRelease", [&]() { return release(); });
            trace.Printf(L"After:ZXRelease(), result : %d\n", result);
        }
        // The library's handles are gone with it.
        CZxGivenUpCalls::ForgetChannels();
        if (instance && !ending) {
            trace.Printf(L"Before:FreeLibrary(%d)\n", static_cast<int>(reinterpret_cast<LONG_PTR>(instance)));
            FreeLibrary(instance);
            trace.Printf(L"After:FreeLibrary()\n");
        }
        hold.lock();
        m_hInst = nullptr;
        m_phase = PhaseIdle;
        m_phaseChanged.notify_all();
        hold.unlock();
    }
    // Nobody can make a call now: the idle helper threads end, so that they
    // do not keep the engine loaded after its host lets go of it. The wait
    // for them holds no lock.
    CZxCallWorkers::ReleaseAll(CZxCallWorkers::ReleaseWaitMs);
}

int CZxApiBase::Attach(ZxApiEntryPoints* entries)
{
    std::unique_lock<std::mutex> hold(m_lifeLock);
    ++m_users;
    if (!m_bEnable.load())
        LoadLocked(hold);
    if (entries)
        *entries = ZxApiEntryPoints();
    if (m_bEnable.load()) {
        const ZxApiEntryPoints& e = m_entries;
        bool complete = e.Initialize && e.Release && e.GetDeviceID && e.OpenChannel && e.CloseChannel &&
                        e.SetOption && e.GetOption && e.ReceiveCancel && e.GetStatus && e.Receive && e.Send;
        if (!complete)
            m_bEnable.store(0);
        else if (entries)
            *entries = m_entries;
    }
    return m_bEnable.load();
}

void CZxApiBase::Detach()
{
    std::unique_lock<std::mutex> hold(m_lifeLock);
    if (m_users > 0)
        --m_users;
    UnloadIfUnused(hold);
}

unsigned CZxApiBase::AddReference()
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    ++m_extraReferences;
    return m_users + m_extraReferences;
}

unsigned CZxApiBase::ReleaseReference()
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    if (m_extraReferences > 0)
        --m_extraReferences;
    return m_users + m_extraReferences;
}

unsigned CZxApiBase::GetReferenceCount() const
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    return m_users + m_extraReferences;
}

bool CZxApiBase::BeginCall()
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    if (!m_hInst || !m_bEnable.load())
        return false;
    ++m_calls;
    return true;
}

void CZxApiBase::EndCall()
{
    std::unique_lock<std::mutex> hold(m_lifeLock);
    if (m_calls > 0)
        --m_calls;
    UnloadIfUnused(hold);
}

unsigned CZxApiBase::GetCallsInFlight() const
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    return m_calls;
}

DWORD CZxApiBase::CallLimit(DWORD normal)
{
    const DWORD test = g_testCallLimitMs.load();
    return test ? test : normal;
}

void CZxApiBase::SetTestCallLimit(DWORD ms) { g_testCallLimitMs.store(ms); }

void CZxApiBase::ForgetDeviceIds()
{
    std::lock_guard<std::mutex> hold(m_csZXGetDeviceID);
    m_deviceIdCache.clear();
}

bool CZxApiBase::Query(std::mutex& lock, QueryMap& queries, const CacheKey& key, int turnKind,
                       const std::function<CZxBoundedCall*()>& make, const volatile LONG* abandoned,
                       CZxBoundedCall** out)
{
    *out = nullptr;
    const CZxQueryTurn::Kind turn = static_cast<CZxQueryTurn::Kind>(turnKind);
    const CZxGivenUpCalls::Kind kind =
        turn == CZxQueryTurn::DeviceId ? CZxGivenUpCalls::DeviceId : CZxGivenUpCalls::ChannelList;
    std::wstring printer;
    try {
        printer = CZxGivenUpCalls::PrinterKey(key.first, key.second.c_str());
    } catch (...) {
        return false;
    }
    // A query of the printer given up earlier is still in the library (its
    // late answer fills the cache), or the printer's given-up calls take
    // its share: answered at once.
    if (!CZxGivenUpCalls::MayStart(printer, kind))
        return false;
    CZxBoundedCall* call = nullptr;
    bool mine = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = queries.find(key);
        if (found != queries.end()) {
            call = found->second;
            call->AddRef();
        } else {
            call = make();
            if (!call)
                return false;
            call->SetPlace(printer, kind);
            call->AddRef(); // the map's share
            queries[key] = call;
            mine = true;
        }
    }
    const DWORD limit = CallLimit(QueryLimitMs);
    bool returned;
    if (mine) {
        // One query of this kind in the library at a time, whatever the
        // name: the turn is waited for within the call's own bound.
        const ULONGLONG start = GetTickCount64();
        if (!CZxQueryTurn::Take(turn, limit, abandoned)) {
            EndQuery(lock, queries, key, call);
            call->Release();
            return false;
        }
        call->HoldTurn(turn);
        const ULONGLONG waited = GetTickCount64() - start;
        returned = call->RunAndWait(*this, waited < limit ? static_cast<DWORD>(limit - waited) : 0, abandoned);
        if (!returned && !call->WasHandedOver()) {
            EndQuery(lock, queries, key, call);
            call->Release();
            return false;
        }
    } else {
        returned = call->Wait(limit, abandoned);
    }
    if (!returned) {
        // Counted for the printer until it returns (and leaves the map).
        call->GiveUp();
        call->Release();
        return false;
    }
    *out = call;
    return true;
}

void CZxApiBase::EndQuery(std::mutex& lock, QueryMap& queries, const CacheKey& key, CZxBoundedCall* call)
{
    CZxBoundedCall* held = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = queries.find(key);
        if (found != queries.end() && found->second == call) {
            held = found->second;
            queries.erase(found);
        }
    }
    if (held)
        held->Release();
}

HMODULE CZxApiBase::GetModule() const
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    return m_hInst;
}

bool CZxApiBase::Snapshot(ZxApiEntryPoints* entries) const
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    *entries = m_entries;
    return m_bEnable.load() != 0;
}

CZxApiBase::CacheKey CZxApiBase::MakeKey(int kind, const wchar_t* name)
{
    std::wstring folded(name ? name : L"");
    // Printer and port names compare without case, as the spooler does.
    if (!folded.empty())
        CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
    return CacheKey(kind, folded);
}

bool CZxApiBase::ToAnsi(const wchar_t* name, std::string& out)
{
    int chars = static_cast<int>(wcslen(name));
    std::vector<char> buffer(static_cast<size_t>(chars) * 2 + 1, '\0');
    int written = chars == 0 ? 0
                             : WideCharToMultiByte(CP_ACP, 0, name, chars, buffer.data(),
                                                   static_cast<int>(buffer.size()) - 1, nullptr, nullptr);
    if (chars != 0 && written <= 0)
        return false;
    out.assign(buffer.data(), static_cast<size_t>(written));
    return true;
}

int CZxApiBase::ZXGetAvailableChannel(int kind, const wchar_t* name, std::vector<ChanBuff>* list,
                                      const volatile LONG* abandoned)
{
    CTraceLog trace(L"enter : CZxApiBase::ZXGetAvailableChannel");
    if (list)
        list->clear();
    ZxApiEntryPoints entries;
    if (!Snapshot(&entries) || !entries.GetAvailableChannel) {
        trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 1\n");
        return ZX_ERR_BAD;
    }
    if (!name) {
        trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 2\n");
        return ZX_ERR_BAD;
    }
    const CacheKey key = MakeKey(kind, name);
    {
        std::lock_guard<std::mutex> hold(m_csZXGetAvailableChannel);
        auto cached = m_channelCache.find(key);
        if (cached != m_channelCache.end() && !cached->second.empty()) {
            if (list)
                *list = cached->second;
            trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 3\n");
            return static_cast<int>(cached->second.size());
        }
    }
    std::string ansi;
    if (!ToAnsi(name, ansi)) {
        trace.Printf(L"PrinterName Convert Error : %d\n", static_cast<int>(GetLastError()));
        trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 4\n");
        return ZX_ERR_BAD;
    }
    // Both calls of the two-call rule run on the helper; the answer goes to
    // the cache there, so that a late one is kept for the next query.
    auto make = [&]() -> CZxBoundedCall* {
        CZxBoundedCall* call = CZxBoundedCall::Create([entries, kind, ansi](CZxBoundedCall& c) {
            int size = 0;
            int count = entries.GetAvailableChannel(kind, ansi.c_str(), nullptr, &size);
            if (count == -4 && size > 0) {
                const int allocated = size;
                std::vector<unsigned char> raw(static_cast<size_t>(allocated) + 1, 0);
                count = entries.GetAvailableChannel(kind, ansi.c_str(), raw.data(), &size);
                if (count >= 1) {
                    // Never read past what the library filled: an entry count
                    // larger than the bytes returned is cut to the whole entries.
                    int filled = (size > 0 && size < allocated) ? size : allocated;
                    int present = filled / static_cast<int>(sizeof(ChanBuff));
                    if (count > present)
                        count = present;
                }
                if (count >= 1)
                    c.buffer.assign(raw.begin(), raw.begin() + static_cast<long>(count * sizeof(ChanBuff)));
            } else if (count >= 0) {
                // A count without the size query gives no list to read.
                count = 0;
            }
            c.size = count;
            return count;
        });
        if (call)
            call->onReturn = [this, key](CZxBoundedCall& c) {
                std::vector<ChanBuff> found;
                if (c.size >= 1 && c.buffer.size() >= static_cast<size_t>(c.size) * sizeof(ChanBuff)) {
                    found.resize(static_cast<size_t>(c.size));
                    memcpy(found.data(), c.buffer.data(), static_cast<size_t>(c.size) * sizeof(ChanBuff));
                }
                {
                    std::lock_guard<std::mutex> hold(m_csZXGetAvailableChannel);
                    if (!found.empty())
                        m_channelCache[key] = found;
                }
                EndQuery(m_csZXGetAvailableChannel, m_channelQueries, key, &c);
            };
        return call;
    };
    trace.Printf(L"Before:ZXGetAvailableChannel\n");
    int count = CZxApi::ZX_ERR_ABANDONED;
    CZxBoundedCall* call = nullptr;
    if (Query(m_csZXGetAvailableChannel, m_channelQueries, key, CZxQueryTurn::ChannelList, make, abandoned, &call)) {
        count = call->Result();
        if (count == ZX_ERR_FAULT)
            trace.Printf(L"Exception Error : ZXGetAvailableChannel\n");
        if (count >= 1 && list && call->buffer.size() >= static_cast<size_t>(count) * sizeof(ChanBuff)) {
            list->resize(static_cast<size_t>(count));
            memcpy(list->data(), call->buffer.data(), static_cast<size_t>(count) * sizeof(ChanBuff));
        }
        call->Release();
    } else {
        trace.Printf(L"no answer within the bound (or an earlier query is still in the library)\n");
    }
    trace.Printf(L"After:ZXGetAvailableChannel, result(ChannelCount) : %d\n", count);
    return count;
}

CWideString CZxApiBase::ZXGetDeviceID(int kind, const wchar_t* name, int* result, const volatile LONG* abandoned)
{
    CTraceLog trace(L"enter : CZxApiBase::ZXGetDeviceID");
    int last = 0;
    CWideString answer;
    ZxApiEntryPoints entries;
    std::string ansi;
    if (!Snapshot(&entries) || !entries.GetDeviceID) {
        trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 1\n");
    } else if (!name) {
        trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 2\n");
    } else {
        const CacheKey key = MakeKey(kind, name);
        bool ask = true;
        {
            std::lock_guard<std::mutex> hold(m_csZXGetDeviceID);
            auto cached = m_deviceIdCache.find(key);
            if (cached != m_deviceIdCache.end() && !cached->second.IsEmpty()) {
                answer = cached->second;
                ask = false;
                trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 3\n");
            }
        }
        if (ask && !ToAnsi(name, ansi)) {
            trace.Printf(L"PrinterName Convert Error : %d\n", static_cast<int>(GetLastError()));
            trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 4\n");
            ask = false;
        }
        if (ask) {
            auto make = [&]() -> CZxBoundedCall* {
                CZxBoundedCall* call = CZxBoundedCall::Create([entries, kind, ansi](CZxBoundedCall& c) {
                    int size = 0;
                    int r = entries.GetDeviceID(kind, ansi.c_str(), nullptr, &size);
                    if (r == -4 && size > 0) {
                        const int allocated = size;
                        std::vector<char> raw(static_cast<size_t>(allocated) + 1, '\0');
                        r = entries.GetDeviceID(kind, ansi.c_str(), raw.data(), &size);
                        if (r >= 0) {
                            raw[static_cast<size_t>(allocated)] = '\0'; // terminated whatever the library wrote
                            c.text = raw.data();
                        }
                    }
                    return r;
                });
                if (call)
                    call->onReturn = [this, key](CZxBoundedCall& c) {
                        const CWideString id(c.text.c_str());
                        {
                            std::lock_guard<std::mutex> hold(m_csZXGetDeviceID);
                            if (!id.IsEmpty())
                                m_deviceIdCache[key] = id;
                        }
                        EndQuery(m_csZXGetDeviceID, m_deviceIdQueries, key, &c);
                    };
                return call;
            };
            trace.Printf(L"Before:ZXGetDeviceID\n");
            CZxBoundedCall* call = nullptr;
            if (Query(m_csZXGetDeviceID, m_deviceIdQueries, key, CZxQueryTurn::DeviceId, make, abandoned, &call)) {
                last = call->Result();
                if (last == ZX_ERR_FAULT)
                    trace.Printf(L"Exception Error : ZXGetDeviceID\n");
                else if (last >= 0)
                    answer = CWideString(call->text.c_str());
                call->Release();
                trace.Printf(L"After:ZXGetDeviceID, result(DeviceID Length) : %d\n", last);
                trace.Printf(L"DeviceID : %s\n", answer.GetText());
            } else {
                last = CZxApi::ZX_ERR_ABANDONED;
                trace.Printf(L"no answer within the bound (or an earlier query is still in the library)\n");
            }
            trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 5\n");
        }
    }
    if (result)
        *result = last;
    return answer;
}

int CZxApiBase::ZXOpenChannel(int kind, const wchar_t* name, DWORD channel, const volatile LONG* abandoned)
{
    CTraceLog trace(L"CZxApiBase::ZXOpenChannel");
    ZxApiEntryPoints entries;
    if (!Snapshot(&entries) || !entries.OpenChannel || !name || !name[0])
        return ZX_ERR_BAD;
    std::string ansi;
    if (!ToAnsi(name, ansi)) {
        trace.Printf(L"PrinterName Convert Error : %d\n", static_cast<int>(GetLastError()));
        return ZX_ERR_BAD;
    }
    std::wstring printer;
    try {
        printer = CZxGivenUpCalls::PrinterKey(kind, name);
    } catch (...) {
        return ZX_ERR_FAULT;
    }
    // An open of this printer given up earlier (by any user) is still in
    // the library, or the printer's given-up calls take its share: answered
    // at once.
    if (!CZxGivenUpCalls::MayStart(printer, CZxGivenUpCalls::Open)) {
        trace.Printf(L"calls of the printer given up earlier are still in the library\n");
        return CZxApi::ZX_ERR_ABANDONED;
    }
    CZxBoundedCall* call = CZxBoundedCall::Create(
        [entries, kind, ansi, channel](CZxBoundedCall&) { return entries.OpenChannel(kind, ansi.c_str(), channel); });
    if (!call)
        return ZX_ERR_FAULT;
    call->SetPlace(printer, CZxGivenUpCalls::Open);
    trace.Printf(L"Before:ZXOpenChannel\n");
    int handle = CZxApi::ZX_ERR_ABANDONED;
    if (call->RunAndWait(*this, CallLimit(QueryLimitMs), abandoned)) {
        handle = call->Result();
        if (handle == ZX_ERR_FAULT)
            trace.Printf(L"Exception Error : ZXOpenChannel\n");
    } else if (call->WasHandedOver() && !call->CloseAfterReturn(entries.CloseChannel, 0)) {
        // It returned just now: the handle is this caller's after all.
        handle = call->Result();
    } else if (call->WasHandedOver()) {
        // The handle it returns later is closed by its helper.
        call->GiveUp();
    }
    call->Release();
    // The handle's calls count for this printer from now on, also when the
    // library gives out a number that another printer's closed channel had.
    if (handle > 0)
        CZxGivenUpCalls::ChannelOpened(handle, kind, name);
    trace.Printf(L"After:ZXOpenChannel, result(ChannelHandle) : %d\n", handle);
    return handle;
}
