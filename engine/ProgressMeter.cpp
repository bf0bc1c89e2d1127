/*
 * Follows print jobs through the progress agent on one worker thread and keeps a snapshot of the
 * current job for the owner. AddPMJob lists a job and starts the worker, which loads the agent,
 * opens it, waits for a listed job to become current and polls it until it is gone. The job list,
 * the record, the wait reasons and the single pending command are shared by both threads under
 * m_lock; the window is told by messages and can then fetch the data. Shares and a CMeterLink
 * decide who frees the meter when the worker outlasts its owner.
 */
#include "ProgressMeter.h"

#include <cstring>
#include <new>

#include "DatReader.h"
#include "PrinterAccess.h"
#include "ProgressAgent.h"
#include "TraceLog.h"

namespace {

const wchar_t kDefaultInterface[] = L"qdipgi10.dll";
const wchar_t kDriverKey[] = L"Software\\KAVRI\\JOV3\\Driver\\";

class CHold {
public:
    explicit CHold(CSectionLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CHold() { m_lock.Leave(); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

private:
    CSectionLock& m_lock;
};

// Agent texts are 130-byte buffers of UTF-16.
const DWORD kAgentTextBytes = 130;

// Thrown out of an agent call whose meter went away meanwhile.
struct CMeterGone {
};

} // namespace

// What a new worker gets: its meter and their link (one share for it).
struct CProgressMeter::WorkerStart {
    // Allocated by AddPMJob. WorkerEntry deletes it once the thread runs; AddPMJob does so only
    // when the thread could not be started.
    CProgressMeter* meter;
    CMeterLink* link;
};

// A meter and its worker share this; the last of them frees it. The worker
// holds its lock shared while it runs the meter's code and lets go of it
// for each agent call (the agent's call gate); a meter that must go while
// its worker is inside an agent call that does not return marks itself
// gone under the lock held alone, and the worker, when the call returns,
// ends at once without touching the meter.
class CMeterLink final {
public:
    void AddRef() { InterlockedIncrement(&m_refs); }
    void Release()
    {
        if (InterlockedDecrement(&m_refs) == 0)
            delete this;
    }
    // The worker enters the meter's code: false (holding nothing) when the
    // meter is gone.
    bool EnterMeter()
    {
        // An exclusive acquire has to wait for this shared hold to end, which is what
        // MarkOwnerGone relies on. The flag is read under the lock, so it cannot change between
        // the test and the work that follows.
        AcquireSRWLockShared(&m_lock);
        if (m_ownerGone) {
            ReleaseSRWLockShared(&m_lock);
            return false;
        }
        return true;
    }
    void LeaveMeter() { ReleaseSRWLockShared(&m_lock); }
    // Waits until the worker is outside the meter's code (inside an agent
    // call, or not started), delivering messages sent to this thread.
    void MarkOwnerGone()
    {
        // A plain exclusive acquire would block this thread, and a worker that is sending a
        // message to one of its windows would wait for it in turn. The loop therefore tries, waits
        // up to 5 ms for sent messages, and tries again.
        while (!TryAcquireSRWLockExclusive(&m_lock)) {
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        m_ownerGone = true;
        ReleaseSRWLockExclusive(&m_lock);
    }

private:
    LONG m_refs = 1;
    SRWLOCK m_lock = SRWLOCK_INIT;
    bool m_ownerGone = false;
};

CProgressMeter::CProgressMeter()
    : m_pending{0, 0, 0}, m_recordValid(0), m_jobsRemain(0), m_dwWaitReason(0), m_startJobId(0),
      m_hProgMeterIF(nullptr), m_dwJobId(0), m_shares(1), m_link(new CMeterLink), m_hNoticeWnd(nullptr),
      m_autoClearMask(0), m_debugFlag(0), m_interfaceName(kDefaultInterface), m_interfaceLevel(1),
      m_stop(0), m_destroyRanOut(false)
{
    m_lock.Initialize();
    memset(&m_record, 0, sizeof(m_record));
    memset(&m_InkSetID, 0, sizeof(m_InkSetID));
    // 0xFFFF marks that no ink set was read yet; GetInkSetID answers 0 while it stands.
    m_InkSetID.wICNum = 0xFFFF;
}

CProgressMeter::~CProgressMeter()
{
    // The second test matters when the worker itself drops the last share: it then runs this
    // destructor while it holds the link's lock shared, so MarkOwnerGone would wait for its own
    // thread without end.
    if (!Destroy() && !m_worker.IsCurrent()) {
        // Deleted directly (a member or a local) while the worker is inside
        // an agent call that does not return: the meter goes now, and the
        // worker ends when the call returns, without touching it.
        CTraceLog trace(L"CProgressMeter::~CProgressMeter");
        trace.Printf(L"worker still inside the agent; the meter goes without it\n");
        m_link->MarkOwnerGone();
    }
    m_worker.Release();
    // A worker still inside the agent has its own reference to the link, so it can read the gone
    // flag after the meter is freed.
    m_link->Release();
    {
        CHold hold(m_lock);
        m_JobArray.RemoveAll();
    }
    m_lock.Delete();
}

void CProgressMeter::Dispose(CProgressMeter* meter)
{
    if (!meter)
        return;
    // Destroy asks the worker to stop and waits for a limited time. When the wait runs out, the
    // worker's share keeps the meter alive after this one is dropped; in either case the caller
    // must not use the pointer again.
    if (!meter->Destroy()) {
        CTraceLog trace(L"CProgressMeter::Dispose");
        trace.Printf(L"worker still running; it frees the meter when it ends\n");
    }
    meter->DropShare();
}

// The object may be gone when this returns, so nothing of the meter may be used after it.
void CProgressMeter::DropShare()
{
    if (InterlockedDecrement(&m_shares) == 0)
        delete this;
}

// Gives -1 without a lock, 0 when a printer or port is already set, and 1 after a set-up. The
// library name is looked for in the driver's registry key, then in the driver's data file, and
// last falls back to the default; only that last case has level 1.
int CProgressMeter::Initialize(const wchar_t* printer, const wchar_t* port)
{
    CTraceLog trace(L"CProgressMeter::Initialize");
    if (!m_lock.IsInitialized())
        return -1;
    {
        CHold hold(m_lock);
        if (!m_strPrinter.IsEmpty() || !m_strPort.IsEmpty())
            return 0;
        m_strPrinter = printer ? printer : L"";
        m_strPort = port ? port : L"";
    }
    CWideString module;
    int level = 1;
    CDatReader reader;
    CWideString keyPath = CWideString(kDriverKey) + GetDriverName(m_strPrinter);
    module = reader.GetPrivateRegString(m_strPrinter, keyPath, L"ProgressDllName");
    // Level 2 stands for a name found in either source. LoadAgent uses it to decide whether the
    // default library gets a second try, and FollowJobs passes it to QDMA_Open.
    level = 2;
    trace.Printf(L"ProgressDllName(from driver key) = %s\n", module.GetText());
    if (module.IsEmpty()) {
        CWideString dataFile;
        if (reader.GetDataFilePath(m_strPrinter, dataFile)) {
            trace.Printf(L"VIF path = %s\n", dataFile.GetText());
            wchar_t name[260] = L"";
            GetPrivateProfileStringW(L"User Mode Printer Driver Information", L"ProgressMeterI", L"",
                                     name, 260, dataFile);
            module = name;
        }
        trace.Printf(L"ProgressDllName(from vif) = %s\n", module.GetText());
    }
    if (module.IsEmpty()) {
        trace.Printf(L"I/F name not found\n");
        module = kDefaultInterface;
        level = 1;
    }
    trace.Printf(L"I/F level = %d\n", level);
    CWideString service = reader.GetPrivateRegString(m_strPrinter, keyPath, L"JOVSRV_INTERNALNAME");

    DWORD debug = 0;
    DWORD size = sizeof(debug);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Kavri\\JOV3\\Debug", L"EnableProgress",
                     RRF_RT_REG_DWORD, nullptr, &debug, &size) != ERROR_SUCCESS)
        debug = 0;

