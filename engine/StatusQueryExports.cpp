// The one-shot status exports: PrGetPrinterStatus and PrGetPrinterStatus2
// read one raw status reply for a host that monitors nothing; the second
// also evaluates cartridge genuineness on a worker thread. The reply is
// freed by the host with PrReleasePrinterStatus.
#include "DolkStatusCheck.h"
#include "ExportGuard.h"
#include "HiddenGenuineCheck.h"
#include "GenuineFlag.h"
#include "GetPrinterStatus.h"
#include "MainteWaitDlg.h"
#include "TraceLog.h"
#include "WideString.h"

#include "ExportResult.h"

#include <new>

namespace {

// How long a host waits: for the reply (the library's calls of one read),
// and then for the genuineness check of PrGetPrinterStatus2 (a status read
// and the cartridge-chip check with its own limits). After either limit the
// export fails with -10 (nothing received) and the worker finishes alone.
const DWORD kReadLimitMs = 10000;
const DWORD kGenuineLimitMs = 60000;
const int kNoAnswer = -10;

// What a worker needs, shared with the export (two references): the worker
// owns its copy of the printer name and the reply until the export takes
// it, so an export that stopped waiting leaves it nothing to touch.
struct StatusWork {
    LONG refs = 2;
    LONG state = 0; // 0 running, 1 done (the export takes the results), 2 given up by the export
    CWideString printer;
    bool wantGenuine = false;
    char* reply = nullptr;
    char genuine = 0;
    int result = PR_ERR_UNEXPECTED;
    HANDLE readDone = nullptr;
    HANDLE allDone = nullptr;
    HMODULE engine = nullptr;

    void Release()
    {
        if (InterlockedDecrement(&refs) != 0)
            return;
        if (readDone)
            CloseHandle(readDone);
        if (allDone)
            CloseHandle(allDone);
        delete this;
    }
};

int ReadAndCheck(StatusWork& work)
{
    CTraceLog trace(L"Enter : ExGetStatus2");
    CGetPrinterStatus query;
    int result = query.ProcMain(work.printer.GetText(), &work.reply);
    SetEvent(work.readDone);
    if (work.wantGenuine) {
        work.genuine = kGenuineNotEvaluated;
        work.genuine = EvaluateGenuineFlag(work.printer.GetText(), &RunHiddenGenuineCartridgeCheck);
        // The cartridges passed: the maintenance tanks of the reply just
        // read must pass as well.
        if (work.genuine == kGenuinePassed && result > 0 && work.reply) {
            DolkStatusCheck check;
            if (check.CheckPrnStatus2(query.GetSelectedChannel(), query.GetSelectedMode(),
                                      reinterpret_cast<const BYTE*>(work.reply), result) == DOLK_OK) {
                int genuineResult = check.GetGenuineResult();
                trace.Printf(L"Genuine result : %#x\n", genuineResult);
                if (genuineResult != -1) {
                    int32_t flags[2] = {0, 0};
                    CMainteWaitDlg::CheckMainteGenuineErr(static_cast<uint32_t>(genuineResult),
                                                          kStatusQueryMainteMask, flags, sizeof(flags));
                    if (flags[0] || flags[1])
                        work.genuine = kGenuineFailed;
                }
            }
        }
    }
    trace.Printf(L"leave ExGetStatus2\n");
    return result;
}

DWORD WINAPI StatusWorker(void* context)
{
    StatusWork* work = static_cast<StatusWork*>(context);
    work->result = CExportGuard::Run([&]() -> int { return ReadAndCheck(*work); });
    SetEvent(work->readDone);
    HMODULE engine = work->engine;
    if (InterlockedCompareExchange(&work->state, 1, 0) == 2) {
        // The export gave up: nobody else will free the reply.
        if (work->reply)
            GlobalFree(work->reply);
        work->reply = nullptr;
    }
    SetEvent(work->allDone);
    work->Release();
    if (engine)
        FreeLibraryAndExitThread(engine, 0);
    return 0;
}

// Runs the query on a worker and waits within the limits; -58 when no
// worker can be started, -10 when a limit passed.
int RunStatusWork(const wchar_t* printer, char** reply, char* genuine, bool wantGenuine, CTraceLog& trace)
{
    StatusWork* work = new (std::nothrow) StatusWork;
    if (!work)
        return PR_ERR_NO_MEMORY;
    work->printer = printer;
    work->wantGenuine = wantGenuine;
    work->readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    work->allDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&StatusWorker),
                       &work->engine);
    HANDLE thread = work->readDone && work->allDone ? CreateThread(nullptr, 0, &StatusWorker, work, 0, nullptr)
                                                    : nullptr;
    if (!thread) {
        trace.Printf(L"Error _beginthreadex\n");
        if (work->engine)
            FreeLibrary(work->engine);
        work->refs = 1;
        work->Release();
        return PR_ERR_LEVEL;
    }
    CloseHandle(thread);
    trace.Printf(L"Enter WaitForSingleObject(hThread)\n");
    bool done = WaitForSingleObject(work->readDone, kReadLimitMs) == WAIT_OBJECT_0 &&
                WaitForSingleObject(work->allDone, wantGenuine ? kGenuineLimitMs : kReadLimitMs) == WAIT_OBJECT_0;
    trace.Printf(L"Leave WaitForSingleObject(hThread)\n");
    int result;
    if (!done && InterlockedCompareExchange(&work->state, 2, 0) == 0) {
        trace.Printf(L"the printer did not answer within the limit\n");
        result = kNoAnswer;
    } else {
        // Done (the worker may be just ending): the results are the host's.
        WaitForSingleObject(work->allDone, INFINITE); // set right after the state, never blocks long
        result = work->result;
        if (work->reply)
            *reply = work->reply;
        work->reply = nullptr;
        if (genuine)
            *genuine = work->genuine;
    }
    work->Release();
    return result;
}

} // namespace

extern "C" {

int PrGetPrinterStatus(const char* printer, char** reply)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetPrinterStatus : Start");
        CWideString name;
        if (printer)
            name = printer;
        int result;
        if (!printer || name.IsEmpty()) {
            result = PR_ERR_ARGUMENT;
        } else if (!reply) {
            result = PR_ERR_EMPTY_NAME;
        } else {
            result = RunStatusWork(name.GetText(), reply, nullptr, false, trace);
            // No worker: the read runs here.
            if (result == PR_ERR_LEVEL) {
                CGetPrinterStatus query;
                result = query.ProcMain(name.GetText(), reply);
            }
        }
        trace.Printf(L"PrGetPrinterStatus : end\n");
        return result;
    });
}

int PrGetPrinterStatus2(const wchar_t* printer, char** reply, char* genuine)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetPrinterStatus2 : Start");
        if (genuine)
            *genuine = kGenuineNotEvaluated;
        int result;
        if (!printer || !printer[0])
            result = PR_ERR_ARGUMENT;
        else if (!reply)
            result = PR_ERR_EMPTY_NAME;
        else
            result = RunStatusWork(printer, reply, genuine, genuine != nullptr, trace);
        trace.Printf(L"PrGetPrinterStatus2 : end\n");
        return result;
    });
}

} // extern "C"
