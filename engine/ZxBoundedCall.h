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

    LONG m_refs = 1;
    CZxApiBase* m_base = nullptr;
    Work m_work;
    int m_result = -10;
    bool m_started = false;   // guarded by the waiting lock
    bool m_returned = false;  // guarded by the waiting lock
    bool m_completed = false; // guarded by the waiting lock
    ZXCloseChannelProc m_close = nullptr;
    int m_closeHandle = 0;
};
