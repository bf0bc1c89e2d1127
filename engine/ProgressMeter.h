// CProgressMeter: follows the print jobs of one printer through the
// progress-meter agent. A worker thread opens the agent for the printer,
// waits for the agent's current job, reads its job information into the
// job record, sends the commands the user interface left for it (pause,
// resume, delete, continue, save) and tells a notice window by messages.
// Every member both threads touch is guarded by one lock.
#pragma once

#include "WorkerThread.h"

#include <windows.h>

#include "PairList.h"
#include "ProgressJobInfo.h"
#include "SectionLock.h"
#include "WideString.h"

class CProgressAgent;
class CMeterLink;

// Messages to the notice window (wParam 0, lParam the Windows job id;
// WM_NOTIFY_JOBINIT is sent with 0 / 0 and the worker waits for it).
#define WM_PROGRESSIF_STATUS (WM_USER + 30)
#define WM_PROGRESSIF_WAIT (WM_USER + 31)
#define WM_NOTIFY_JOBINIT (WM_USER + 32)

// Job commands (job information 201).
enum : DWORD {
    QDM_COMMAND_PAUSE = 1,
    QDM_COMMAND_RESUME = 2,
    QDM_COMMAND_DELETE = 3,
    QDM_COMMAND_BKSAVE = 10,
    QDM_COMMAND_CONTIN_MSGON = 11,
    QDM_COMMAND_CONTIN_MSGOFF = 12,
    QDM_COMMAND_CLSAVE = 13,
    QDM_COMMAND_CLCONT_MSGON = 14,
    QDM_COMMAND_CLCONT_MSGOFF = 15,
};

// Wait-reason bits (job information 203) with a meaning of their own here;
// the others go to the user interface by number.
enum : DWORD {
    QDM_WAIT_INKSET = 0x8,
    QDM_WAIT_REMAINPAPER = 0x2000,
    QDM_WAIT_NOTICE = 0x80000000,
};

// Job status bits (job information 101).
enum : DWORD {
    QDM_JOBSTATUS_NOCOMMAND = 0x8,
    QDM_JOBSTATUS_PAUSED = 0x10,
};

#pragma pack(push, 2)
struct ProgressInkSetID {
    WORD wICNum;    // 0xFFFF: nothing read yet
    WORD wOPIC[31];
};
#pragma pack(pop)
static_assert(sizeof(ProgressInkSetID) == 64, "ink set is 64 bytes");

class CProgressMeter {
public:
    CProgressMeter();
    virtual ~CProgressMeter();
    CProgressMeter(const CProgressMeter&) = delete;
    CProgressMeter& operator=(const CProgressMeter&) = delete;

    // 1 done, 0 already initialised, -1 the lock is not usable.
    int Initialize(const wchar_t* printer, const wchar_t* port);
    // 0 when the job is already listed, else 1; starts the worker when none
    // is following the list.
    int AddPMJob(DWORD winJobId, DWORD option);
    // How long AddPMJob waits for a worker that is ending.
    enum : DWORD { kOldWorkerLimitMs = 3000 };
    // Stops this meter's worker and waits for it at most kDestroyLimitMs;
    // sent messages to this thread's windows are delivered while waiting.
    // 1 when no worker remains, 0 when it still runs (an agent call that
    // does not return): the owner then lets go with Dispose, or simply
    // destroys the meter (a member): the worker, once the agent's call
    // returns, finds its meter gone and ends without touching it.
    int Destroy();
    enum : DWORD { kDestroyLimitMs = 1500 };
    // The teardown of a meter made with new: Destroy, then delete; a worker
    // that did not end deletes the meter itself when it ends.
    static void Dispose(CProgressMeter* meter);

    // Commands for the worker to send at its next command step (job 0: the
    // current job). A newer call replaces one not yet sent.
    void CancelJob(DWORD winJobId, DWORD reason);
    void PauseJob(DWORD winJobId);
    void ResumeJob(DWORD winJobId);

    // 0 when no reason is pending, else 1 and the most urgent one.
    int GetWaitReason(DWORD* reason);
    // The user handled these reasons; the worker passes the change on.
    void ClearWaitReason(DWORD bits);
    // The reason GetWaitReason picks from a set of reasons (0 for none).
    static DWORD SelectWaitReason(DWORD reasons);

