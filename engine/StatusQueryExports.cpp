// The one-shot status exports: PrGetPrinterStatus and PrGetPrinterStatus2
// read one raw status reply for a host that monitors nothing; the second
// also evaluates cartridge genuineness. Both run the work on a worker
// (CStatusQueryWork) and wait for it within limits; neither reads on the
// host's thread. The reply is freed by
// the host with PrReleasePrinterStatus.
#include "ExportGuard.h"
#include "GenuineFlag.h"
#include "HostMemory.h"
#include "StatusQueryWork.h"
#include "TraceLog.h"
#include "WideString.h"

#include "ExportResult.h"

namespace {

// Hands the reply to the host's pointer; a pointer that cannot be written
// gets nothing, and the reply is freed here.
void HandOver(char* reply, char** hostReply)
{
    if (!reply)
        return;
    if (!CHostMemory::TryWrite(hostReply, &reply, sizeof(reply))) {
        GlobalFree(reply);
        throw static_cast<int>(PR_ERR_UNEXPECTED);
    }
}

} // namespace

extern "C" {

int PrGetPrinterStatus(const char* printer, char** reply)
{
    return CExportGuard::RunUnlocked([&]() -> int {
        CTraceLog trace(L"PrGetPrinterStatus : Start");
        const CHostAnsiText hostName(printer);
        CWideString name;
        if (printer)
            name = hostName.Get();
        int result;
        if (!printer || name.IsEmpty()) {
            result = PR_ERR_ARGUMENT;
        } else if (!reply) {
            result = PR_ERR_EMPTY_NAME;
        } else {
            char* got = nullptr;
            // Never on the host's thread: a printer that does not answer
            // would hold it without a bound.
            result = CStatusQueryWork::Run(name.GetText(), &got, nullptr, nullptr, trace);
            HandOver(got, reply);
        }
        trace.Printf(L"PrGetPrinterStatus : end\n");
        return result;
    });
}

int PrGetPrinterStatus2(const wchar_t* printer, char** reply, char* genuine)
{
    return CExportGuard::RunUnlocked([&]() -> int {
        CTraceLog trace(L"PrGetPrinterStatus2 : Start");
        const CHostText name(printer);
        char flag = kGenuineNotEvaluated;
        if (genuine)
            CHostMemory::Write(genuine, &flag, sizeof(flag));
        int result;
        if (!printer || !name.Get()[0]) {
            result = PR_ERR_ARGUMENT;
        } else if (!reply) {
            result = PR_ERR_EMPTY_NAME;
        } else {
            char* got = nullptr;
            result = CStatusQueryWork::Run(name, &got, genuine ? &flag : nullptr, nullptr, trace);
            if (genuine && !CHostMemory::TryWrite(genuine, &flag, sizeof(flag))) {
                if (got)
                    GlobalFree(got);
                return PR_ERR_UNEXPECTED;
            }
            HandOver(got, reply);
        }
        trace.Printf(L"PrGetPrinterStatus2 : end\n");
        return result;
    });
}

} // extern "C"
