#include "ZxApiBase.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "ExportResult.h"
#include "FaultGuard.h"
#include "MonitorState.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "ZxCallWorkers.h"

#include <cwctype>

namespace {

const wchar_t kDriverKeyPrefix[] = L"Software\\KAVRI\\JOV3\\Driver\\";

std::mutex g_overrideLock;
CWideString g_libraryOverride;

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
    : m_users(0), m_extraReferences(0), m_bEnable(0), m_hInst(nullptr), m_hZxApi(-1), m_entries()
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
    std::lock_guard<std::mutex> hold(m_lifeLock);
    return InitializeLocked();
}

int CZxApiBase::InitializeLocked()
{
    CTraceLog trace(L"CZxApiBase::Initialize");
    if (!m_hInst) {
        CWideString path = ResolveLibraryPath();
        if (!path.IsEmpty()) {
            trace.Printf(L"Before:LoadLibrary(%s)\n", path.GetText());
            trace.Printf(L"strZxapiFileName = %s\n", path.GetText());
            m_hInst = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            trace.Printf(L"After:LoadLibrary(), m_hInst : %d\n", static_cast<int>(reinterpret_cast<LONG_PTR>(m_hInst)));
        }
    }
    if (m_hZxApi >= 0 || !m_hInst)
        return m_bEnable.load();

    ZxApiEntryPoints bound = {};
    static const char* const kNames[12] = {"ZXInitialize",    "ZXRelease",      "ZXGetDeviceID",
                                           "ZXGetAvailableChannel", "ZXOpenChannel", "ZXCloseChannel",
                                           "ZXSetOption",     "ZXGetOption",    "ZXReceiveCancel",
                                           "ZXGetStatus",     "ZXReceive",      "ZXSend"};
    FARPROC procs[12];
    for (int i = 0; i < 12; ++i) {
        procs[i] = GetProcAddress(m_hInst, kNames[i]);
        if (!procs[i]) {
            trace.Printf(L"entry point missing : %hs\n", kNames[i]);
            return m_bEnable.load();
        }
    }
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
    m_entries = bound;

    trace.Printf(L"Before:ZXInitialize()\n");
    m_hZxApi = Guarded(trace, L"ZXInitialize", [&]() { return bound.Initialize(); });
    if (m_hZxApi == 0)
        m_bEnable.store(1);
    trace.Printf(L"After:ZXInitialize(), m_hZxApi : %d, m_bEnable : %d\n", m_hZxApi, m_bEnable.load());
    if (m_hZxApi < 0)
        m_hZxApi = -1; // a failed start is tried again by the next user
    return m_bEnable.load();
}

void CZxApiBase::Destroy()
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    DestroyLocked();
}

void CZxApiBase::DestroyLocked()
{
    if (m_users > 0 || m_extraReferences > 0)
        return;
    CTraceLog trace(L"CZxApiBase::Destroy");
    {
        std::lock_guard<std::mutex> cache(m_csZXGetAvailableChannel);
        m_channelCache.clear();
    }
    // At process end the library may already be gone: do not call it.
    bool ending = IsProcessEnding();
    if (m_hZxApi >= 0 && m_entries.Release && !ending) {
        trace.Printf(L"Before:ZXRelease()\n");
        ZXReleaseProc release = m_entries.Release;
        int result = Guarded(trace, L"ZXRelease", [&]() { return release(); });
        trace.Printf(L"After:ZXRelease(), result : %d\n", result);
    }
    if (m_hInst && !ending) {
        trace.Printf(L"Before:FreeLibrary(%d)\n", static_cast<int>(reinterpret_cast<LONG_PTR>(m_hInst)));
        FreeLibrary(m_hInst);
        trace.Printf(L"After:FreeLibrary()\n");
    }
    m_hInst = nullptr;
    m_hZxApi = -1;
    m_bEnable.store(0);
    m_entries = ZxApiEntryPoints();
    // Nobody can make a call now: the idle helper threads end, so that they
    // do not keep the engine loaded after its host lets go of it.
    CZxCallWorkers::ReleaseAll(CZxCallWorkers::ReleaseWaitMs);
}

