// A communication library for tests whose status read blocks: ZXGetStatus
// waits until the channel's receive is cancelled or the channel is closed
// (mode 0), or only until it is closed (mode 1), or until the test releases
// it. It has one printer (any name) with one status channel.
#include <windows.h>

#include <cstring>

namespace {
const char kDeviceId[] = "MFG:KAVRI;CMD:BDC;MDL:BLOCK1;";
HANDLE g_wake = nullptr;    // auto-reset: ends one waiting read
HANDLE g_entered = nullptr; // auto-reset: a read has started waiting
volatile LONG g_wakeResult = -10;
volatile LONG g_mode = 0;

int CopyOut(const void* data, int length, void* buffer, int* size)
{
    if (!size)
        return -1;
    if (!buffer || *size < length) {
        *size = length;
        return -4;
    }
    std::memcpy(buffer, data, length);
    *size = length;
    return length;
}

void Wake(LONG result)
{
    InterlockedExchange(&g_wakeResult, result);
    SetEvent(g_wake);
}
} // namespace

extern "C" {
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    return TRUE;
}

int ZXInitialize(void) { return 0; }
int ZXRelease(void) { return 0; }
int ZXGetDeviceID(int, const char* name, char* buffer, int* size)
{
    if (!name)
        return -1;
    return CopyOut(kDeviceId, static_cast<int>(sizeof(kDeviceId) - 1), buffer, size);
}
int ZXGetAvailableChannel(int, const char* name, unsigned char* buffer, int* size)
{
    if (!name)
        return -1;
    unsigned char entry[8] = {0x05, 0x00, 0x00, 0x10, 0x04, 0x00, 0x00, 0x00};
    int r = CopyOut(entry, 8, buffer, size);
    return r > 0 ? 1 : r;
}
int ZXOpenChannel(int, const char*, DWORD) { return 7; }
int ZXCloseChannel(int)
{
    Wake(-5);
    return 0;
}
int ZXSetOption(int, int, void*, int) { return -1; }
int ZXGetOption(int, int, void*, int*) { return -1; }
int ZXReceiveCancel(int)
{
    if (g_mode == 0)
        Wake(-10);
    return 0;
}
int ZXGetStatus(int, unsigned char*, int*)
{
    SetEvent(g_entered);
    if (WaitForSingleObject(g_wake, 30000) != WAIT_OBJECT_0)
        return -10;
    return static_cast<int>(g_wakeResult);
}
int ZXReceive(int, unsigned char*, int*, int) { return -10; }
int ZXSend(int, const unsigned char*, int length) { return length; }

// Test controls.
void ZxBlockSetMode(int mode) { InterlockedExchange(&g_mode, mode); }
int ZxBlockWaitEntered(int ms) { return WaitForSingleObject(g_entered, ms) == WAIT_OBJECT_0 ? 1 : 0; }
void ZxBlockRelease(int result) { Wake(result); }
}
