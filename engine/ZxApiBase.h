// The process's one binding of the communication library. It loads the
// library by full path, binds its entry points, initialises it, caches each
// printer's channel list and device identifier, and unloads the library when
// the last user is gone. Users are CZxApi objects (each one counts while it
// lives), the extra references of a running monitoring and the calls in
// flight (a bounded call given up by its caller still counts until it
// returns); the library is released (ZXRelease) and unloaded only when none
// of them remains, by the last one to go. The load, ZXInitialize, ZXRelease,
// the unload and the wait for idle helpers run without the binding's lock. Every call into the library is
// guarded (a fault becomes -99), and every call that may wait for a printer
// is bounded (CZxBoundedCall): no lock that another printer's calls need is
// held across it.
#pragma once

#include "WideString.h"
#include "ZxApiTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CZxBoundedCall;

class CZxApiBase {
public:
    explicit CZxApiBase(bool initialize = false);
    virtual ~CZxApiBase();
    CZxApiBase(const CZxApiBase&) = delete;
    CZxApiBase& operator=(const CZxApiBase&) = delete;

    static CZxApiBase& Instance();

    // Loads, binds and initialises the library when not yet done; returns
    // the enable flag.
    int Initialize();
    // Unloads when no user and no reference remains; else nothing.
    void Destroy();

    // A new user (CZxApi): counted, the library initialised when disabled,
    // and the entry points copied when enabled. Returns the enable flag.
    int Attach(ZxApiEntryPoints* entries);
    // A user goes; the last one unloads the library.
    void Detach();
    // Extra references of a monitoring: nothing is loaded or unloaded here.
    unsigned AddReference();
    unsigned ReleaseReference();
    unsigned GetReferenceCount() const;
    // A bounded call enters the library (false: nothing is bound) and
    // leaves it; the last of users and calls releases the library.
    bool BeginCall();
    void EndCall();
    unsigned GetCallsInFlight() const;

    int IsEnable() const { return m_bEnable.load(); }
    HMODULE GetModule() const;

    // Channel list of a printer or port (kind 1 / 0): the entry count, the
    // list copied into *list; -1 disabled or bad argument, -99 a fault, else
    // the library's result. Cached per kind and name until unload. Bounded
    // by QueryLimitMs and *abandoned (when given): then -10, and -10 at once
    // while an earlier query of the same name is still inside the library
    // (its late answer fills the cache). One channel-list query of any name
    // is in the library at a time (CZxQueryTurn): the turn is waited for
    // within the same bound.
    int ZXGetAvailableChannel(int kind, const wchar_t* name, std::vector<ChanBuff>* list,
                              const volatile LONG* abandoned = nullptr);
    // Device identifier of a printer or port; empty on failure. *result is
    // the library's answer (0 after a cached one, -10 given up as above).
    // Cached per kind and name for the life of the process. One at a time
    // in the library, like the channel-list queries (a turn of its own).
    CWideString ZXGetDeviceID(int kind, const wchar_t* name, int* result, const volatile LONG* abandoned = nullptr);
    // Drops every cached device identifier, so that the next query asks the
    // library again. For tests whose simulated printer changes what it
    // reports within one process; the system itself never calls it.
    void ForgetDeviceIds();
    // A channel handle (above 0 usable); -1 disabled or no name, -99 a fault,
    // -10 given up (QueryLimitMs; a handle it returns later is closed), and
    // -10 at once while an open of the same printer that was given up is
    // still in the library or the printer's given-up calls take its share
    // (CZxGivenUpCalls). The wait ends early, as a given-up open, once
    // *abandoned (when given) is non-zero.
    int ZXOpenChannel(int kind, const wchar_t* name, DWORD channel, const volatile LONG* abandoned = nullptr);

    // The bound of a call that may wait for a printer: `normal`, or the
    // limit a test set for every such call (0: none).
    static DWORD CallLimit(DWORD normal);
    static void SetTestCallLimit(DWORD ms);
    enum : DWORD { QueryLimitMs = 10000 }; // device id, channel list, open, close, cancel

    // The library file to load instead of the one named by the driver's
    // set-up data (a full path; null or empty: back to the set-up data).
    static void SetLibraryPathOverride(const wchar_t* path);
    // The full path the next load would use; empty when there is none.
    static CWideString ResolveLibraryPath();

private:
    typedef std::pair<int, std::wstring> CacheKey;
    static CacheKey MakeKey(int kind, const wchar_t* name);
    static bool ToAnsi(const wchar_t* name, std::string& out);
    // Load, bind and initialise, or release and unload, with `hold`
    // released across the library's calls and the loader's; the phase tells
    // other threads, which wait for it within a call's bound.
    void LoadLocked(std::unique_lock<std::mutex>& hold);
    void UnloadIfUnused(std::unique_lock<std::mutex>& hold);
    bool WaitIdleLocked(std::unique_lock<std::mutex>& hold);
    bool Snapshot(ZxApiEntryPoints* entries) const;

    // References, calls, the module, the entry points and the phase; never
    // held across a library call, a load, an unload or a wait for a thread.
    mutable std::mutex m_lifeLock;
    std::condition_variable m_phaseChanged;
    enum Phase { PhaseIdle, PhaseLoading, PhaseUnloading };
    Phase m_phase;
    // Held only around the caches and the sets of names whose query is in
    // the library, never across a library call.
    std::mutex m_csZXGetAvailableChannel;
    std::mutex m_csZXGetDeviceID;

    std::map<CacheKey, std::vector<ChanBuff>> m_channelCache;
    std::map<CacheKey, CWideString> m_deviceIdCache;
    // A query of a name in the library (one share held here): later callers
    // of the same name wait for it (each within its own bound), or, once a
    // caller gave up on it, answer at once until it returns (it counts for
    // its printer among the given-up calls, CZxGivenUpCalls).
    typedef std::map<CacheKey, CZxBoundedCall*> QueryMap;
    QueryMap m_channelQueries;
    QueryMap m_deviceIdQueries;
    // Runs the query made by `make` for the key, or waits for the one in
    // flight. True when it returned: *out is then the call (one share).
    // turnKind: the CZxQueryTurn kind the query waits its turn for.
    bool Query(std::mutex& lock, QueryMap& queries, const CacheKey& key, int turnKind,
               const std::function<CZxBoundedCall*()>& make, const volatile LONG* abandoned, CZxBoundedCall** out);
    void EndQuery(std::mutex& lock, QueryMap& queries, const CacheKey& key, CZxBoundedCall* call);

    unsigned m_calls;
    unsigned m_users;
    unsigned m_extraReferences;
    std::atomic<int> m_bEnable;
    HMODULE m_hInst;
    int m_hZxApi;
    ZxApiEntryPoints m_entries;
};
