/*
 * Sends a command over an open channel and hands the reply back in a heap buffer that the caller
 * owns. CommonZXSend calls the virtual GetPrinterReply after the send, so a derived class can
 * change how a reply is taken. The version here goes to ReceiveReply, which asks for the size
 * first and fetches the bytes with a second receive.
 */
#include "ZxApiEx.h"

#include "TraceLog.h"

#include <new>

namespace {
// Larger replies than this are refused as a library fault (no printer reply
// comes near it).
const int kMaxReplyBytes = 16 * 1024 * 1024;
} // namespace

CZxApiEx::CZxApiEx(int kind, const wchar_t* name, DWORD channel) : CZxApiChannel(kind, name, channel, ZX_MODE_COMMAND) {}

CZxApiEx::~CZxApiEx()
{
    if (IsChannelOpen())
        CloseChannel();
}

int CZxApiEx::CommonZXSend(const unsigned char* bytes, int length, unsigned char** reply)
{
    CTraceLog trace(L"CZxApiEx::CommonZXSend");
    if (reply)
        *reply = nullptr;
    if (!IsChannelOpen())
        return ErrorChannelNotOpen;
    trace.Printf(L"ZXSend : before\n");
    int r = Send(bytes, length);
    trace.Printf(L"ZXSend : after\n");
    trace.Printf(L"Result : %d\n", r);
    if (r < 0)
        return r;
    unsigned char* received = nullptr;
    // Received even when the caller wants no reply, so that it is not left to be taken as the
    // answer to a later command.
    int result = GetPrinterReply(&received);
    if (reply)
        *reply = received;
    else
        delete[] received;
    return result;
}

int CZxApiEx::ReceiveReply(unsigned char** reply, int timeoutMs, const wchar_t* firstTrace, const wchar_t* secondTrace)
{
    CTraceLog trace(L"CZxApiEx::ReceiveReply");
    *reply = nullptr;
    int size = 0;
    int r = Receive(nullptr, &size, timeoutMs);
    if (firstTrace)
        trace.Printf(firstTrace, r, size);
    if (r == ErrorNothingToReceive)
        return 0;
    // The sizing call passes no buffer, so -4 is no failure here: the size it reported is still
    // used.
    if (r < 0 && r != ErrorNoMemory)
        return r;
    if (size < 0 || size > kMaxReplyBytes)
        return ErrorNoMemory;
    // The second receive overwrites size, so the allocated length is kept apart to check its claim
    // against.
    const int capacity = size;
    unsigned char* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(capacity) + 1]();
    if (!buffer)
        return ErrorNoMemory;
    int r2 = Receive(buffer, &size, timeoutMs);
    trace.Printf(secondTrace, r2, size);
    if (r2 == ErrorNothingToReceive) {
        delete[] buffer;
        return 0;
    }
    if (r2 < 0) {
        delete[] buffer;
        return r2;
    }
    // A library that claims more than the buffer holds is not believed.
    if (size > capacity)
        size = capacity;
    if (size <= 0) {
        delete[] buffer;
        return 0;
    }
    // The extra byte keeps this in bounds even when size equals capacity.
    buffer[size] = 0;
    *reply = buffer;
    return size;
}

int CZxApiEx::GetPrinterReply(unsigned char** reply)
{
    CTraceLog trace(L"CZxApiEx::GetPrinterReply");
    if (!reply)
        return ErrorNoMemory;
    return ReceiveReply(reply, ReplyTimeoutMs, nullptr, L"iResult = %d, iSize = %d\n");
}

int CZxApiEx::GetDolkReplacementReset() { return -1; }
