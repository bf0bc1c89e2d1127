// A user's handle on the process's binding of the communication library:
// while it lives the library stays loaded. Calls through it are guarded, so
// a fault inside the library becomes -99.
#pragma once

#include "WideString.h"
#include "ZxApiTypes.h"

#include <mutex>
#include <string>
#include <vector>

class CZxApiBase;
class CZxBoundedCall;
class CZxCallGroup;

class CZxApi {
public:
    CZxApi();
    virtual ~CZxApi();
    CZxApi(const CZxApi&) = delete;
    CZxApi& operator=(const CZxApi&) = delete;

    // 1 when the library is bound and this handle has its entry points.
    int IsEnable() const;
    // Extra references of a monitoring (kept between exports); they do not
    // load or unload anything. The new count.
    unsigned AddReference();
    unsigned ReleaseReference();

    // Channel list of a printer (kind 1) or port (kind 0): entry count,
    // -15 for a null name, else the binding's answer.
    int ZXGetAvailableChannel(int kind, const wchar_t* name);
    const ChanBuff* GetChannelList() const { return m_channelList.empty() ? nullptr : m_channelList.data(); }
    int GetChannelCount() const { return m_channelCount; }

    // Device identifier text; empty for a null name or on failure.
    CWideString ZXGetDeviceID(int kind, const wchar_t* name);
    // The library's result of this handle's last device-identifier query
    // (0 after a cached answer).
    int GetDeviceIDResult() const { return m_deviceIdResult; }
    const CWideString& GetDeviceID() const { return m_deviceId; }

    // Every call that may wait for the printer (device id, channel list,
    // open, close, cancel, status read, send, receive) runs on a helper
    // thread (CZxCallWorkers: kept for later calls) and is waited for at
    // most its limit (below) or, for all but close and cancel, until
    // AbandonCalls: then the caller gets ZX_ERR_ABANDONED (-10, nothing
    // received) and the helper, which holds the call's own buffers and
    // counts as a call in flight of the binding, finishes alone. The
    // given-up call counts for its printer (CZxGivenUpCalls: a channel's
    // calls under the name it was opened with, whatever the handle) until
    // it returns, whichever user gave it up: meanwhile further calls of its
    // kind for that printer, and every call of a printer whose given-up
    // calls take its share, answer -10 at once. A cancel and a close, which
    // may free the stuck call and after which every caller drops the
    // handle, are never held back: they always reach the library (see
    // RunTeardown); only a close of a handle whose close is in the library
    // already waits for that one instead.
    int ZXOpenChannel(int kind, const wchar_t* name, DWORD channel);
    int ZXCloseChannel(int handle);
    int ZXGetStatus(int handle, unsigned char* buffer, int* size);
    int ZXSend(int handle, const unsigned char* bytes, int length);
    int ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs);
    int ZXReceiveCancel(int handle);
    // A call that this user gave up is still inside the library, or
    // another given-up call of the same printer is.
    bool HasCallInLibrary();
    // The teardown of a channel that nobody waits for: a cancel of a receive
    // on the handle and then (with `close`) the close of the channel, one
    // after the other on one helper, and nothing waited for: the close never
    // comes before the cancel has returned, so that the library cannot have
    // given the handle's number to another open meanwhile. When `cancelled`
    // (an earlier teardown block of the handle that only cancels) is still
    // in the library, the close joins it instead. The block holds what its
    // calls use and counts as a call in flight of the binding, so the
    // library is not released under it. With `watched` the result is the
    // block with one share for the caller (who may watch it, must call
    // NobodyWaitsFor when it stops watching and must Release it); without,
    // nobody waits for the teardown from the start, and the result is null.
    // When no helper could take it, it is handed to a call stuck on the
    // handle (with `watched` the result is then that call's block, which a
    // later close of the handle joins, so that the close comes after this
    // cancel), or made on the caller's thread (null).
    CZxBoundedCall* HandOverCancelAndClose(int handle, bool close, bool watched = false,
                                           CZxBoundedCall* cancelled = nullptr);
    // A teardown block that nobody waits for (any more) is left to its
    // helper: it counts for its printer only once it has been in the
    // library longer than the call limit, as a call whose caller waits that
    // long; its helper counts against the helpers' cap meanwhile.
    static void NobodyWaitsFor(CZxBoundedCall* teardown);

    // Calls in progress and later ones return ZX_ERR_ABANDONED at once
    // until AllowCalls. Set by a channel's owner stopping its worker, so
    // that no stop waits for a printer that has stopped answering, and by
    // the work this user belongs to (CZxCallGroup: the group current on the
    // thread that made it) when that work is given up: then AllowCalls
    // does not let calls go on again.
    void AbandonCalls();
    void AllowCalls();

    enum : int {
        ZX_ERR_ABANDONED = -10,
        StatusCallLimitMs = 10000,  // ZXGetStatus
        SendCallLimitMs = 10000,    // ZXSend
        ReceiveCallMarginMs = 5000, // ZXReceive: its own time-out and this
    };