    CHold hold(m_lock);
    m_interfaceName = module;
    m_interfaceLevel = level;
    m_serviceName = service;
    m_debugFlag = debug != 0 ? static_cast<int>(debug) : 0;
    return 1;
}

CWideString CProgressMeter::GetDriverName(const wchar_t* printer)
{
    CWideString driver;
    CDatReader().GetDriverName(printer, driver);
    return driver;
}

void CProgressMeter::SetInterface(const wchar_t* module, int level)
{
    CHold hold(m_lock);
    m_interfaceName = module ? module : L"";
    m_interfaceLevel = level;
}

void CProgressMeter::SetServiceName(const wchar_t* service)
{
    CHold hold(m_lock);
    m_serviceName = service ? service : L"";
}

CWideString CProgressMeter::GetInterfaceName()
{
    CHold hold(m_lock);
    return m_interfaceName;
}

int CProgressMeter::GetInterfaceLevel()
{
    CHold hold(m_lock);
    return m_interfaceLevel;
}

CWideString CProgressMeter::GetServiceName()
{
    CHold hold(m_lock);
    return m_serviceName;
}

// Gives 0 for a job already listed or no memory, else 1, even when no worker could be started: the
// job then stays in the list, and the next call for another job tries again.
int CProgressMeter::AddPMJob(DWORD winJobId, DWORD option)
{
    CTraceLog trace(L"CProgressMeter::AddPMJob");
    {
        CHold hold(m_lock);
        if (m_JobArray.FindFirst(static_cast<int32_t>(winJobId)) >= 0)
            return 0;
        int before = m_JobArray.GetCount();
        if (m_JobArray.Add(static_cast<int32_t>(winJobId), static_cast<int32_t>(option)) == before &&
            m_JobArray.GetCount() == before)
            return 0; // no memory for the pair
        // A running worker takes the new job at its next turn. A worker
        // that gave up (for instance after a load failure) has cleared the
        // flag, so the jobs still listed get a new worker here.
        if (m_jobsRemain)
            return 1;
        m_jobsRemain = 1;
    }
    // Done without m_lock: the ending worker may still need it on its way out, and a wait with the
    // lock held could then not succeed.
    if (m_worker.IsHeld()) {
        // The old worker has given up its jobs and is ending (freeing the
        // agent). This runs on the owner's window thread: the wait is
        // bounded and delivers sent messages meanwhile. A worker that does
        // not end in time keeps its place; the next AddPMJob tries again.
        trace.Printf(L"enter : WaitForSingleObject[1]\n");
        const bool ended = m_worker.Join(kOldWorkerLimitMs);
        trace.Printf(L"exit : WaitForSingleObject[1]\n");
        if (!ended) {
            trace.Printf(L"old worker still running; no new worker now\n");
            CHold hold(m_lock);
            m_jobsRemain = 0;
            return 1;
        }
    }
    {
        CHold hold(m_lock);
        // Jobs left by an earlier worker come first, so the start job may be older than winJobId.
        // The fallback covers a list emptied since the lock was let go.
        m_startJobId = m_JobArray.GetCount() > 0 ? static_cast<DWORD>(m_JobArray.GetAt(0).first) : winJobId;
    }
    // Both are counted before the thread starts, since it may finish and give them back before
    // Start returns.
    InterlockedIncrement(&m_shares); // the worker's share
    m_link->AddRef();                // and its tie
    WorkerStart* start = new (std::nothrow) WorkerStart{this, m_link};
    if (!start || !m_worker.Start(&CProgressMeter::WorkerEntry, start)) {
        delete start;
        InterlockedDecrement(&m_shares);
        m_link->Release();
        CHold hold(m_lock);
        m_jobsRemain = 0; // the next AddPMJob tries again
    }
    return 1;
}

// Gives 1 when there is no worker left, 0 when it runs on or when the call comes from the worker
// itself, which cannot wait for its own end. Stop is asked for before the wait, so it stands even
// when the wait runs out.
int CProgressMeter::Destroy()
{
    if (!m_worker.IsHeld())
        return 1;
    CTraceLog trace(L"CProgressMeter::Destroy");
    InterlockedExchange(&m_stop, 1);
    m_worker.RequestStop();
    if (m_worker.IsCurrent())
        return 0; // on the worker itself: it ends when it returns
    trace.Printf(L"enter : WaitForSingleObject[2]\n");
    // The worker may be sending WM_NOTIFY_JOBINIT to a window of this
    // thread: sent messages are delivered while waiting. Once a wait has
    // run out, a later Destroy does not wait again.
    const bool ended = m_worker.Join(m_destroyRanOut ? 0u : static_cast<DWORD>(kDestroyLimitMs));
    if (!ended)
        m_destroyRanOut = true;
    trace.Printf(L"exit : WaitForSingleObject[2] %s\n", ended ? L"ended" : L"still running");
    return ended ? 1 : 0;
}

void CProgressMeter::Pause(DWORD ms) { m_worker.WaitForStop(ms); }

// The pending slot holds one command, which SendJobCommand takes at the worker's next turn. A
// newer one replaces it: PauseJob followed at once by CancelJob sends only the delete.
void CProgressMeter::CancelJob(DWORD winJobId, DWORD reason)
{
    CTraceLog trace(L"CProgressMeter::CancelJob");
    trace.Printf(L"dwReason : 0x%08x\n", reason);
    CHold hold(m_lock);
    m_pending = PendingCommand{winJobId, QDM_COMMAND_DELETE, reason};
}

void CProgressMeter::PauseJob(DWORD winJobId)
{
    CHold hold(m_lock);
    m_pending = PendingCommand{winJobId, QDM_COMMAND_PAUSE, 0};
}

void CProgressMeter::ResumeJob(DWORD winJobId)
{
    CHold hold(m_lock);
    m_pending = PendingCommand{winJobId, QDM_COMMAND_RESUME, 0};
}

// Picks one bit by its rank in the table, not by its value: 0x42 gives 0x40, because 0x40 stands
// before 0x2. A bit outside the table, such as 0x800, is reached only when no listed one is set.
DWORD CProgressMeter::SelectWaitReason(DWORD reasons)
{
    static const DWORD order[] = {0x1, 0x4000, 0x8000, 0x40, 0x80, 0x100, 0x20, 0x20000,
                                  0x10, 0x200, 0x8, 0x400, 0x2, 0x4, 0x2000};
    for (DWORD bit : order)
        if (reasons & bit)
            return bit;
    // Two's complement leaves the lowest bit: for 0x1800 the negative ends in 0xE800, and the two
    // share only 0x800.
    return reasons & (~reasons + 1); // the lowest set bit (0 for none)
}

// Gives one reason at a time. The others stay in m_dwWaitReason, so after ClearWaitReason has
// removed the handled bit the next call gives the next one by rank.
int CProgressMeter::GetWaitReason(DWORD* reason)
{
    CTraceLog trace(L"CProgressMeter::GetWaitReason");
    DWORD current;
    {
        CHold hold(m_lock);
        trace.Printf(L"Enter CriticalSection m_dwWaitReason = %#x\n", m_dwWaitReason);
        current = m_dwWaitReason;
        trace.Printf(L"Exit CriticalSection dwWaitReason = %#x\n", current);
    }
    if (current == 0) {
        trace.Printf(L"Exit CProgressMeter::GetWaitReason no wait reason\n");
        return 0;
    }
    DWORD picked = SelectWaitReason(current);
    if (reason)
        *reason = picked;
    trace.Printf(L"SelectReason : *lpdwWaitReason = 0x%08x\n", picked);
    return 1;
}

void CProgressMeter::ClearWaitReason(DWORD bits)
{
    CTraceLog trace(L"CProgressMeter::ClearWaitReason");
    trace.Printf(L"dwWaitReason = 0x%08x\n", bits);
    CHold hold(m_lock);
    // Only the local copy changes here. CheckWaitReason compares it with its own flags about once
    // a second and passes the difference on to the agent.
    m_dwWaitReason &= ~bits;
}

int CProgressMeter::SetNoticeOption(int option, LONG_PTR value)
{
    CHold hold(m_lock);
    switch (option) {
    case 1: m_hNoticeWnd = reinterpret_cast<HWND>(value); return 0;
    case 2: m_autoClearMask = static_cast<DWORD>(value); return 0;
    default: return option - 2;
    }
}

// Answers the other way round from SetNoticeOption: 1 for a known option, and 0 with value
// untouched for an unknown one.
int CProgressMeter::GetNoticeOption(int option, LONG_PTR* value)
{
    CHold hold(m_lock);
    LONG_PTR v;
    switch (option) {
    case 1: v = reinterpret_cast<LONG_PTR>(m_hNoticeWnd); break;
    case 2: v = static_cast<LONG_PTR>(m_autoClearMask); break;
    default: return 0;
    }
    if (value)
        *value = v;
    return 1;
}

void CProgressMeter::SetDebugFlag(int value)
{
    CHold hold(m_lock);
    m_debugFlag = value;
}

int CProgressMeter::IsWorking()
{
    CHold hold(m_lock);
    return m_jobsRemain;
}

int CProgressMeter::GetJobCount()
{
    CHold hold(m_lock);
    return m_JobArray.GetCount();
}

DWORD CProgressMeter::GetJobIdAt(int index)
{
    CHold hold(m_lock);
    return static_cast<DWORD>(m_JobArray.GetAt(index).first);
}

int CProgressMeter::FindJob(DWORD winJobId)
{
    CHold hold(m_lock);
    return m_JobArray.FindFirst(static_cast<int32_t>(winJobId));
}

int CProgressMeter::RemoveJob(DWORD winJobId)
{
    CHold hold(m_lock);
    int index = m_JobArray.FindFirst(static_cast<int32_t>(winJobId));
    if (index < 0)
        return 0;
    m_JobArray.RemoveAt(index, 1);
    return 1;
}

void CProgressMeter::DeleteOldestJob()
{
    CTraceLog trace(L"CProgressMeter::DeleteOldestJob");
    CHold hold(m_lock);
    m_JobArray.RemoveAt(0, 1);
    trace.Printf(L"Delete Oldest Job\n");
}

DWORD CProgressMeter::GetCurrentJobId()
{
    CHold hold(m_lock);
    return m_record.dwJobId;
}

void CProgressMeter::GetJobRecord(ProgressJobInfo* out)
{
    if (!out)
        return;
    CHold hold(m_lock);
    *out = m_record;
}

int CProgressMeter::GetJobStatus(ProgressJobInfo* out)
{
    CTraceLog trace(L"CProgressMeter::GetJobStatus");
    CHold hold(m_lock);
    // The flag is set by ReceiveJobStatus after a full read and cleared when the job's progress
    // ends, so a record with only its id and texts is not given out.
    if (!m_recordValid) {
        trace.Printf(L"Progress Information : Not Found\n");
        return 0;
    }
    trace.Printf(L"Progress Information : Found\n");
    trace.Printf(L" dwJobId      : 0x%08x\n", m_record.dwJobId);
    trace.Printf(L" dwParam      : 0x%08x\n", m_record.dwParam);
    trace.Printf(L" szDocument[] : %s\n", m_record.szDocument);
    trace.Printf(L" dwJobStatus  : 0x%08x\n", m_record.dwJobStatus);
    trace.Printf(L" Job Progress : %d/%d\n", static_cast<int>(m_record.dwProgress[0]),
                 static_cast<int>(m_record.dwProgress[1]));
    if (out)
        *out = m_record;
    return 1;
}

int CProgressMeter::GetInkSetID(ProgressInkSetID* out)
{
    CHold hold(m_lock);
    // wICNum is 0, not 0xFFFF, while CheckWaitReason reads the data and after a failed read; the
    // answer is then 1 with an empty set.
    if (m_InkSetID.wICNum == 0xFFFF)
        return 0;
    if (out)
        *out = m_InkSetID;
    return 1;
}

// Returns the length found in the buffer, not the count copied, so a caller can tell that the text
// was cut. 130 bytes hold 65 characters: with no terminator and outChars 64 the result is 65,
// while out gets 63 characters and a terminator. A null buffer counts as an empty text.
int CProgressMeter::CopyAgentText(const void* buffer, DWORD bytes, wchar_t* out, int outChars)
{
    const wchar_t* text = static_cast<const wchar_t*>(buffer);
    int available = buffer ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
    int length = 0;
    while (length < available && text[length] != L'\0')
        ++length;
    if (out && outChars > 0) {
        int n = length < outChars - 1 ? length : outChars - 1;
        if (n > 0)
            memcpy(out, text, n * sizeof(wchar_t));
        out[n] = L'\0';
    }
    return length;
}

HWND CProgressMeter::NoticeWindow()
{
    CHold hold(m_lock);
    return m_hNoticeWnd;
}

CProgressAgent* CProgressMeter::CreateAgent()
{
    return new (std::nothrow) CProgressAgent();
}

DWORD CProgressMeter::WorkerEntry(void* context)
{
    // The worker's side of its meter for the whole of its work: the gate of
    // its agent calls, its share of the meter, its tie to the link, and its
    // agent. Whichever way the work ends (done, by an exception, or with the
    // meter gone during an agent call) all of them go: the share while the
    // worker is still inside the meter's code (the meter is there then), and
    // the agent last, outside the meter's code and without the gate, so that
    // its clean-up (its job closed, its library or binding freed) runs for a
    // meter that went as well.
    class CWorker final : public CAgentCallGate {
    public:
        CWorker(CProgressMeter* meter, CMeterLink* link) : m_meter(meter), m_link(link) {}
        ~CWorker()
        {
            // From here the thread has no gate, so the agent's clean-up calls cannot throw
            // CMeterGone out of this destructor.
            CProgressAgent::SetThreadGate(nullptr);
            // False when Start failed or when Enter threw. In both cases the meter is gone, so
            // neither its share nor the lock may be touched.
            if (m_inside) {
                // When the owner let go already, the meter goes with the
                // worker.
                m_meter->DropShare();
                // DropShare may have freed the meter, but the worker's own reference keeps the
                // link until Release below.
                m_link->LeaveMeter();
            }
            delete m_agent;
            m_link->Release();
        }
        CWorker(const CWorker&) = delete;
        CWorker& operator=(const CWorker&) = delete;

        // False when the meter went before this thread ran.
        bool Start()
        {
            if (!m_link->EnterMeter())
                return false;
            m_inside = true;
            CProgressAgent::SetThreadGate(this);
            return true;
        }
        void Run()
        {
            m_agent = m_meter->CreateAgent();
            m_meter->ProgressMain(m_agent);
        }
        void Leave() override
        {
            m_inside = false;
            m_link->LeaveMeter();
        }
        void Enter() override
        {
            if (!m_link->EnterMeter())
                throw CMeterGone();
            m_inside = true;
        }

    private:
        CProgressMeter* const m_meter;
        CMeterLink* const m_link;
        CProgressAgent* m_agent = nullptr;
        bool m_inside = false;
    };

    WorkerStart* start = static_cast<WorkerStart*>(context);
    CWorker worker(start->meter, start->link);
    delete start;
    if (!worker.Start())
        return 0;
    try {
        worker.Run();
    } catch (const CMeterGone&) {
        // The meter is gone: nothing of it is touched any more.
    }
    return 0;
}

// Acts on the handle and job that FollowJobs has set, so it is of use only between QDMA_Open and
// QDMA_Close with m_dwJobId known.
LONG CProgressMeter::SetAgentDword(CProgressAgent* agent, DWORD id, DWORD value)
{
    return agent->QDMA_SetJobInfo(m_hProgMeterIF, m_dwJobId, id, &value, sizeof(value));
}

// Writes *value only on success, so a caller's default outlasts a failed read.
int CProgressMeter::GetAgentDword(CProgressAgent* agent, DWORD id, DWORD* value)
{
    DWORD v = 0, needed = 0;
    if (!agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, id, &v, sizeof(v), &needed))
        return 0;
    *value = v;
    return 1;
}

