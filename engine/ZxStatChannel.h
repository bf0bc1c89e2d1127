// A status channel: reads the printer's status reply on a thread of its own
// and hands the result to its owner, as a posted window message or, for an
// owner without a window, through a callback called on the status thread.
// This class runs one status read per start; CDetailZxStatus polls.
#pragma once

#include "WorkerThread.h"
#include "ZxApiChannel.h"

#include <atomic>

// Result messages of the status threads (lParam is always 0).
enum : UINT {
    WM_RESULT_ZXDEVICEID = WM_USER + 40,  // wParam: negative model-check or printing-state code
    WM_RESULT_ZXSTCHANNEL = WM_USER + 41, // wParam: channel open result, or the poll's code
    WM_RESULT_ZXSTATUS = WM_USER + 42,    // wParam: the status read's result
};

// Result callback of an owner without a window; called on the status thread.
typedef void(CALLBACK* ZxStatusCallback)(void* context, UINT message, WPARAM wParam, LPARAM lParam);

class CZxStatChannel : public CZxApiChannel {
public:
    // kind 1 printer name, 0 port name. No channel is selected yet.
    CZxStatChannel(int kind, const wchar_t* name);
    // Stops and joins the thread, frees the reply; the channel is not closed.
    virtual ~CZxStatChannel();

    // 1 started; 0 while the running flag is set or when no thread could be
    // made. Results go to `owner` when given, else to `callback`.
    virtual int StartStatusThread(HWND owner, ZxStatusCallback callback, void* context);
    // Clears the running flag. With wait = 1 the thread's call waiting for
    // the printer is given up and the thread joined for at most
    // kStopLimitMs, delivering messages sent to this thread. 1 when no
    // thread remains; 0 when it could not be joined (called on the status
    // thread itself, or a thread that did not come back within the limit:
    // it ends alone, within its call's bound).
    virtual int EndStatusThread(int wait);
    enum : DWORD { kStopLimitMs = 1500 };
    // 1 a new reply is kept, 0 no status, negative the library's error
    // (-1 channel not open, -2 no memory, -17 status not yet available).
    virtual int GetPrinterStatus();
    // Channel id to try at `index` (0 past the end).
    virtual DWORD EnumChannel(int index);

    // The last reply (owned by the channel) and its size in bytes.
    int GetStatusBuffer(const BYTE** reply) const;
    // 1 when results go to the callback (no owner window). The status
    // thread's handle goes to *thread when it is given.
    int IsCallbackMode(HANDLE* thread = nullptr) const;
    // 1 opened, 0 the open gave no usable handle, -1 no channel selected.
    int OpenStatusChannel();

    int IsRunning() const { return m_running.load(); }
    HANDLE GetThreadHandle() const { return m_worker.Handle(); }

protected:
    virtual DWORD ZxStatusThreadMain();

    // Posts to the owner window, else calls the callback, else nothing.
    void Deliver(UINT message, int code);
    // Waits up to `ms` for a stop request: true when stopping.
    bool SleepOrStop(DWORD ms);
    // A usable channel handle exists.
    bool HasOpenChannel() const { return m_hChannel > 0; }
    // Ends the thread before the object goes (each class whose thread main
    // may run calls it in its destructor; later calls do nothing). An owner
    // that may see its stop run out uses Dispose instead of delete.
    void StopForDestruction();
    void BeginWorkerStop() override;
    bool JoinWorker(DWORD ms) override;
    void EndWorkerStop(bool joined) override;

    BYTE* m_reply;
    int m_replySize;
    ZxStatusCallback m_callback;
    void* m_context;
    HWND m_hWnd;
    CWorkerThread m_worker; // its stop request ends the thread's sleeps at once
    std::atomic<int> m_running;

private:
    static DWORD ThreadProc(void* parameter);
};
