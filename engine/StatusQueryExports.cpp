// The one-shot status exports: PrGetPrinterStatus and PrGetPrinterStatus2
// read one raw status reply for a host that monitors nothing; the second
// also evaluates cartridge genuineness on a worker thread. The reply is
// freed by the host with PrReleasePrinterStatus.
#include "ExportGuard.h"
#include "GenuineCheckSeam.h"
#include "GenuineFlag.h"
#include "GetPrinterStatus.h"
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
