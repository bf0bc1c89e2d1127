#include "StatusQueryWork.h"

#include "BaseInfo.h"
#include "DolkStatusCheck.h"
#include "ExportLock.h"
#include "ExportResult.h"
#include "GenuineFlag.h"
#include "GetPrinterStatus.h"
#include "HiddenGenuineCheck.h"
#include "MainteWaitDlg.h"
#include "MonitorState.h"
#include "QDRGIORegistry.h"
#include "WideString.h"
#include "ZxBoundedCall.h"
#include "ZxCallGroup.h"
#include "ZxCallWorkers.h"
#include "WorkerThread.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

const int kNoAnswer = -10;

volatile LONG g_readLimitMs = CStatusQueryWork::ReadLimitMs;
volatile LONG g_checkLimitMs = CStatusQueryWork::CheckLimitMs;

// A step's state, decided once by whoever comes first: the worker
// publishes its results (the caller takes them) or the caller gives up
// (the worker keeps and tidies what it has).
enum : LONG { Running = 0, Published = 1, GivenUp = 2 };

// Where the read is: in the library, in it and given up by its caller (then
// it counts for its printer until it comes out), or out of it. Decided by
// whoever comes first: the caller giving up or the worker coming out.
enum : LONG { InLibrary = 0, InLibraryGivenUp = 1, OutOfLibrary = 2 };

// What a worker and its caller share (two references; the last frees it).
struct StatusWork {
    LONG refs = 2;
    CWideString printer;
    bool wantGenuine = false;
    int result = PR_ERR_UNEXPECTED;
    char* reply = nullptr;
    DWORD channel = 0;
    LONG readState = Running;
    char genuine = kGenuineNotEvaluated;
    LONG checkState = Running;
    DWORD checkLimitMs = 0;
    HANDLE readDone = nullptr;
    HANDLE checkDone = nullptr;
    HMODULE engine = nullptr;
    // The read's place among the given-up calls (CZxGivenUpCalls): its
    // printer, and whether it is in the library and counted there.
    std::wstring printerKey;
    LONG libraryState = 0; // LibraryState
    // The export's thread, whose shared hold the check's hold alone counts
    // as its own while the export waits for it.
    CExportLockCaller caller = {0, false};
    // The check's library users: given up together when the caller stops
    // waiting for the check, so that the check ends then and lets go of
    // the lock instead of waiting for the printer (null: no memory, the
    // check keeps its calls' own bounds).
    CZxCallGroup* checkCalls = nullptr;

    void Release()
    {
        if (InterlockedDecrement(&refs) != 0)
            return;
        if (readDone)
            CloseHandle(readDone);
        if (checkDone)
            CloseHandle(checkDone);
        if (checkCalls)
            checkCalls->Release();
        delete this;
    }
};

// The monitor state a host had before the check, put back when the host
// stopped waiting for the check: its printer information, the driver key
// and the registry redirection (the model's module slots are put back by
// the check itself).
class CMonitorStateSnapshot {
public:
    CMonitorStateSnapshot()
        : m_info(GetMonitorState().GetBaseInfo().SaveValues()), m_commonKey(GetCommonKey()),
          m_redirected(QDRGIORegistry::IsOn())
    {
    }
    void Restore() const
    {
        GetMonitorState().GetBaseInfo().RestoreValues(m_info);
        GetCommonKey() = m_commonKey;
        if (m_redirected && !QDRGIORegistry::IsOn() && !m_info.driverName.IsEmpty())
            QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, m_info.driverName);
    }

private:
    CBaseInfo::Values m_info;
    CWideString m_commonKey;
    bool m_redirected;
};

