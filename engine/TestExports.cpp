// Exports for the project's own test hosts: they reach the engine's library
// lock and its communication-library binding through the real DLL until the
// monitoring exports exist. They take no input from a printer or a file
// beyond what a host passes and change nothing a user keeps.
#include "AgentCallGuard.h"
#include "ExportGuard.h"
#include "ExportResult.h"
#include "HostMemory.h"
#include "ZxApi.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"
#include "ZxApiUseLock.h"
#include "MonitorState.h"
#include "ProgressAgent.h"
#include "StatusQueryWork.h"
#include "TraceLog.h"
#include "ZxCallWorkers.h"

#include <vector>

extern "C" {

int JovTestTryLockZxApiUse(DWORD ownerId)
{
    return CExportGuard::Run([&]() { return TryLockZxApiUse(ownerId); });
}

int JovTestUnlockZxApiUse(DWORD ownerId)
{
    return CExportGuard::Run([&]() {
        UnlockZxApiUse(ownerId);
        return 0;
    });
}

// Binds the communication library (libraryPath: a full path, or null for
// the one of the current printer's driver), selects the first status
// channel of the table that the printer offers with the status mode bit,
// opens it and reads one status reply into buffer (*size bytes; set to the
// reply's length). Result: the reply length, or -60 library disabled, -61
// no channel selected or opened, -55 no status, -57 buffer too small,
// -50 bad arguments, -99 a fault.
static int DoReadStatus(const wchar_t* libraryPath, int kind, const wchar_t* name, unsigned char* buffer, int* size,
                        DWORD* channelOut)
{
    return CExportGuard::Run([&]() -> int {
        if (!name || !name[0] || !size || *size < 0 || (!buffer && *size > 0))
            return PR_ERR_ARGUMENT;
        if (channelOut)
            *channelOut = 0;
        if (libraryPath)
            CZxApiBase::SetLibraryPathOverride(libraryPath);
        CZxApiChannel channel(kind, name);
        if (!channel.IsEnable())
            return PR_ERR_CHANNEL_DISABLED;
        DWORD id = 0;
        for (int index = 0; (id = CZxApiChannel::EnumStatusChannel(index)) != 0; ++index)
            if (channel.SelectChannel(id, ZX_MODE_STATUS) > 0)
                break;
        if (!id || channel.OpenChannel() <= 0) {
            channel.CloseChannel();
            return PR_ERR_CHANNEL_OPEN;
        }
        if (channelOut)
            *channelOut = id;
        int needed = 0;
        int result = channel.GetStatus(nullptr, &needed);
        if (result == -4 || result > 0) {
            std::vector<unsigned char> reply(static_cast<size_t>(needed > 0 ? needed : 0) + 1, 0);
            int got = needed;
            result = channel.GetStatus(reply.data(), &got);
            if (result > 0) {
                if (got < 0 || got > needed)
                    got = needed;
                if (got > *size) {
                    *size = got;
                    result = PR_ERR_BUFFER_SMALL;
                } else {
                    memcpy(buffer, reply.data(), static_cast<size_t>(got));
                    *size = got;
                    result = got;
                }
            } else {
                result = PR_ERR_NO_CHANNEL;
            }
        } else {
            result = result == ZX_ERR_FAULT ? PR_ERR_UNEXPECTED : PR_ERR_NO_CHANNEL;
        }
        channel.CloseChannel();
        return result;
    });
}

int JovTestReadStatus(const wchar_t* libraryPath, int kind, const wchar_t* name, unsigned char* buffer, int* size,
                      DWORD* channelOut)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText path(libraryPath), printer(name);
        CHostValue<int> sizeCopy(size);
        CHostValue<DWORD> channelCopy(channelOut);
        const int given = sizeCopy.Value();
        std::vector<unsigned char> reply(buffer && given > 0 ? static_cast<size_t>(given) : 1, 0);
        const int result =
            DoReadStatus(path, kind, printer, buffer ? reply.data() : nullptr, sizeCopy.Get(), channelCopy.Get());
        sizeCopy.CopyOut();
        channelCopy.CopyOut();
        if (result > 0)
            CHostMemory::Write(buffer, reply.data(), static_cast<size_t>(result));
        return result;
    });
}

// Binds the communication library (a full path) and keeps it bound with a
// monitoring's extra reference until the engine is unloaded. Result: 1
// bound, 0 not usable.
int JovTestHoldZxApi(const wchar_t* libraryPath)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText path(libraryPath);
        if (path.Get())
            CZxApiBase::SetLibraryPathOverride(path);
        CZxApi api;
        if (!api.IsEnable())
            return 0;
        api.AddReference();
        return 1;
    });
}

} // extern "C"