HINSTANCE CProgressMeter::LoadAgent(CProgressAgent* agent, DWORD startJob)
{
    CTraceLog trace(L"CProgressMeter::LoadAgent");
    CWideString module, printer, service;
    int level;
    {
        CHold hold(m_lock);
        module = m_interfaceName;
        printer = m_strPrinter;
        service = m_serviceName;
        level = m_interfaceLevel;
    }
    trace.Printf(L"enter : QDMA_Load : ProgressIFName = %s, PrinterName = %s, StartWinJobID = 0x%08x, "
                 L"ServiceName = %s\n",
                 module.GetText(), printer.GetText(), startJob, service.GetText());
    HINSTANCE instance = agent->QDMA_Load(module, printer, startJob, service.IsEmpty() ? nullptr : service.GetText());
    trace.Printf(L"exit : QDMA_Load : hQdmaInst = %x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(instance)));
    // A named library that does not load gives way to the default one. SetInterface records that,
    // so FollowJobs opens with level 1 and a later LoadAgent does not try the named library again.
    if (!instance && level == 2) {
        SetInterface(kDefaultInterface, 1);
        instance = agent->QDMA_Load(kDefaultInterface, printer, startJob,
                                    service.IsEmpty() ? nullptr : service.GetText());
    }
    return instance;
}

// Loads the agent, follows the jobs and frees the library. Each normal way out clears
// m_jobsRemain, which tells AddPMJob that a new job needs a new worker.
void CProgressMeter::ProgressMain(CProgressAgent* agent)
{
    CTraceLog trace(L"CProgressMeter::ProgressMain");
    if (!agent) {
        CHold hold(m_lock);
        m_jobsRemain = 0;
        return;
    }
    DWORD startJob;
    {
        CHold hold(m_lock);
        startJob = m_startJobId;
    }
    HINSTANCE instance = nullptr;
    // One job is given up per failed load: with jobs 7 and 8 listed, a failure drops 7 and the
    // next try starts from 8 after the pause.
    for (;;) {
        instance = LoadAgent(agent, startJob);
        if (instance)
            break;
        trace.Printf(L"*** Error *** : QDMA_Load : hQdmaInst == NULL\n");
        DeleteOldestJob();
        // The jobs still listed are tried in turn: each may choose another
        // road (its own job type). With none left the worker ends, and the
        // next AddPMJob starts a new one.
        {
            CHold hold(m_lock);
            // The count is tested and the flag cleared under one hold. A job added before is seen
            // here, and one added after finds the flag at 0 and gets its own worker.
            if (m_JobArray.GetCount() == 0 || IsStopping()) {
                m_jobsRemain = 0;
                break;
            }
            startJob = static_cast<DWORD>(m_JobArray.GetAt(0).first);
            m_startJobId = startJob;
        }
        Pause(1000);
    }
    if (instance) {
        FollowJobs(agent);
        trace.Printf(L"enter : QDMA_Free\n");
        agent->QDMA_Free(instance);
        trace.Printf(L"exit : QDMA_Free\n");
    }
    // The agent itself goes once the worker has left the meter's code (its
    // own clean-up calls it too, and may be held there).
    if (IsStopping()) {
        CHold hold(m_lock);
        m_jobsRemain = 0;
    }
}

// The outer loop runs while listed jobs remain and opens the agent anew each time. The inner one
// runs while the agent's test holds, and handles the agent's current job when it is in the list; a
// foreign job is only waited out.
bool CProgressMeter::FollowJobs(CProgressAgent* agent)
{
    CTraceLog trace(L"CProgressMeter::FollowJobs");
    trace.Printf(L"enter : IsJobRemaining\n");
    while (!IsStopping() && IsJobRemaining()) {
        CPairList jobs;
        CWideString printer, port;
        int level;
        {
            CHold hold(m_lock);
            jobs = m_JobArray;
            printer = m_strPrinter;
            port = m_strPort;
            level = m_interfaceLevel;
        }
        HANDLE handle = nullptr;
        for (int i = 0; i < jobs.GetCount() && !handle; ++i) {
            DWORD openJob = static_cast<DWORD>(jobs.GetAt(i).first);
            trace.Printf(L"enter : QDMA_Open : PrinterName = %s, PortName = %s, ProgressIFLevel = %d, "
                         L"OpenJobID = 0x%08x\n",
                         printer.GetText(), port.GetText(), level, openJob);
            handle = agent->QDMA_Open(printer, port, static_cast<DWORD>(level), &openJob, sizeof(openJob));
        }
        m_hProgMeterIF = handle;
        trace.Printf(L"exit : QDMA_Open : m_hProgMeterIF = 0x%x\n",
                     static_cast<unsigned>(reinterpret_cast<UINT_PTR>(handle)));
        if (!handle) {
            trace.Printf(L"*** Error *** : QDMA_Open : m_hProgMeterIF == NULL\n");
        } else {
            trace.Printf(L"enter : QDMA_Test\n");
            // A current job of the agent that is not ours keeps the test
            // true: the stop request is checked here too, so that Destroy
            // never waits on a foreign job.
            while (!IsStopping() && agent->QDMA_Test(handle)) {
                trace.Printf(L"enter : QDMA_GetCurrentJob\n");
                DWORD agentJob = agent->QDMA_GetCurrentJob(handle);
                {
                    CHold hold(m_lock);
                    m_dwJobId = agentJob;
                }
                trace.Printf(L"exit : QDMA_GetCurrentJob : m_dwJobId = 0x%08x\n", agentJob);
                DWORD winJob = 0;
                bool known = false;
                if (GetAgentDword(agent, QDM_JOBINFO_WINJOBID, &winJob)) {
                    trace.Printf(L"exit : QDMA_GetJobInfo : dwWinJobId = 0x%08x\n", winJob);
                    known = true;
                } else {
                    trace.Printf(L"*** Error *** : QDMA_GetJobInfo\n");
                }
                PairListEntry pair = {0, 0};
                bool listed = false;
                if (known) {
                    CHold hold(m_lock);
                    int index = m_JobArray.FindFirst(static_cast<int32_t>(winJob));
                    if (index >= 0) {
                        listed = true;
                        pair = m_JobArray.GetAt(index);
                        // The record starts afresh for each job under the same hold as the lookup,
                        // so a reader cannot see the former job's texts under the new id. The
                        // option given to AddPMJob becomes dwParam.
                        memset(&m_record, 0, sizeof(m_record));
                        m_record.dwJobId = static_cast<DWORD>(pair.first);
                        m_record.dwParam = static_cast<DWORD>(pair.second);
                    }
                }
                if (listed) {
                    SetJobHostInfo(agent);
                    DWORD flags = 0;
                    if (!GetAgentDword(agent, QDM_JOBINFO_WAITFLAGS, &flags))
                        flags = 0;
                    if (flags & QDM_WAIT_REMAINPAPER) {
                        // The message is sent, not posted, so the window has handled it before
                        // CheckWaitReason reports a wait. The worker stands still meanwhile, which
                        // is why Destroy must deliver sent messages while it waits.
                        HWND notice = NoticeWindow();
                        if (notice && IsWindow(notice))
                            SendMessageW(notice, WM_NOTIFY_JOBINIT, 0, 0);
                    }
                    trace.Printf(L"CheckWaitReason[1st]\n");
                    if (CheckWaitReason(agent, winJob) == 1)
                        ProgressMeterProc(agent, winJob);
                    if (IsStopping())
                        break;
                    // By now the record is not valid any more, so a window that answers this
                    // message with GetJobStatus gets 0 and can tell that the job is over.
                    NotifyReceiveStatus(winJob);
                    RemoveJob(winJob);
                    CHold hold(m_lock);
                    m_dwJobId = 0;
                }
                Pause(1000);
            }
            trace.Printf(L"Finish : QDMA_Test\n");
            {
                // A command that was not sent by now is dropped as well, so it cannot reach a job
                // of the next opening.
                CHold hold(m_lock);
                memset(&m_record, 0, sizeof(m_record));
                m_recordValid = 0;
                m_pending = PendingCommand{0, 0, 0};
            }
            trace.Printf(L"enter : QDMA_Close\n");
            agent->QDMA_Close(handle);
            trace.Printf(L"exit : QDMA_Close\n");
            m_hProgMeterIF = nullptr;
        }
        Pause(1000);
    }
    trace.Printf(L"Finish : IsJobRemaining\n");
    return true;
}

// Brackets the polling of one job between QDMA_StartProgress and QDMA_EndProgress; the end is sent
// on a stop too. A failed ReceiveJobInfo is not fatal, because ReceiveJobStatus reads a missing
// name and the paper data again.
void CProgressMeter::ProgressMeterProc(CProgressAgent* agent, DWORD winJobId)
{
    CTraceLog trace(L"CProgressMeter::ProgressMeterProc");
    trace.Printf(L"dwWinJobId = 0x%08x\n", winJobId);
    trace.Printf(L"m_dwJobId = 0x%08x\n", m_dwJobId);
    trace.Printf(L"enter : QDMA_StartProgress\n");
    agent->QDMA_StartProgress(m_hProgMeterIF, m_dwJobId);
    trace.Printf(L"exit : QDMA_StartProgress\n");
    trace.Printf(L"enter : ReceiveJobInfo\n");
    ReceiveJobInfo(agent, winJobId);
    trace.Printf(L"exit : ReceiveJobInfo\n");
    trace.Printf(L"enter : QDMA_TestJob\n");
    while (!IsStopping() && agent->QDMA_TestJob(m_hProgMeterIF, m_dwJobId)) {
        SetJobHostInfo(agent);
        // A turn that brought no status is repeated after 10 ms. Otherwise the pause is 1000 ms,
        // unless SendJobCommand gives 0: the command failed or did not fit the job's state, and
        // the status is read again quickly.
        DWORD pause = 10;
        if (CheckWaitReason(agent, winJobId)) {
            if (ReceiveJobStatus(agent)) {
                NotifyReceiveStatus(winJobId);
                pause = SendJobCommand(agent, winJobId) ? 1000 : 10;
            } else {
                trace.Printf(L"error ReceiveJobStatus\n");
            }
        }
        Pause(pause);
    }
    trace.Printf(L"finish : QDMA_TestJob\n");
    trace.Printf(L"enter : QDMA_EndProgress\n");
    agent->QDMA_EndProgress(m_hProgMeterIF, m_dwJobId);
    trace.Printf(L"exit : QDMA_EndProgress\n");
    CHold hold(m_lock);
    m_recordValid = 0;
}

// Works the agent's wait flags off in steps: bits handled here are settled at once, the rest is
// published for the window, and the loop then waits until ClearWaitReason has removed them all.
// Gives 1 when nothing is left to wait for, 0 when the job vanished or a stop came. Bits written
// to QDM_JOBINFO_WAITFLAGS are the ones to be dropped, not the ones that remain.
int CProgressMeter::CheckWaitReason(CProgressAgent* agent, DWORD winJobId)
{
    CTraceLog trace(L"CProgressMeter::CheckWaitReason");
    DWORD flags = 0;
    if (!GetAgentDword(agent, QDM_JOBINFO_WAITFLAGS, &flags)) {
        trace.Printf(L"WaitReason Not Found\n");
        flags = 0;
    }
    if (flags != 0) {
        trace.Printf(L"WaitReason Found[1st] : dwWaitFlag = 0x%08x\n", flags);
        if (flags & QDM_WAIT_NOTICE) {
            flags &= ~QDM_WAIT_NOTICE;
            SetAgentDword(agent, QDM_JOBINFO_WAITFLAGS, QDM_WAIT_NOTICE);
        }
        DWORD autoClear;
        {
            CHold hold(m_lock);
            // The owner's mask from option 2 names waits that are settled without the window: mask
            // 0x40 and flags 0x42 drop 0x40 and leave 0x2.
            autoClear = m_autoClearMask & flags;
        }
        if (autoClear) {
            trace.Printf(L"AutoClear : dwAutoClearFlag = 0x%08x\n", autoClear);
            SetAgentDword(agent, QDM_JOBINFO_WAITFLAGS, autoClear);
            flags &= ~autoClear;
        }
        if (flags & QDM_WAIT_INKSET) {
            trace.Printf(L"Get Inkset data\n");
            ProgressInkSetID inkSet;
            memset(&inkSet, 0, sizeof(inkSet));
            {
                CHold hold(m_lock);
                m_InkSetID = inkSet; // wICNum 0: being read
            }
            DWORD needed = 0;
            LONG r = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_INKSET, &inkSet,
                                            sizeof(inkSet), &needed);
            trace.Printf(L"Get Inkset data : Result = %d\n", static_cast<int>(r));
            if (r) {
                trace.Printf(L"data : iSize = %d, m_InkSetID.wICNum = %d\n", 31, inkSet.wICNum);
                for (int i = 0; i < 31; ++i)
                    trace.Printf(L"m_InkSetID.wOPIC[%d] = %x\n", i, inkSet.wOPIC[i]);
                CHold hold(m_lock);
                m_InkSetID = inkSet;
            } else {
                // A wait whose ink data cannot be read is settled at once and does not reach the
                // window.
                SetAgentDword(agent, QDM_JOBINFO_WAITFLAGS, QDM_WAIT_INKSET);
                flags &= ~QDM_WAIT_INKSET;
            }
        }
    }
    if (flags != 0) {
        trace.Printf(L"WaitReason Found[2nd] : dwWaitFlag = 0x%08x\n", flags);
        HWND notice;
        {
            CHold hold(m_lock);
            // Set before the message is posted, so that GetWaitReason already finds it when the
            // window answers.
            m_dwWaitReason = flags;
            notice = m_hNoticeWnd;
        }
        if (notice && IsWindow(notice)) {
            trace.Printf(L"PostMessage(WM_PROGRESSIF_WAIT), dwWinJobId = 0x%08x\n", winJobId);
            // Posted, so the worker goes on to watch the job while the window deals with the wait.
            PostMessageW(notice, WM_PROGRESSIF_WAIT, 0, static_cast<LPARAM>(winJobId));
        }
        // Each turn either sends a pending command or, with none, compares the flags. Say flags is
        // 0x42 and the window clears 0x40: current is 0x2, changed 0x40 goes to the agent, flags
        // becomes 0x2 and the loop runs on.
        while (flags != 0) {
            trace.Printf(L"WaitReason Found[3rd] : dwWaitFlag = 0x%08x, m_dwJobId = 0x%08x\n", flags, m_dwJobId);
            // A job that has ended takes its waits with it; without this test the loop would run
            // on until the bits were cleared by hand.
            if (!agent->QDMA_TestJob(m_hProgMeterIF, m_dwJobId)) {
                trace.Printf(L"*** Error *** : QDMA_TestJob\n");
                CHold hold(m_lock);
                m_dwWaitReason = 0;
                return 0;
            }
            Pause(1000);
            bool pending;
            {
                CHold hold(m_lock);
                pending = m_pending.command != 0;
            }
            if (pending) {
                trace.Printf(L"Sorrel notify command flag on\n");
                SendJobCommand(agent, winJobId);
            } else {
                trace.Printf(L"Sorrel notify command flag off\n");
                DWORD current;
                {
                    CHold hold(m_lock);
                    current = m_dwWaitReason;
                }
                if (current != flags) {
                    DWORD changed = current ^ flags;
                    // A lone 0x20 or 0x20000 the user closed stays with the
                    // agent: the printer ends those waits itself.
                    if (changed != 0x20 && changed != 0x20000)
                        SetAgentDword(agent, QDM_JOBINFO_WAITFLAGS, changed);
                    flags = current;
                    trace.Printf(L"Remainder WaitReason : dwRemainsReason = 0x%08x\n", flags);
                }
            }
            if (IsStopping()) {
                CHold hold(m_lock);
                m_dwWaitReason = 0;
                return 0;
            }
        }
        trace.Printf(L"Complete : CheckWaitReason\n");
    }
    CHold hold(m_lock);
    m_dwWaitReason = 0;
    return 1;
}

