// The communication library's interface as the engine binds it: the channel
// list entry and the twelve entry points (C calling convention, ANSI names).
#pragma once

#include <windows.h>

#include <cstddef>

// One entry of the channel list: channel id and mode bits (0x4 status,
// 0x3 command, 0x8000 network connection).
struct ChanBuff {
    DWORD Channel;
    WORD Mode;
    WORD Reserved;
};
static_assert(sizeof(ChanBuff) == 8, "ChanBuff is the library's 8-byte record");
static_assert(offsetof(ChanBuff, Mode) == 4, "ChanBuff layout");

extern "C" {
typedef int (*ZXInitializeProc)(void);
typedef int (*ZXReleaseProc)(void);
typedef int (*ZXGetDeviceIDProc)(int kind, const char* name, char* buffer, int* size);
typedef int (*ZXGetAvailableChannelProc)(int kind, const char* name, unsigned char* buffer, int* size);
typedef int (*ZXOpenChannelProc)(int kind, const char* name, DWORD channel);
typedef int (*ZXCloseChannelProc)(int handle);
typedef int (*ZXSetOptionProc)(int handle, int option, void* value, int size);
typedef int (*ZXGetOptionProc)(int handle, int option, void* value, int* size);
typedef int (*ZXReceiveCancelProc)(int handle);
typedef int (*ZXGetStatusProc)(int handle, unsigned char* buffer, int* size);
typedef int (*ZXReceiveProc)(int handle, unsigned char* buffer, int* size, int timeoutMs);
typedef int (*ZXSendProc)(int handle, const unsigned char* bytes, int length);
}

// The entry points in binding order.
struct ZxApiEntryPoints {
    ZXInitializeProc Initialize;
    ZXReleaseProc Release;
    ZXGetDeviceIDProc GetDeviceID;
    ZXGetAvailableChannelProc GetAvailableChannel;
    ZXOpenChannelProc OpenChannel;
    ZXCloseChannelProc CloseChannel;
    ZXSetOptionProc SetOption;
    ZXGetOptionProc GetOption;
    ZXReceiveCancelProc ReceiveCancel;
    ZXGetStatusProc GetStatus;
    ZXReceiveProc Receive;
    ZXSendProc Send;
};

// Channel ids and mode bits of the library.
enum : DWORD {
    ZX_MODE_STATUS = 0x4,
    ZX_MODE_COMMAND = 0x3,
    ZX_MODE_NETWORK = 0x8000,
};
