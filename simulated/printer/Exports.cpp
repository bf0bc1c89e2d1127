// The library's exported functions (C calling convention, undecorated names
// through zxapi.def). Each forwards to the simulator and, when the
// description asks for it, ends in an access violation inside this library
// after the simulator's lock has been released.
#include "JovSimApi.h"
#include "Simulator.h"
#include "StopAnswering.h"

#include <cstring>

using jovsim::CSimulator;

namespace {

// Writes to an address in the first page, which is never mapped; the address
// comes through a volatile so the compiler cannot see the fault coming.
__attribute__((noinline)) void RaiseAccessViolation()
{
    volatile ULONG_PTR address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

int Finish(int result, bool crash)
{
    if (crash) RaiseAccessViolation();
    return result;
}

} // namespace

extern "C" {

int ZXInitialize(void)
{
    CSimulator::Instance().Stall(jovsim::EP_Initialize, -1, nullptr, 0);
    bool crash = false;
    int r = CSimulator::Instance().Initialize(crash);
    return Finish(r, crash);
}

int ZXRelease(void)
{
    CSimulator::Instance().Stall(jovsim::EP_Release, -1, nullptr, 0);
    bool crash = false;
    int r = CSimulator::Instance().Release(crash);
    return Finish(r, crash);
}

int ZXGetDeviceID(int kind, const char* name, char* buffer, int* size)
{
    CSimulator::Instance().Stall(jovsim::EP_GetDeviceID, kind, name, 0);
    bool crash = false;
    int r = CSimulator::Instance().GetDeviceID(kind, name, buffer, size, crash);
    return Finish(r, crash);
}

int ZXGetAvailableChannel(int kind, const char* name, unsigned char* buffer, int* size)
{
    CSimulator::Instance().Stall(jovsim::EP_GetAvailableChannel, kind, name, 0);
    bool crash = false;
    int r = CSimulator::Instance().GetAvailableChannel(kind, name, buffer, size, crash);
    return Finish(r, crash);
}

int ZXOpenChannel(int kind, const char* name, DWORD channel)
{
    CSimulator::Instance().Stall(jovsim::EP_OpenChannel, kind, name, 0);
    bool crash = false;
    int r = CSimulator::Instance().OpenChannel(kind, name, channel, crash);
    return Finish(r, crash);
}

int ZXCloseChannel(int handle)
{
    CSimulator::Instance().Stall(jovsim::EP_CloseChannel, 0, nullptr, handle);
    bool crash = false;
    int r = CSimulator::Instance().CloseChannel(handle, crash);
    return Finish(r, crash);
}

int ZXSetOption(int handle, int, void*, int)
{
    bool crash = false;
    int r = CSimulator::Instance().Option(jovsim::EP_SetOption, handle, crash);
    return Finish(r, crash);
}

int ZXGetOption(int handle, int, void*, int*)
{
    bool crash = false;
    int r = CSimulator::Instance().Option(jovsim::EP_GetOption, handle, crash);
    return Finish(r, crash);
}

int ZXReceiveCancel(int handle)
{
    CSimulator::Instance().Stall(jovsim::EP_ReceiveCancel, 0, nullptr, handle);
    bool crash = false;
    int r = CSimulator::Instance().ReceiveCancel(handle, crash);
    return Finish(r, crash);
}

int ZXGetStatus(int handle, unsigned char* buffer, int* size)
{
    CSimulator::Instance().Stall(jovsim::EP_GetStatus, 0, nullptr, handle);
    int mode = 0, blockMs = 0;
    if (CSimulator::Instance().StoppedAnswering(jovsim::EP_GetStatus, handle, mode, blockMs))
        return jovsim::StopAnsweringCall(mode, blockMs);
    bool crash = false;
    int r = CSimulator::Instance().GetStatus(handle, buffer, size, crash, true);
    return Finish(r, crash);
}

int ZXReceive(int handle, unsigned char* buffer, int* size, int timeoutMs)
{
    CSimulator::Instance().Stall(jovsim::EP_Receive, 0, nullptr, handle);
    int mode = 0, blockMs = 0;
    if (CSimulator::Instance().StoppedAnswering(jovsim::EP_Receive, handle, mode, blockMs))
        return jovsim::StopAnsweringCall(mode, blockMs);
    bool crash = false;
    int r = CSimulator::Instance().Receive(handle, buffer, size, timeoutMs, crash, true);
    return Finish(r, crash);
}

int ZXSend(int handle, const unsigned char* bytes, int length)
{
    CSimulator::Instance().Stall(jovsim::EP_Send, 0, nullptr, handle);
    bool crash = false;
    int r = CSimulator::Instance().Send(handle, bytes, length, crash);
    return Finish(r, crash);
}

// The environment query of the current library generation (its presence
// tells the current generation from an older one). The simulated library
// has no environment information to give: an empty answer.
int ZXGetEnvInfo(void* buffer, int* size)
{
    if (size) *size = 0;
    (void)buffer;
    return 0;
}

int JovSimGetJournal(char* buffer, int size)
{
    std::string text = CSimulator::Instance().JournalText();
    if (buffer && size > 0) {
        size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return int(text.size());
}

void JovSimClearJournal(void)
{
    CSimulator::Instance().ClearJournal();
}

int JovSimSetPrinterFile(const wchar_t* path)
{
    return CSimulator::Instance().SetPrinterFile(path);
}

int JovSimCountCalls(const char* entryPoint, const char* name)
{
    return CSimulator::Instance().CountCalls(entryPoint, name);
}

int JovSimGetStateIndex(int kind, const char* name)
{
    return CSimulator::Instance().GetStateIndex(kind, name);
}

} // extern "C"