// Gives 1 when there was nothing to send or the agent took the command, and 0 when it failed or
// did not fit the job's state. The slot is emptied under the same hold that reads it, so a command
// is tried once and not repeated after a failure.
int CProgressMeter::SendJobCommand(CProgressAgent* agent, DWORD winJobId)
{
    CTraceLog trace(L"CProgressMeter::SendJobCommand");
    PendingCommand p;
    {
        CHold hold(m_lock);
        p = m_pending;
        m_pending = PendingCommand{0, 0, 0};
    }
    if (p.job != 0) {
        if (p.job != winJobId)
            return 1; // meant for another job: dropped unsent
        trace.Printf(L"dwTargetJob : 0x%08x, dwWinJobId : 0x%08x\n", p.job, winJobId);
    }
    DWORD status = 0;
    switch (p.command) {
    case QDM_COMMAND_PAUSE:
        trace.Printf(L"QDM_COMMAND_PAUSE\n");
        // The status is read fresh from the agent, since the record may be a second old. With
        // QDM_JOBSTATUS_NOCOMMAND set nothing is sent and the answer is 1; a job already paused
        // gives 0.
        if (!GetAgentDword(agent, QDM_JOBINFO_JOBSTATUS, &status))
            return 0;
        if (status & QDM_JOBSTATUS_NOCOMMAND)
            return 1;
        if (status & QDM_JOBSTATUS_PAUSED)
            return 0;
        return SetAgentDword(agent, QDM_JOBINFO_COMMAND, QDM_COMMAND_PAUSE) ? 1 : 0;
    case QDM_COMMAND_RESUME:
        trace.Printf(L"QDM_COMMAND_RESUME\n");
        if (!GetAgentDword(agent, QDM_JOBINFO_JOBSTATUS, &status))
            return 0;
        if (status & QDM_JOBSTATUS_NOCOMMAND)
            return 1;
        if (status & QDM_JOBSTATUS_PAUSED)
            return SetAgentDword(agent, QDM_JOBINFO_COMMAND, QDM_COMMAND_RESUME) ? 1 : 0;
        return 0;
    case QDM_COMMAND_DELETE: {
        trace.Printf(L"QDM_COMMAND_DELETE\n");
        trace.Printf(L"enter : QDMA_SetJobInfo(QDM_JOBINFO_DELREASON)\n");
        trace.Printf(L"m_dwJobId = 0x%08x, command = 0x%08x\n", m_dwJobId, p.reason);
        // The reason goes first, so the agent has it when the delete arrives. Its own result is
        // only traced; the answer depends on the delete alone.
        LONG r = SetAgentDword(agent, QDM_JOBINFO_DELREASON, p.reason);
        trace.Printf(L"exit : QDMA_SetJobInfo(QDM_JOBINFO_DELREASON) : Result %s\n", r ? L"TRUE" : L"FALSE");
        trace.Printf(L"enter : QDMA_SetJobInfo(QDM_JOBINFO_COMMAND)\n");
        r = SetAgentDword(agent, QDM_JOBINFO_COMMAND, QDM_COMMAND_DELETE);
        trace.Printf(L"exit : QDMA_SetJobInfo(QDM_JOBINFO_COMMAND) : Result %s\n", r ? L"TRUE" : L"FALSE");
        return r ? 1 : 0;
    }
    case QDM_COMMAND_BKSAVE:
    case QDM_COMMAND_CONTIN_MSGON:
    case QDM_COMMAND_CONTIN_MSGOFF:
    case QDM_COMMAND_CLSAVE:
    case QDM_COMMAND_CLCONT_MSGON:
    case QDM_COMMAND_CLCONT_MSGOFF: {
        trace.Printf(L"QDM_COMMAND 0x%08x\n", p.command);
        trace.Printf(L"enter : QDMA_SetJobInfo(QDM_JOBINFO_COMMAND)\n");
        LONG r = SetAgentDword(agent, QDM_JOBINFO_COMMAND, p.command);
        trace.Printf(L"exit : QDMA_SetJobInfo(QDM_JOBINFO_COMMAND) : Result %s\n", r ? L"TRUE" : L"FALSE");
        return r ? 1 : 0;
    }
    default:
        return 1;
    }
}