extern "C" {

// The printer information the engine holds now: which 0 printer name,
// 1 driver, 2 port, 3 model ID, 4 profile, 5 monitored-printer key. The
// text is copied into out (size characters); the result is IsEnablePrnInfo,
// or -50 for bad arguments or a text that does not fit.
int JovTestGetPrinterInfo(int which, wchar_t* out, int size)
{
    return CExportGuard::Run([&]() -> int {
        if (!out || size <= 0)
            return PR_ERR_ARGUMENT;
        const CBaseInfo& info = GetMonitorState().GetBaseInfo();
        const CWideString* texts[] = {&info.GetPrinterName(), &info.GetDriverName(), &info.GetPortName(),
                                      &info.GetModelID(),     &info.GetProfileName(), &info.GetCurrentUserKey()};
        if (which < 0 || which >= 6 || texts[which]->GetLength() >= size)
            return PR_ERR_ARGUMENT;
        CHostMemory::Write(out, texts[which]->GetText(),
                           (static_cast<size_t>(texts[which]->GetLength()) + 1) * sizeof(wchar_t));
        return info.IsEnablePrnInfo();
    });
}

} // extern "C"

extern "C" {

// Switches the engine trace of this process on (enable non-zero) into the
// log file path (a full path; null keeps the default log), or off again
// with the default path restored. A host's own test reads the lines the
// engine writes for its calls. Result: 0, or -50 for a relative path.
int JovTestSetTrace(int enable, const wchar_t* path)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText copy(path);
        const wchar_t* file = copy.Get();
        if (enable && file && !(file[0] && file[1] == L':' && file[2] == L'\\'))
            return PR_ERR_ARGUMENT;
        SetTraceLogPath(enable ? file : nullptr);
        SetTraceEnable(enable ? 1 : 0);
        return 0;
    });
}

// Runs a call under the progress agent's exception guard that raises the
// exception code (as the RPC run time does when the agent's server is gone)
// and gives the guard's result: fallback when the guard took it. A host's
// test unloads the engine afterwards and checks that its own exceptions
// still reach its own handlers.
LONG_PTR JovTestAgentGuardRaise(DWORD code, LONG_PTR fallback)
{
    return CAgentCallGuard::Run(
        [](void* context) -> LONG_PTR {
            RaiseException(*static_cast<DWORD*>(context), 0, 0, nullptr);
            return 0;
        },
        &code, fallback);
}

// One session with the progress agent's library beside the running
// program, as a meter's worker has it: load, open, test, close and free,
// each call of the agent passing the thread's gate. Result: how often the
// gate was entered again after a call, or -1 when the library did not load.
int JovTestAgentSession()
{
    class CCountingGate final : public CAgentCallGate {
    public:
        void Leave() override {}
        void Enter() override { ++entered; }
        int entered = 0;
    } gate;
    CProgressAgent::SetThreadGate(&gate);
    int result = -1;
    {
        CProgressAgent agent;
        if (agent.QDMA_Load(L"qdipgi10.dll", L"JOV Sim Printer", 0, nullptr)) {
            DWORD job = 0;
            HANDLE session = agent.QDMA_Open(L"JOV Sim Printer", L"FILE:", 1, &job, sizeof job);
            agent.QDMA_Test(session);
            agent.QDMA_Close(session);
            result = 0;
        }
    }
    CProgressAgent::SetThreadGate(nullptr);
    return result < 0 ? result : gate.entered;
}

// Shortens the limits of the one-shot status reads (0: the default) so that
// a test host sees them run out without waiting a minute.
int JovTestSetStatusQueryLimits(DWORD readMs, DWORD checkMs)
{
    CStatusQueryWork::SetLimits(readMs, checkMs);
    return 0;
}

// Sets the bound of every library call that may wait for a printer (0:
// the normal bounds), so that a test host sees a call given up without
// waiting ten seconds for each. Result: 0.
int JovTestSetCallLimit(DWORD ms)
{
    CZxApiBase::SetTestCallLimit(ms);
    return 0;
}

// The threads counted against the cap of the threads that the library can
// keep (helpers inside a call and one-shot workers).
int JovTestBusyCallThreads(void)
{
    return static_cast<int>(CZxCallWorkers::BusyCount());
}

} // extern "C"
