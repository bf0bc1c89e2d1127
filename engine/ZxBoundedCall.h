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
    bool CloseAfterReturn(ZXCloseChannelProc close, int handle) { return AddAfterReturn(nullptr, close, handle); }
    // The same for a teardown step: a cancel of the handle (when given) and
    // then its close (when given), made by the helper once the call and the
    // steps handed over before have returned (a step handed over while the
    // helper makes the earlier ones comes after them). While they run the
    // call stays in the library: a call that counts for its printer counts
    // on (as a close) until they have returned.
    bool AddAfterReturn(ZXReceiveCancelProc cancel, ZXCloseChannelProc close, int handle);

    // The channel handle the call is made on, and whether it closes that
    // handle; before RunAndWait. While such a call is in the library it is
    // found by its handle (below).
    void OnChannel(int handle, bool closes)
    {
        m_handle = handle;
        m_closesHandle = closes;
    }
    int Handle() const { return m_handle; }
    // A call in the library that closes the handle (its work, or a step
    // handed to it): one share for the caller, or null.
    static CZxBoundedCall* FindClosing(int handle);
    // Hands a teardown of the handle (a cancel and then a close, either may
    // be null) to a call on that handle that is still in the library: its
    // helper makes it once that call has returned. The result is that call's
    // block with one share for the caller (a later close of the handle joins
    // it, so that it comes after the cancel); null when no call took it.
    static CZxBoundedCall* TeardownAfterStuckCall(int handle, ZXReceiveCancelProc cancel, ZXCloseChannelProc close);

    // Tests only: called on the caller's thread just before a call is
    // handed to a helper (null: none).
    static void SetTestBeforeHandOver(void (*hook)());

    // The printer and kind of call the block is counted under once its
    // caller gives up on it (CZxGivenUpCalls); without memory for the name
    // it is not counted. Before RunAndWait.
    void SetPlace(const std::wstring& printer, int kind)
    {
        try {
            m_printer = printer;
            m_kind = kind;
        } catch (...) {
            m_kind = -1;
        }
    }
    // The caller stops waiting for a call that is still in the library:
    // from now until it returns it counts as a given-up call of its printer
    // (once, however often this is called). A call that is being handed to
    // a helper counts from the moment a helper has it, and not at all when
    // none takes it. False when the call is not in the library (it
    // returned, or never got there).
    bool GiveUp();
    // Nobody waits for the call (a teardown that is left to its helper): it
    // counts as a given-up call of its printer only once it has been in the
    // library longer than limitMs, counted from the moment a helper took it,
    // as a call whose caller waits that long and then gives up; until then
    // the printer's other calls go on. Its helper counts against the
    // helpers' cap all the same. A call that is not found by its handle (no
    // memory for it) counts at once. False when the call is not in the
    // library.
    bool GiveUpAfter(DWORD limitMs);
    // The calls left to their helpers by GiveUpAfter that have been in the
    // library longer than their limit count from now; CZxGivenUpCalls does
    // this before it reads its counts.
    static void CountOverdueCalls();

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
    // With the waiting lock held: a helper has the call (counted now when
    // its caller gave up on it while it was being handed over).
    void MarkStartedLocked();
    void CountLocked(int kind);

    struct AfterStep {
        ZXReceiveCancelProc cancel;
        ZXCloseChannelProc close;
        int handle; // 0: the handle the call returned
    };
    // With the waiting lock held, on the helper: takes the steps handed
    // over so far (true when there are any).
    bool TakeStepsLocked(std::vector<AfterStep>& steps);

    LONG m_refs = 1;
    CZxApiBase* m_base = nullptr;
    Work m_work;
    int m_result = -10;
    // Guarded by the waiting lock:
    bool m_handing = false;     // being handed to a helper (RunAndWait)
    bool m_giveUpAsked = false; // given up while being handed over
    bool m_started = false;     // a helper has it
    bool m_returned = false;    // the work and its steps returned
    ULONGLONG m_startedAt = 0;  // when a helper took it
    ULONGLONG m_countAt = 0;    // GiveUpAfter: counted from then on (0 none)
    bool m_completed = false;
    bool m_listed = false;      // in the list of calls by handle
    std::vector<AfterStep> m_after;
    int m_handle = 0;           // set before the call starts
    bool m_closesHandle = false;
    int m_turn = -1; // the query turn held, -1 none
    std::wstring m_printer; // set before the call starts, read-only after
    int m_kind = -1;        // CZxGivenUpCalls::Kind, -1 not counted
    bool m_counted = false; // guarded by the waiting lock: counted as given up
};

// The given-up calls of each printer that are still inside the library,
// counted by printer (or port) and by kind of call. A printer's channel
// calls are counted under the name its channel was opened with, whatever
// the handle: the library gives each new open a new handle, and a call
// given up on one handle still holds the printer back on the next. These
// counts are the process's, not a user object's: the exports make a new
// user at each call, and a call that one of them gave up must still hold
// back the next export's calls of the same printer.
//
// A call may start for a printer unless a call of its kind given up for
// that printer is still in the library, or the printer's given-up calls
// take its whole share (PrinterShare) of the threads that a library which
// never returns can keep (CZxCallWorkers::MaxBusy): then it answers -10 at
// once, starts no helper and waits for nothing, and the rest of the places
// stays for the host's other printers. A given-up call is counted from the
// moment its caller stops waiting until it returns from the library (its
// helper takes it off as it comes out), so that the printer is used again
// at once; nothing is kept that outlives the calls themselves. A teardown
// that nobody waits for is counted once it has been in the library as long
// as a caller would have waited (CZxBoundedCall::GiveUpAfter): a printer
// that answers at once is not held back by its channels' teardowns.
class CZxGivenUpCalls {
public:
    enum Kind : int {
        OnChannel = 0,  // status reads, sends and receives
        Cancel = 1,     // a receive's cancel (also a teardown that only cancels)
        Close = 2,      // a close (also a teardown's cancel and close)
        Open = 3,
        DeviceId = 4,
        ChannelList = 5,
        OneShotRead = 6, // a one-shot status read with its own load of the library
        KindCount = 7
    };
    enum : unsigned { PrinterShare = 2 };

    // The key of a printer (kind 1) or port (kind 0) name, without case as
    // the spooler compares them.
    static std::wstring PrinterKey(int kind, const wchar_t* name);
    // The key of the printer whose channel the handle is (the name its open
    // was made with); a handle that no open of this binding gave has a key
    // of its own.
    static std::wstring ChannelKey(int handle);
    // An open gave the handle for the name (also when the library hands a
    // number out again); a handle that is closed, or every handle once the
    // library is released, no longer names a printer.
    // False when no record could be made (no memory): the open keeps its
    // handle, whose calls then count under the handle.
    static bool ChannelOpened(int handle, int kind, const wchar_t* name);
    // Tests only: every record fails as without memory.
    static void FailRecordsForTest(bool fail);
    static void ChannelClosed(int handle);
    static void ForgetChannels();

    // A call of this kind may start for the printer (see above).
    static bool MayStart(const std::wstring& printer, Kind kind);
    // One more given-up call of the printer is in the library (false: not
    // counted, no memory), and one less.
    static bool Add(const std::wstring& printer, Kind kind);
    static void Drop(const std::wstring& printer, Kind kind);
    // Given-up calls in the library now: of one printer, and of all (tests).
    static unsigned CountOf(const std::wstring& printer);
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