// Leaves out untouched when the read fails, so callers start with empty texts. A text longer than
// chars - 1 is cut, and the caller is not told.
int CProgressMeter::GetJobInfoString(CProgressAgent* agent, HANDLE handle, DWORD job, DWORD id, wchar_t* out,
                                     int chars)
{
    CTraceLog trace(L"CProgressMeter::GetJobInfoString");
    BYTE buffer[kAgentTextBytes];
    memset(buffer, 0, sizeof(buffer));
    DWORD needed = kAgentTextBytes;
    if (!agent->QDMA_GetJobInfo(handle, job, id, buffer, sizeof(buffer), &needed)) {
        trace.Printf(L"Failed to get string from sorrel\n");
        return 0;
    }
    CopyAgentText(buffer, sizeof(buffer), out, chars);
    trace.Printf(L"Success to get string from sorrel\n");
    return 1;
}

// Fills the record's descriptive part once at the start of a job. The agent is read into locals
// first and the lock taken only for the copy, so a slow agent does not hold up the window. Gives 1
// only when both the name and the paper ids came.
int CProgressMeter::ReceiveJobInfo(CProgressAgent* agent, DWORD winJobId)
{
    CTraceLog trace(L"CProgressMeter::ReceiveJobInfo");
    BYTE document[kAgentTextBytes];
    memset(document, 0, sizeof(document));
    WORD paperIds[3] = {0, 0, 0};
    DWORD needed = 0;
    LONG docRead = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_DOCUMENT, document,
                                          sizeof(document), &needed);
    LONG idsRead = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PAPERIDS, paperIds,
                                          sizeof(paperIds), &needed);
    wchar_t source[64] = L"", media[64] = L"", size[64] = L"";
    // The three texts are asked for only when the paper ids can be read; otherwise they end up
    // empty together with the ids.
    if (idsRead) {
        GetJobInfoString(agent, m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PAPERSOURCE, source, 64);
        GetJobInfoString(agent, m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_MEDIATYPE, media, 64);
        GetJobInfoString(agent, m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PAPERSIZE, size, 64);
    }
    CHold hold(m_lock);
    m_record.dwJobId = winJobId;
    if (docRead) {
        // A name beyond 63 characters is cut here, while ReceiveJobStatus leaves the field empty
        // for it.
        CopyAgentText(document, sizeof(document), m_record.szDocument, 64);
        trace.Printf(L"szDocument = %s\n", m_record.szDocument);
    }
    m_record.PaperSource[0] = m_record.MediaType[0] = m_record.PaperSize[0] = L'\0';
    if (idsRead) {
        memcpy(m_record.wPaperId, paperIds, sizeof(paperIds));
        memcpy(m_record.PaperSource, source, sizeof(source));
        memcpy(m_record.MediaType, media, sizeof(media));
        memcpy(m_record.PaperSize, size, sizeof(size));
        trace.Printf(L"PaperSource = %s\n", source);
        trace.Printf(L"MediaType = %s\n", media);
        trace.Printf(L"PaperSize = %s\n", size);
    } else {
        memset(m_record.wPaperId, 0, sizeof(m_record.wPaperId));
    }
    if (docRead && idsRead) {
        trace.Printf(L"success Doc and Property\n");
        return 1;
    }
    trace.Printf(L"error Doc/Property\n");
    return 0;
}

