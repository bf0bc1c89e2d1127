// One call into the communication library that may wait for a printer, run
// on a helper thread (CZxCallWorkers) and waited for at most its limit. The
// block is shared by the caller and the helper: a caller that gives up lets
// go of its share (or keeps it to know when the call returns) and the helper
// finishes with everything the call uses. While the call runs it counts as a
// call in flight of the process's binding, so the library is neither
// released nor unloaded under it; the last of the binding's users and calls
// releases it.
#pragma once

#include "ZxApiTypes.h"

class CZxApiBase;

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CZxBoundedCall {
public:
    // Runs on the helper, with the block's own buffers; its result is the
    // call's result.
    typedef std::function<int(CZxBoundedCall&)> Work;

    // A new block with one share (the caller's); null without memory.
    static CZxBoundedCall* Create(Work work);
    void AddRef();
    void Release();

    // Hands the call to a helper and waits until it returns, limitMs runs
    // out or *abandoned (when given) becomes non-zero. True when the call
    // returned (Result() is then its result). False when it was given up or
    // could not be handed over: no helper could be had (the number of
    // helpers still inside given-up calls has its cap) or the binding is
    // gone. Call at most once.
    bool RunAndWait(CZxApiBase& base, DWORD limitMs, const volatile LONG* abandoned);
    // RunAndWait gave the call to a helper (it ran, runs or is given up).
    bool WasHandedOver() const { return m_started; }
    // Waits for a call that another caller handed to a helper: true when
    // it returned within limitMs and before *abandoned (when given).
    bool Wait(DWORD limitMs, const volatile LONG* abandoned);
    // True when the call started on a helper and has not returned from the
    // library.
    bool IsInFlight() const;
    bool IsCompleted() const;
    int Result() const { return m_result; }
    // Once the call returns, close this channel handle with `close` (the
    // helper does it, before the call stops counting). False when the call
    // is not in flight any more: then nothing is done and the caller closes.
    // Handle 0: the handle the call returns (a given-up open), when above 0.
    bool CloseAfterReturn(ZXCloseChannelProc close, int handle);

    // Wakes every bounded wait (a user's calls were abandoned).
    static void WakeWaiters();

    // The call holds the query turn of this kind (CZxQueryTurn, taken by
    // the caller): it is given back as the call leaves the library, or at
    // once when the call never gets there. Before RunAndWait.
    void HoldTurn(int kind) { m_turn = kind; }

    // Runs on the helper after the work, also when it faulted (a cache
    // fill of a late answer, for instance).
    std::function<void(CZxBoundedCall&)> onReturn;

    // The call's own copies of what it reads and writes.
    std::vector<unsigned char> buffer;
    int size = 0;
    std::string text;

private:
    explicit CZxBoundedCall(Work work) : m_work(std::move(work)) {}
    static void RunOnHelper(void* self);
    static void FinishOnHelper(void* self);
    bool NotHandedOver(CZxApiBase* base);
    void GiveTurnBack();

    LONG m_refs = 1;
    CZxApiBase* m_base = nullptr;
    Work m_work;
    int m_result = -10;
    bool m_started = false;   // guarded by the waiting lock
    bool m_returned = false;  // guarded by the waiting lock
    bool m_completed = false; // guarded by the waiting lock
    ZXCloseChannelProc m_close = nullptr;
    int m_closeHandle = 0;
    int m_turn = -1; // the query turn held, -1 none
};

// Given-up calls still inside the library, kept by the place they were made
// on: a channel handle (its status reads, sends and receives share one
// place; its cancel and its close have one each), or a printer or port name
// for an open. These places are the process's, not a user object's: the
// exports make a new user at each call, and a call that one of them gave up
// must still hold back the next export's calls on the same channel. While a
// call is kept on a place, later calls there answer -10 at once, start no
// helper and wait for nothing.
class CZxGivenUpCalls {
public:
    enum Place : int { OnChannel = 0, CancelOnChannel = 1, CloseOnChannel = 2, OpenOnName = 3 };
    // A call kept on the place is still in the library (one that returned
    // meanwhile is let go of here).
    static bool IsBusy(Place place, int handle, int kind = 0, const wchar_t* name = nullptr);
    // Keeps the given-up call (one more share) on the place while it is in
    // the library; nothing when it returned already or another call is kept.
    static void Keep(Place place, int handle, int kind, const wchar_t* name, CZxBoundedCall* call);
    // The library handed out this handle to a new open: calls kept on it
    // belong to a channel that is closed, and hold the new one back no more
    // (they still end alone).
    static void ForgetChannel(int handle);
    // Calls kept and still in the library now (tests).
    static unsigned Count();
};

// The device-identifier and the channel-list queries enter the library one
// at a time process-wide (one of each kind at once), as the library takes
// only one of them at a time. A caller waits for the turn within its bound;
// the turn is held until the query has returned from the library, also when
// its caller gave up on it.
class CZxQueryTurn {
public:
    enum Kind : int { DeviceId = 0, ChannelList = 1 };
    // True when the caller has the turn; false when limitMs ran out or
    // *abandoned (when given) became non-zero first.
    static bool Take(Kind kind, DWORD limitMs, const volatile LONG* abandoned = nullptr);
    static void Give(Kind kind);
};
