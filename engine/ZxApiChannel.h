// One channel of one printer (or port) over the communication library: the
// selection of a channel from the printer's list by id and mode bits, and
// the calls on the open channel. Base of the status and command channels.
#pragma once

#include "ZxApi.h"

#include <atomic>

class CZxApiChannel : public CZxApi {
public:
    // kind 1 printer name, 0 port name. With a channel id the channel is
    // selected at once (mode mask: bits the channel's mode must have).
    CZxApiChannel(int kind, const wchar_t* name, DWORD channel = 0, WORD modeMask = 0);
    virtual ~CZxApiChannel(); // does not close the channel

    // The one teardown of a channel made with new: ends its worker (the
    // class's bounded stop), cancels a receive, closes the channel and
    // deletes it. A worker that did not end keeps the channel alive: it
    // closes the channel and deletes the object itself when it ends.
    static void Dispose(CZxApiChannel* channel);
    // The same for several channels at once (null entries are skipped), as
    // a window lets go of all of its channels: every worker is told to stop
    // (its call waiting for the printer given up) before any is waited for,
    // the workers are joined within one limit, and each channel's cancel
    // and then its close are handed to a helper (all channels' at once);
    // what is still in the library finishes there alone. Returns within
    // DisposeLimitMs.
    static void DisposeAll(CZxApiChannel* const* channels, int count);
    // The first step of DisposeAll alone, for an owner that has more to do
    // before it lets go (hiding its window): the workers are told to stop
    // now, and DisposeAll's limit counts from here.
    static void RequestStopAll(CZxApiChannel* const* channels, int count);
    enum : DWORD {
        DisposeLimitMs = 1500,  // the whole teardown
        CloseGraceMs = 300,     // of that, the most spent on a close
    };

    // Channel id of row `index` of the status-channel table; 0 past the end.
    static DWORD EnumStatusChannel(int index);
    // Reply category of the status-channel table row of a channel id (1
    // binary status, 2 the other form); 0 when the id is not in the table.
    static int GetStatusChannelCategory(DWORD channel);

    // 1 when the printer's channel list is loaded, 0 when not.
    int ZXGetAvailableChannel();
    // 1 selected, 0 the id is missing or lacks a mode bit, -1 the channel
    // is open or the list cannot be had.
    int SelectChannel(DWORD channel, WORD modeMask);
    // The handle (above 0 usable); 0 when nothing is selected.
    int OpenChannel();
    void CloseChannel();

    int GetStatus(unsigned char* buffer, int* size);
    int Send(const unsigned char* bytes, int length);
    int Receive(unsigned char* buffer, int* size, int timeoutMs);
    int ReceiveCancel();

    // The selection is read by the owner's window while the worker makes
    // it: each read takes the channel's lock.
    DWORD GetSelectedChannel() const;
    WORD GetSelectedMode() const;
    int GetChannelHandle() const
    {
        const int handle = m_hChannel.load();
        return handle < 0 ? 0 : handle;
    }
    int IsChannelSelected() const;
    int IsChannelOpen() const { return m_hChannel.load() >= 0 ? 1 : 0; }
    int GetNameKind() const { return m_kind; }
    const CWideString& GetName() const { return m_name; }

protected:
    // The three steps of a teardown, for a class with a worker thread (the
    // base has none): tell the worker to stop and give up its call waiting
    // for the printer, without waiting; wait for it at most ms, delivering
    // messages sent to this thread (true when no worker remains); and tidy
    // up after the wait without waiting again (joined: whether it ended).
    virtual void BeginWorkerStop() {}
    virtual bool JoinWorker(DWORD) { return true; }
    virtual void EndWorkerStop(bool) {}
    // The selected channel id (0 none); the caller holds m_memberLock.
    DWORD SelectedChannelLocked() const { return m_selected ? m_selectedChannel : 0; }
    // Shares of the object: the owner's (from construction) and, while it
    // runs, its worker's. The last share to go closes the channel when the
    // owner asked for it and deletes the object.
    void AddWorkerShare() { InterlockedIncrement(&m_shares); }
    void DropShare();
    // A stop of the worker cancels a receive on the handle, on a helper
    // that nobody waits for (it counts for the printer once it has been in
    // the library longer than the call limit), or, when no helper is free,
    // on the helper of the worker's call stuck on the handle. The block
    // that holds the cancel is kept: the channel's close joins it, so the
    // handle's cancel and close are made once each, the cancel first. A
    // stop made again while that cancel is still in the library makes none.
    void HandOverStopCancel(int handle);

    int m_kind;
    CWideString m_name;
    const ChanBuff* m_list;
    int m_listCount;
    // The channel handle: the worker opens, the owner's teardown (or the
    // worker as the last share) closes; below 0 none.
    std::atomic<int> m_hChannel;
    // Guards the selection (m_selected, m_selectedChannel, m_selectedMode)
    // and, in the classes below, what the owner's window reads of the
    // worker's findings.
    mutable SRWLOCK m_memberLock;

private:
    // The last share: hands the cancel and close to helpers (when the
    // owner asked for it) and deletes the object; the close's block goes to
    // *close when given (one share, for a caller that watches it).
    void DropShare(CZxBoundedCall** close);

    int m_selected;
    DWORD m_selectedChannel;
    WORD m_selectedMode;
    LONG volatile m_shares;
    LONG volatile m_closeAtEnd; // set by Dispose: the last share closes the channel
    // The block that holds the cancel that the worker's stop handed over
    // (one share; null none): set by the owner's stop, taken by the last
    // share.
    CZxBoundedCall* volatile m_stopCancel;
    ULONGLONG m_stopAsked;      // when the owner's teardown told the worker to stop (0 not yet)
};