// Reads everything before it touches the record, so a failed turn leaves the last good state in
// place. Sheets, progress and job status must all come; the name, the paper data and value 104 are
// optional.
int CProgressMeter::ReceiveJobStatus(CProgressAgent* agent)
{
    CTraceLog trace(L"CProgressMeter::ReceiveJobStatus");
    bool needDocument;
    {
        CHold hold(m_lock);
        needDocument = m_record.szDocument[0] == L'\0';
    }
    DWORD needed = 0;
    BYTE document[kAgentTextBytes];
    memset(document, 0, sizeof(document));
    LONG docRead = needDocument ? agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_DOCUMENT,
                                                         document, sizeof(document), &needed)
                                : 0;
    WORD paperIds[3] = {0, 0, 0};
    LONG idsRead = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PAPERIDS, paperIds,
                                          sizeof(paperIds), &needed);
    wchar_t source[64] = L"", media[64] = L"", size[64] = L"";
    if (idsRead) {
        GetJobInfoString(agent, m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PAPERSOURCE, source, 64);
        GetJobInfoString(agent, m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_MEDIATYPE, media, 64);
        GetJobInfoString(agent, m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PAPERSIZE, size, 64);
    }
    DWORD sheets[2] = {0, 0}, progress[2] = {0, 0}, value104 = 0, status = 0;
    LONG sheetsRead = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_SHEETS, sheets,
                                             sizeof(sheets), &needed);
    if (!sheetsRead)
        trace.Printf(L"error QDM_JOBINFO_SHEETS\n");
    LONG progressRead = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_PROGRESS, progress,
                                               sizeof(progress), &needed);
    if (!progressRead)
        trace.Printf(L"error QDM_JOBINFO_PROGRESS\n");
    int read104 = GetAgentDword(agent, QDM_JOBINFO_VALUE104, &value104);
    if (!read104)
        value104 = 0;
    int statusRead = GetAgentDword(agent, QDM_JOBINFO_JOBSTATUS, &status);
    if (!statusRead)
        trace.Printf(L"error QDM_JOBINFO_JOBSTATUS\n");
    if (!sheetsRead || !progressRead || !statusRead)
        return 0;

    CHold hold(m_lock);
    if (docRead) {
        // Here a name that does not fit leaves the field empty.
        if (CopyAgentText(document, sizeof(document), m_record.szDocument, 64) > 63)
            m_record.szDocument[0] = L'\0';
    }
    // A failed read keeps the paper data already there, unlike ReceiveJobInfo, which clears it.
    if (idsRead) {
        memcpy(m_record.wPaperId, paperIds, sizeof(paperIds));
        memcpy(m_record.PaperSource, source, sizeof(source));
        memcpy(m_record.MediaType, media, sizeof(media));
        memcpy(m_record.PaperSize, size, sizeof(size));
    }
    m_record.dwJobStatus = status;
    m_record.dwSheets[0] = sheets[0];
    m_record.dwSheets[1] = sheets[1];
    m_record.dwProgress[0] = progress[0];
    m_record.dwProgress[1] = progress[1];
    m_record.bInfo104Read = read104 ? 1 : 0;
    m_record.dwInfo104 = value104;
    m_recordValid = 1;
    return 1;
}