// The genuineness of the printer's cartridges and, when they passed, of its
// maintenance tanks as the reply just read reports them.
char CheckGenuineness(const wchar_t* printer, const std::vector<BYTE>& reply, DWORD channel, WORD mode,
                      CTraceLog& trace)
{
    char genuine = EvaluateGenuineFlag(printer, &RunHiddenGenuineCartridgeCheck);
    if (genuine != kGenuinePassed || reply.empty())
        return genuine;
    DolkStatusCheck check;
    if (check.CheckPrnStatus2(channel, mode, reply.data(), static_cast<int>(reply.size())) != DOLK_OK)
        return genuine;
    const int genuineResult = check.GetGenuineResult();
    trace.Printf(L"Genuine result : %#x\n", genuineResult);
    if (genuineResult != -1) {
        int32_t flags[2] = {0, 0};
        CMainteWaitDlg::CheckMainteGenuineErr(static_cast<uint32_t>(genuineResult), kStatusQueryMainteMask, flags,
                                              sizeof(flags));
        if (flags[0] || flags[1])
            genuine = kGenuineFailed;
    }
    return genuine;
}

void RunWork(StatusWork& work)
{
    CTraceLog trace(L"Enter : ExGetStatus2");
    char* reply = nullptr;
    int result = PR_ERR_UNEXPECTED;
    DWORD channel = 0;
    WORD mode = 0;
    std::vector<BYTE> replyCopy;
    try {
        CGetPrinterStatus query;
        result = query.ProcMain(work.printer.GetText(), &reply);
        channel = query.GetSelectedChannel();
        mode = query.GetSelectedMode();
        if (work.wantGenuine && result > 0 && reply)
            replyCopy.assign(reinterpret_cast<BYTE*>(reply), reinterpret_cast<BYTE*>(reply) + result);
    } catch (...) {
        replyCopy.clear();
    }
    // Out of the library (the private load is released): later reads of
    // the printer need not be held back any more.
    if (InterlockedExchange(&work.libraryState, OutOfLibrary) == InLibraryGivenUp)
        CZxGivenUpCalls::Drop(work.printerKey, CZxGivenUpCalls::OneShotRead);
    work.result = result;
    work.reply = reply;
    work.channel = channel;
    const bool readTaken = InterlockedCompareExchange(&work.readState, Published, Running) == Running;
    if (!readTaken) {
        // The caller stopped waiting: nobody else will free the reply.
        if (reply)
            GlobalFree(reply);
        work.reply = nullptr;
    }
    SetEvent(work.readDone);
    if (!work.wantGenuine || !readTaken)
        return;

    // Alone among the exports (the waiting export's own shared hold
    // aside); not at all when the caller gave up first. A caller that
    // stops waiting gives up the check's calls into the library, so the
    // check runs out at once and lets go of the lock.
    CExportLock alone(work.checkLimitMs, work.caller);
    if (alone.Held() && work.checkState == Running) {
        const CMonitorStateSnapshot before;
        char genuine = kGenuineNotEvaluated;
        try {
            const CZxCallGroup::Scope calls(work.checkCalls);
            genuine = CheckGenuineness(work.printer.GetText(), replyCopy, channel, mode, trace);
        } catch (...) {
            genuine = kGenuineNotEvaluated;
        }
        work.genuine = genuine;
        if (InterlockedCompareExchange(&work.checkState, Published, Running) != Running) {
            trace.Printf(L"the host stopped waiting: its monitor state is put back\n");
            before.Restore();
        }
    }
    trace.Printf(L"leave ExGetStatus2\n");
}

DWORD WINAPI StatusWorker(void* context)
{
    StatusWork* work = static_cast<StatusWork*>(context);
    try {
        RunWork(*work);
    } catch (...) {
        // The waiting caller hears of the end below and keeps its own answer.
    }
    SetEvent(work->readDone);
    SetEvent(work->checkDone);
    HMODULE engine = work->engine;
    work->Release();
    CZxCallWorkers::ReturnThread();
    if (engine)
        FreeLibraryAndExitThread(engine, 0);
    return 0;
}

