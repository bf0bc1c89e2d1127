// A channel used as a command-and-reply link: send a command, then receive
// the printer's reply. Built selecting the given channel for commands
// (mode bits 0x3); the destructor closes the channel when it is open.
#pragma once

#include "ZxApiChannel.h"

class CZxApiEx : public CZxApiChannel {
public:
    enum : int {
        ErrorChannelNotOpen = -16,
        ErrorNoMemory = -4,
        ErrorNothingToReceive = -10,
        ReplyTimeoutMs = 5000,
    };

    CZxApiEx(int kind, const wchar_t* name, DWORD channel = 0);
    ~CZxApiEx() override;

    // Sends the bytes and takes the reply: the reply length (the caller
    // frees *reply with delete[]), 0 for no reply, or a negative error
    // (-16 the channel is not open, else the library's result).
    int CommonZXSend(const unsigned char* bytes, int length, unsigned char** reply);

    // The printer's reply to the last command: its length with *reply a new
    // zeroed buffer one byte longer (freed by the caller with delete[]), 0
    // for no reply, or negative.
    virtual int GetPrinterReply(unsigned char** reply);
    virtual int GetDolkReplacementReset();

protected:
    // The two-call receive with a time-out: the reply as above.
    int ReceiveReply(unsigned char** reply, int timeoutMs, const wchar_t* firstTrace, const wchar_t* secondTrace);
};