void CProgressMeter::SetJobHostInfo(CProgressAgent* agent)
{
    CTraceLog trace(L"CProgressMeter::SetJobHostInfo");
    CHold hold(m_lock);
    BYTE buffer[34];
    memset(buffer, 0, sizeof(buffer));
    DWORD needed = 0;
    LONG r = agent->QDMA_GetJobInfo(m_hProgMeterIF, m_dwJobId, QDM_JOBINFO_HOSTINFO, buffer, sizeof(buffer),
                                    &needed);
    // 34 bytes, the size of ProgressHostInfo: byte 0 the length, byte 1 m1, then 32 bytes of data.
    // They are copied after a failed read too, so the former bytes do not stay; iHostInfoResult
    // tells the two cases apart.
    memcpy(&m_record.HostInfo, buffer, sizeof(buffer));
    m_record.iHostInfoResult = static_cast<int>(r);
    trace.Printf(L"Get HostInfo result = %d\n", static_cast<int>(r));
    trace.Printf(L"Host infomation m1 = %#x\n", buffer[1]);
    trace.Printf(L"Host infomation Length = %#x\n", buffer[0]);
    trace.DumpBytes(buffer + 2, 32, 0, L"Binary_Data:");
}

// Only says that something changed and names the job; the window can fetch the data with
// GetJobStatus. Posting keeps the worker from waiting on the window, and IsWindow skips one that
// was destroyed in the meantime.
void CProgressMeter::NotifyReceiveStatus(DWORD winJobId)
{
    CTraceLog trace(L"CProgressMeter::NotifyReceiveStatus");
    trace.Printf(L"Enter CProgressMeter::NotifyReceiveStatus dwParam = %#x\n", winJobId);
    HWND notice;
    {
        CHold hold(m_lock);
        trace.Printf(L"Enter CriticalSection, m_hNoticeWnd = %#x\n",
                     static_cast<unsigned>(reinterpret_cast<UINT_PTR>(m_hNoticeWnd)));
        notice = m_hNoticeWnd;
        trace.Printf(L"Exit CriticalSection, hWnd = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(notice)));
    }
    if (notice && IsWindow(notice)) {
        trace.Printf(L"CProgressMeter::NotifyReceiveStatus PostMessage = WM_PROGRESSIF_STATUS\n");
        PostMessageW(notice, WM_PROGRESSIF_STATUS, 0, static_cast<LPARAM>(winJobId));
    }
    trace.Printf(L"Exit CProgressMeter::NotifyReceiveStatus\n");
}

int CProgressMeter::IsJobRemaining()
{
    CTraceLog trace(L"CProgressMeter::IsJobRemaining");
    CHold hold(m_lock);
    // With a debug flag set the list is taken as it is, so jobs unknown to the spooler stay in it.
    if (!m_debugFlag) {
        trace.Printf(L"m_strPrinter = %s\n", m_strPrinter.GetText());
        HANDLE printer = nullptr;
        if (OpenPrinterForUse(m_strPrinter, &printer)) {
            trace.Printf(L"hPrinter = %x, dwLastError = %d, by OpenPrinter()\n",
                         static_cast<unsigned>(reinterpret_cast<UINT_PTR>(printer)), static_cast<int>(GetLastError()));
            int index = 0;
            while (index < m_JobArray.GetCount()) {
                DWORD job = static_cast<DWORD>(m_JobArray.GetAt(index).first);
                // One byte is too small for a job record, so GetJobW fails for a living job too.
                // What tells them apart is needed: a size for a job the spooler has, 0 for one it
                // does not.
                BYTE probe[1] = {0};
                DWORD needed = 0;
                SetLastError(0);
                GetJobW(printer, job, 1, probe, 1, &needed);
                DWORD error = GetLastError();
                trace.Printf(L"m_JobArray[%d].dwJobId = 0x%x, Needed = %d, dwLastError = %d\n", index, job,
                             static_cast<int>(needed), static_cast<int>(error));
                if (needed == 0 || error == ERROR_INVALID_PARAMETER)
                    m_JobArray.RemoveAt(index, 1); // gone from the spooler; the next pair moved here
                else
                    ++index;
            }
            ClosePrinter(printer);
        }
    }
    int result = m_JobArray.GetCount() > 0 ? 1 : 0;
    if (!result)
        trace.Printf(L"size of m_JobArray = 0\n");
    // Set under the hold that counted the jobs, so AddPMJob either had its job counted here or
    // finds the flag at 0 and starts a worker.
    m_jobsRemain = result;
    return result;
}