int CZxApiBase::Attach(ZxApiEntryPoints* entries)
{
    std::lock_guard<std::mutex> hold(m_lifeLock);
    ++m_users;
    if (!m_bEnable.load())
        InitializeLocked();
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
    std::lock_guard<std::mutex> hold(m_lifeLock);
    if (m_users > 0)
        --m_users;
    DestroyLocked();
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

int CZxApiBase::ZXGetAvailableChannel(int kind, const wchar_t* name, std::vector<ChanBuff>* list)
{
    std::lock_guard<std::mutex> hold(m_csZXGetAvailableChannel);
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
    CacheKey key = MakeKey(kind, name);
    auto cached = m_channelCache.find(key);
    if (cached != m_channelCache.end() && !cached->second.empty()) {
        if (list)
            *list = cached->second;
        trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 3\n");
        return static_cast<int>(cached->second.size());
    }
    std::string ansi;
    if (!ToAnsi(name, ansi)) {
        trace.Printf(L"PrinterName Convert Error : %d\n", static_cast<int>(GetLastError()));
        trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 4\n");
        return ZX_ERR_BAD;
    }
    m_channelCache.erase(key);
    int size = 0;
    trace.Printf(L"Before:ZXGetAvailableChannel(1st)\n");
    int count = Guarded(trace, L"ZXGetAvailableChannel(1st)",
                        [&]() { return entries.GetAvailableChannel(kind, ansi.c_str(), nullptr, &size); });
    trace.Printf(L"After:ZXGetAvailableChannel(1st), result : %d\n", count);
    if (count == -4 && size > 0) {
        const int allocated = size;
        std::vector<unsigned char> raw(static_cast<size_t>(allocated) + 1, 0);
        trace.Printf(L"Before:ZXGetAvailableChannel(2nd)\n");
        count = Guarded(trace, L"ZXGetAvailableChannel(2nd)",
                        [&]() { return entries.GetAvailableChannel(kind, ansi.c_str(), raw.data(), &size); });
        trace.Printf(L"After:ZXGetAvailableChannel(2nd), result(ChannelCount) : %d\n", count);
        if (count >= 1) {
            // Never read past what the library filled: an entry count larger
            // than the bytes returned is cut to the whole entries present.
            int filled = (size > 0 && size < allocated) ? size : allocated;
            int present = filled / static_cast<int>(sizeof(ChanBuff));
            if (count > present) {
                trace.Printf(L"channel count %d cut to %d\n", count, present);
                count = present;
            }
        }
        if (count >= 1) {
            std::vector<ChanBuff> entriesList(static_cast<size_t>(count));
            memcpy(entriesList.data(), raw.data(), static_cast<size_t>(count) * sizeof(ChanBuff));
            m_channelCache[key] = entriesList;
            if (list)
                *list = entriesList;
        }
    } else if (count >= 0) {
        // A count without the size query gives no list to read.
        count = 0;
    }
    trace.Printf(L"leave : CZxApiBase::ZXGetAvailableChannel : 5\n");
    return count;
}

CWideString CZxApiBase::ZXGetDeviceID(int kind, const wchar_t* name, int* result)
{
    std::lock_guard<std::mutex> hold(m_csZXGetDeviceID);
    CTraceLog trace(L"enter : CZxApiBase::ZXGetDeviceID");
    int last = 0;
    CWideString answer;
    ZxApiEntryPoints entries;
    if (!Snapshot(&entries) || !entries.GetDeviceID) {
        trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 1\n");
    } else if (!name) {
        trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 2\n");
    } else {
        CacheKey key = MakeKey(kind, name);
        auto cached = m_deviceIdCache.find(key);
        std::string ansi;
        if (cached != m_deviceIdCache.end() && !cached->second.IsEmpty()) {
            answer = cached->second;
            trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 3\n");
        } else if (!ToAnsi(name, ansi)) {
            trace.Printf(L"PrinterName Convert Error : %d\n", static_cast<int>(GetLastError()));
            trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 4\n");
        } else {
            m_deviceIdCache.erase(key);
            int size = 0;
            trace.Printf(L"Before:ZXGetDeviceID(1st)\n");
            last = Guarded(trace, L"ZXGetDeviceID(1st)",
                           [&]() { return entries.GetDeviceID(kind, ansi.c_str(), nullptr, &size); });
            trace.Printf(L"After:ZXGetDeviceID(1st), result : %d\n", last);
            if (last == -4 && size > 0) {
                const int allocated = size;
                std::vector<char> raw(static_cast<size_t>(allocated) + 1, '\0');
                trace.Printf(L"Before:ZXGetDeviceID(2nd)\n");
                last = Guarded(trace, L"ZXGetDeviceID(2nd)",
                               [&]() { return entries.GetDeviceID(kind, ansi.c_str(), raw.data(), &size); });
                trace.Printf(L"After:ZXGetDeviceID(2nd), result(DeviceID Length) : %d\n", last);
                if (last >= 0) {
                    raw[static_cast<size_t>(allocated)] = '\0'; // terminated whatever the library wrote
                    answer = CWideString(raw.data());
                    if (!answer.IsEmpty())
                        m_deviceIdCache[key] = answer;
                    trace.Printf(L"DeviceID : %s\n", answer.GetText());
                }
            }
            trace.Printf(L"leave : CZxApiBase::ZXGetDeviceID : 5\n");
        }
    }
    if (result)
        *result = last;
    return answer;
}

int CZxApiBase::ZXOpenChannel(int kind, const wchar_t* name, DWORD channel)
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
    trace.Printf(L"Before:ZXOpenChannel\n");
    int handle = Guarded(trace, L"ZXOpenChannel", [&]() { return entries.OpenChannel(kind, ansi.c_str(), channel); });
    trace.Printf(L"After:ZXOpenChannel, result(ChannelHandle) : %d\n", handle);
    return handle;
}
