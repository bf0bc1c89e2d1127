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

#include <process.h>

namespace {

struct StatusWorkerArgs {
    const wchar_t* printer;
    char** reply;
    char* genuine;
    int result;
};

unsigned __stdcall ExGetStatus2(void* context)
{
    StatusWorkerArgs* args = static_cast<StatusWorkerArgs*>(context);
    args->result = CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"Enter : ExGetStatus2");
        CGetPrinterStatus query;
        int result = query.ProcMain(args->printer, args->reply);
        if (args->genuine) {
            *args->genuine = kGenuineNotEvaluated;
            *args->genuine = EvaluateGenuineFlag(args->printer, &RunHiddenGenuineCartridgeCheck);
            // The cartridges passed: the maintenance tanks of the reply just
            // read must pass as well.
            if (*args->genuine == kGenuinePassed && result > 0 && *args->reply) {
                DolkStatusCheck check;
                if (check.CheckPrnStatus2(query.GetSelectedChannel(), query.GetSelectedMode(),
                                          reinterpret_cast<const BYTE*>(*args->reply), result) == DOLK_OK) {
                    int genuineResult = check.GetGenuineResult();
                    trace.Printf(L"Genuine result : %#x\n", genuineResult);
                    if (genuineResult != -1) {
                        int32_t flags[2] = {0, 0};
                        CMainteWaitDlg::CheckMainteGenuineErr(static_cast<uint32_t>(genuineResult),
                                                              kStatusQueryMainteMask, flags, sizeof(flags));
                        if (flags[0] || flags[1])
                            *args->genuine = kGenuineFailed;
                    }
                }
            }
        }
        trace.Printf(L"leave ExGetStatus2\n");
        return result;
    });
    return 0;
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
        CGetPrinterStatus query;
        int result = query.ProcMain(printer ? name.GetText() : nullptr, reply);
        trace.Printf(L"PrGetPrinterStatus : end\n");
        return result;
    });
}

int PrGetPrinterStatus2(const wchar_t* printer, char** reply, char* genuine)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetPrinterStatus2 : Start");
        StatusWorkerArgs args = {printer, reply, genuine, PR_ERR_UNEXPECTED};
        uintptr_t thread = _beginthreadex(nullptr, 0, &ExGetStatus2, &args, 0, nullptr);
        if (!thread) {
            trace.Printf(L"Error _beginthreadex\n");
            return PR_ERR_LEVEL;
        }
        HANDLE handle = reinterpret_cast<HANDLE>(thread);
        trace.Printf(L"Enter WaitForSingleObject(hThread)\n");
        WaitForSingleObject(handle, INFINITE);
        trace.Printf(L"Leave WaitForSingleObject(hThread)\n");
        CloseHandle(handle);
        trace.Printf(L"PrGetPrinterStatus2 : end\n");
        return args.result;
    });
}

} // extern "C"