// The caller stops waiting for a read: while it is still in the library it
// counts for its printer, and later reads of the printer answer -10 at once
// and start no worker. The worker takes it off as it comes out.
void GiveUpRead(StatusWork& work)
{
    if (!CZxGivenUpCalls::Add(work.printerKey, CZxGivenUpCalls::OneShotRead))
        return;
    if (InterlockedCompareExchange(&work.libraryState, InLibraryGivenUp, InLibrary) != InLibrary)
        CZxGivenUpCalls::Drop(work.printerKey, CZxGivenUpCalls::OneShotRead); // it came out first
}

DWORD Limit(volatile LONG& value) { return static_cast<DWORD>(InterlockedCompareExchange(&value, 0, 0)); }

} // namespace

void CStatusQueryWork::SetLimits(DWORD readMs, DWORD checkMs)
{
    InterlockedExchange(&g_readLimitMs, static_cast<LONG>(readMs ? readMs : ReadLimitMs));
    InterlockedExchange(&g_checkLimitMs, static_cast<LONG>(checkMs ? checkMs : CheckLimitMs));
}

int CStatusQueryWork::Run(const wchar_t* printer, char** reply, char* genuine, DWORD* channel, CTraceLog& trace)
{
    std::wstring key;
    try {
        key = CZxGivenUpCalls::PrinterKey(1, printer);
    } catch (...) {
        return PR_ERR_NO_MEMORY;
    }
    if (!CZxGivenUpCalls::MayStart(key, CZxGivenUpCalls::OneShotRead)) {
        trace.Printf(L"an earlier read of the printer is still in the library\n");
        return kNoAnswer;
    }
    // The worker counts against the cap of the threads that a library that
    // does not return can keep, with the library call helpers.
    if (!CZxCallWorkers::ReserveThread()) {
        trace.Printf(L"too many calls are still in the library\n");
        return kNoAnswer;
    }
    StatusWork* work = new (std::nothrow) StatusWork;
    if (!work) {
        CZxCallWorkers::ReturnThread();
        return PR_ERR_NO_MEMORY;
    }
    work->printer = printer;
    work->printerKey.swap(key);
    work->wantGenuine = genuine != nullptr;
    work->checkLimitMs = Limit(g_checkLimitMs);
    work->caller = CExportLock::Caller();
    if (work->wantGenuine)
        work->checkCalls = CZxCallGroup::Create();
    work->readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    work->checkDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The worker holds the engine until it ends, so its code stays mapped
    // after a host that stopped waiting unloads the library.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&StatusWorker),
                       &work->engine);
    HANDLE thread = work->readDone && work->checkDone ? CreateThread(nullptr, 0, &StatusWorker, work, 0, nullptr)
                                                      : nullptr;
    if (!thread) {
        trace.Printf(L"Error _beginthreadex\n");
        if (work->engine)
            FreeLibrary(work->engine);
        work->refs = 1;
        work->Release();
        CZxCallWorkers::ReturnThread();
        return PR_ERR_LEVEL;
    }
    CloseHandle(thread);
    trace.Printf(L"Enter WaitForSingleObject(hThread)\n");
    CWorkerThread::WaitDeliveringSent(work->readDone, Limit(g_readLimitMs));
    int result;
    if (InterlockedCompareExchange(&work->readState, GivenUp, Running) == Running) {
        trace.Printf(L"the printer did not answer within the limit\n");
        GiveUpRead(*work);
        result = kNoAnswer;
    } else {
        result = work->result;
        if (work->reply)
            *reply = work->reply;
        work->reply = nullptr;
        if (channel)
            *channel = work->channel;
        if (genuine) {
            // A window of this thread (a nested call from a window
            // procedure) answers the check's sent messages meanwhile.
            CWorkerThread::WaitDeliveringSent(work->checkDone, work->checkLimitMs);
            if (InterlockedCompareExchange(&work->checkState, GivenUp, Running) == Running) {
                trace.Printf(L"the genuineness check did not end within the limit\n");
                if (work->checkCalls)
                    work->checkCalls->Abandon();
                *genuine = kGenuineNotEvaluated;
            } else {
                *genuine = work->genuine;
            }
        }
    }
    trace.Printf(L"Leave WaitForSingleObject(hThread)\n");
    work->Release();
    return result;
}