    // Option 1: notice window; 2: auto-clear mask. Returns 0, or option - 2
    // for an unknown option.
    int SetNoticeOption(int option, LONG_PTR value);
    // 1 with the value of option 1 or 2; 0 for another option.
    int GetNoticeOption(int option, LONG_PTR* value);

    void SetDebugFlag(int value);
    // 1 while a worker follows the list (until it decides to end).
    int IsWorking();
    int GetJobCount();
    DWORD GetJobIdAt(int index);
    int FindJob(DWORD winJobId);
    // Removes the first pair of that job: 1 removed, 0 none.
    int RemoveJob(DWORD winJobId);
    void DeleteOldestJob();
    DWORD GetCurrentJobId();

    void GetJobRecord(ProgressJobInfo* out);
    // 1 (with a copy when out is given) while the record is valid, else 0.
    int GetJobStatus(ProgressJobInfo* out);
    // 0 while no ink set was read, else 1 with a copy (64 bytes).
    int GetInkSetID(ProgressInkSetID* out);

    // The agent's interface module and level, and the service name.
    CWideString GetInterfaceName();
    int GetInterfaceLevel();
    CWideString GetServiceName();

    // Copies a UTF-16 text the agent left in a buffer of bytes bytes into
    // out (outChars with the terminator), never reading past the buffer;
    // returns the text's length in the buffer.
    static int CopyAgentText(const void* buffer, DWORD bytes, wchar_t* out, int outChars);

protected:
    // The agent client of one worker run (replaceable for tests).
    virtual CProgressAgent* CreateAgent();
    // The driver name used for the driver key of the set-up data.
    virtual CWideString GetDriverName(const wchar_t* printer);
    // Waits ms milliseconds, or less once the meter is stopping.
    virtual void Pause(DWORD ms);
    bool IsStopping() const { return m_stop != 0; }
    void SetInterface(const wchar_t* module, int level);
    void SetServiceName(const wchar_t* service);

private:
    struct PendingCommand {
        DWORD job;
        DWORD command;
        DWORD reason;
    };

    struct WorkerStart;
    static DWORD WorkerEntry(void* context);
    void DropShare();
    // The worker's work with its agent (null: none could be made).
    void ProgressMain(CProgressAgent* agent);
    HINSTANCE LoadAgent(CProgressAgent* agent, DWORD startJob);
    bool FollowJobs(CProgressAgent* agent);
    void ProgressMeterProc(CProgressAgent* agent, DWORD winJobId);
    int CheckWaitReason(CProgressAgent* agent, DWORD winJobId);
    int SendJobCommand(CProgressAgent* agent, DWORD winJobId);
    int ReceiveJobInfo(CProgressAgent* agent, DWORD winJobId);
    int ReceiveJobStatus(CProgressAgent* agent);
    int GetJobInfoString(CProgressAgent* agent, HANDLE handle, DWORD job, DWORD id, wchar_t* out,
                         int chars);
    void SetJobHostInfo(CProgressAgent* agent);
    void NotifyReceiveStatus(DWORD winJobId);
    int IsJobRemaining();
    LONG SetAgentDword(CProgressAgent* agent, DWORD id, DWORD value);
    int GetAgentDword(CProgressAgent* agent, DWORD id, DWORD* value);
    HWND NoticeWindow();

    CSectionLock m_lock;
    CPairList m_JobArray;
    ProgressJobInfo m_record;
    PendingCommand m_pending;
    int m_recordValid;
    // A worker is following the list: set when AddPMJob starts one, cleared
    // by the worker under the lock when it decides to end.
    int m_jobsRemain;
    DWORD m_dwWaitReason;
    CWideString m_strPrinter;
    CWideString m_strPort;
    DWORD m_startJobId;
    HANDLE m_hProgMeterIF;
    DWORD m_dwJobId;
    CWorkerThread m_worker;
    LONG volatile m_shares; // the owner's and, while it runs, the worker's
    // The worker's tie to this meter (it lives as long as either): the
    // worker holds it while it runs code of the meter and lets go of it
    // during each agent call.
    CMeterLink* m_link;
    HWND m_hNoticeWnd;
    DWORD m_autoClearMask;
    int m_debugFlag;
    ProgressInkSetID m_InkSetID;
    CWideString m_interfaceName;
    int m_interfaceLevel;
    CWideString m_serviceName;
    // Stop request of this meter only (set by Destroy); the worker's stop
    // event wakes its pauses.
    volatile LONG m_stop;
    // A Destroy's wait ran out (the worker is inside the agent).
    bool m_destroyRanOut;
};