protected:
    int m_deviceIdResult;
    CZxApiBase* m_base;
    std::vector<ChanBuff> m_channelList;
    int m_channelCount;
    CWideString m_deviceId;
    ZxApiEntryPoints m_entries;
    int m_enabled;

private:
    // Runs the call bounded by limitMs (and the abandonment when
    // `abandonable`) as a call of `kind` (CZxGivenUpCalls::Kind) for the
    // printer of the channel `handle`; a call that is given up counts for
    // that printer until it returns.
    bool RunGated(CZxBoundedCall* call, int kind, int handle, DWORD limitMs, bool abandonable, int* result);
    // One bounded call of an entry point (the shape of every export above
    // that may wait): ZX_ERR_NO_LIBRARY without the entry point; else
    // invoke(proc, block) runs on a helper with the block's own copies,
    // which copies.In(block) fills first (ZX_ERR_FAULT when there is no
    // memory for them) and copies.Out(block) hands to the caller once the
    // call has returned; RunGated bounds it, and a given-up or faulted call
    // is traced under callName.
    template <class Proc, class Invoke, class Copies>
    int RunBounded(const wchar_t* callName, Proc proc, Invoke invoke, const Copies& copies, int kind, int handle,
                   DWORD limitMs, bool abandonable);
    void NoteGivenUp(const std::wstring& printer);
    // A cancel and/or a close of the handle, never held back by the
    // printer's given-up calls: on a helper within the call limit (left
    // there, counted for the printer, when it does not return), else
    // TeardownWithoutHelper.
    int RunTeardown(const wchar_t* callName, int handle, ZXReceiveCancelProc cancel, ZXCloseChannelProc close);
    // The printer a teardown of the handle counts for; empty without memory
    // (the teardown is made all the same, uncounted).
    static std::wstring TeardownPrinter(int handle);
    // The handle's cancel and/or close as one block for a helper, counted
    // for the printer (when named) while it stays in the library; null
    // without memory.
    static CZxBoundedCall* NewTeardown(int handle, ZXReceiveCancelProc cancel, ZXCloseChannelProc close,
                                       const std::wstring& printer);
    static int RunTeardownSteps(ZXReceiveCancelProc cancel, ZXCloseChannelProc close, int handle);
    // The teardown without a helper of its own: handed to a call stuck on
    // the handle (whose block goes to *holder, one share, when given) or
    // made on the caller's thread.
    int TeardownWithoutHelper(const wchar_t* callName, int handle, ZXReceiveCancelProc cancel,
                              ZXCloseChannelProc close, CZxBoundedCall** holder = nullptr);

    LONG volatile m_abandoned; // 1 while calls are abandoned
    CZxCallGroup* m_group;     // the work this user belongs to (null: none)
    std::mutex m_gateLock;     // m_givenUpPrinter
    // The printer of the last call this user gave up (empty: none).
    std::wstring m_givenUpPrinter;
};
