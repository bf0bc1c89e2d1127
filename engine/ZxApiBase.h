// The process's one binding of the communication library. It loads the
// library by full path, binds its entry points, initialises it, caches each
// printer's channel list and device identifier, and unloads the library when
// the last user is gone. Users are CZxApi objects (each one counts while it
// lives) and the extra references of a running monitoring; the library is
// never unloaded while any of them remains, so a thread inside a call is
// safe. Every call into the library is guarded: a fault becomes -99.
#pragma once

#include "WideString.h"
#include "ZxApiTypes.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

    int IsEnable() const { return m_bEnable.load(); }
    HMODULE GetModule() const;

    // Channel list of a printer or port (kind 1 / 0): the entry count, the
    // list copied into *list; -1 disabled or bad argument, -99 a fault, else
    // the library's result. Cached per kind and name until unload.
    int ZXGetAvailableChannel(int kind, const wchar_t* name, std::vector<ChanBuff>* list);
    // Device identifier of a printer or port; empty on failure. *result is
    // the library's answer (0 after a cached one). Cached per kind and name
    // for the life of the process.
    CWideString ZXGetDeviceID(int kind, const wchar_t* name, int* result);
    // A channel handle (above 0 usable); -1 disabled or no name, -99 a fault.
    int ZXOpenChannel(int kind, const wchar_t* name, DWORD channel);

    // The library file to load instead of the one named by the driver's
    // set-up data (a full path; null or empty: back to the set-up data).
    static void SetLibraryPathOverride(const wchar_t* path);
    // The full path the next load would use; empty when there is none.
    static CWideString ResolveLibraryPath();

private:
    typedef std::pair<int, std::wstring> CacheKey;
    static CacheKey MakeKey(int kind, const wchar_t* name);
    static bool ToAnsi(const wchar_t* name, std::string& out);
    int InitializeLocked();
    void DestroyLocked();
    bool Snapshot(ZxApiEntryPoints* entries) const;

    mutable std::mutex m_lifeLock; // references, load, bind, unload
    std::mutex m_csZXGetAvailableChannel;
    std::mutex m_csZXGetDeviceID;

    std::map<CacheKey, std::vector<ChanBuff>> m_channelCache;
    std::map<CacheKey, CWideString> m_deviceIdCache;

    unsigned m_users;
    unsigned m_extraReferences;
    std::atomic<int> m_bEnable;
    HMODULE m_hInst;
    int m_hZxApi;
    ZxApiEntryPoints m_entries;
};
