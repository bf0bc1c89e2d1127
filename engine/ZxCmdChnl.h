// A command channel: the owner queues printer commands; a worker thread
// opens a channel of its own (trying a table of channel ids in order),
// sends each command, waits for the printer's reply, keeps the (command,
// reply) pair in the reply queue and tells the owner with WM_ZXCMD_REPLY
// (wParam the channel handle, lParam the send result), or through the
// callback on the worker thread when no owner window is set.
#pragma once

#include "WorkerThread.h"
#include "ZxApiEx2.h"
#include "ZxCmdQueue.h"

#include <atomic>
#include <vector>

#ifndef WM_ZXCMD_REPLY
#define WM_ZXCMD_REPLY (WM_USER + 20)
#endif

typedef void(CALLBACK* ZxCmdCallback)(void* context, UINT message, WPARAM wParam, LPARAM lParam);

class CZxCmdChnl : public CZxApiEx2 {
public:
    CZxCmdChnl(int kind, const wchar_t* name, DWORD channel = 0);
    ~CZxCmdChnl() override;

    // Starts the worker: 1 when it runs, 0 when it was already running or
    // could not be started. A previous worker is ended first, which empties
    // both queues: queue requests after the start. A previous worker that
    // does not end (its stop ran out) refuses the start: no second worker
    // ever serves the queues.
    int StartBlockingThread(HWND owner, DWORD periodMs, ZxCmdCallback callback, void* context);
    // The same, after appending the ids of the array (size in bytes) to the
    // channel table; the worker's walk stops at the first id 0.
    int StartBlockingThread(HWND owner, const DWORD* channels, int sizeBytes, DWORD periodMs, ZxCmdCallback callback,
                            void* context);
    // Stops the worker; with wait = 1 a call waiting for the printer is
    // given up, a receive stuck in the library is cancelled by a helper
    // (not waited for) and the worker joined for at most kJoinLimitMs,
    // delivering messages sent to this thread. Both queues are emptied
    // once the worker is gone (or with wait = 0). On the worker itself
    // (from its callback) it never joins, whatever wait says. 1 when no
    // worker remains.
    int EndBlockingThread(int wait);
    enum : DWORD {
        kJoinLimitMs = 1800, // covers an owner's callback (a chip-check retry sleeps 1.5 s)
        kLastWaitMs = 200,   // the destructor's last wait for a worker still in a callback
    };

    // Appends a copy of the command to the request queue; false when no
    // memory could be had.
    bool QueueRequest(const unsigned char* bytes, int length);
    // A deep copy of the oldest reply record: 1, or 0 when there is none.
    int PeekReply(ZxCmdRecord* out);
    // Removes the oldest reply record (nothing when empty).
    void PopReply();
    // 1 when no owner window is set (replies go to the callback).
    int IsCallbackMode(HANDLE* thread = nullptr) const;
    // Queues the chip-information request of one cartridge (kind 8, index
    // 0..7), wrapped like QueueExCommand behind an SNMP print server: 1
    // queued, 0 for another kind or index or no memory. The printer answers
    // with its "@BDC PS" ink-information reply for that cartridge.
    enum : int { kChipInfoKind = 8 };
    int RequestChipInfo(int kind, int index);

    bool QueuePeCommand();
    bool QueuePjCommand();
    bool QueueRsCommand();
    // Wrapped in an SNMP GetRequest when the selected channel is 0x4 and
    // the print server takes SNMP-wrapped commands.
    bool QueueExCommand();

    int GetRequestCount();
    int GetReplyCount();
    int IsRunning() const { return m_running.load(); }
    const std::vector<DWORD>& GetChannelTable() const { return m_channelTable; }

protected:
    void BeginWorkerStop() override;
    bool JoinWorker(DWORD ms) override;
    void EndWorkerStop(bool joined) override;

private:
    static DWORD ThreadEntry(void* self);
    void ZxBlockingThreadMain();
    // Queues the command, as an SNMP GetRequest when the selected channel is
    // 0x4 and the print server takes SNMP-wrapped commands.
    bool QueueWrapped(const unsigned char* bytes, int length);
    // Opens a channel from the table: true when one is open.
    bool OpenFromTable();
    // Waits the given time or until the worker is told to stop; true when
    // it must stop.
    bool Pause(DWORD ms);
    // Empties both queues once no worker uses them: true when none runs.
    bool EmptyQueuesWhenGone();

    CRITICAL_SECTION m_requestLock;
    CRITICAL_SECTION m_replyLock;
    ZxCmdQueue m_requests;
    ZxCmdQueue m_replies;
    HWND m_owner;
    DWORD m_period;
    CWorkerThread m_worker; // its stop request ends the worker's waits early
    std::atomic<int> m_running;
    std::vector<DWORD> m_channelTable;
    ZxCmdCallback m_callback;
    void* m_context;

    std::atomic<int> m_openHandle; // the worker's open channel, for cancelling
};
