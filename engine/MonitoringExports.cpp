// The monitoring exports: a host watches one printer by PrMonitoringStart,
// PrGetChannel, PrCheckModelID, PrGetTimerValue, PrGetStatus once per period
// and PrMonitoringEnd. PrReleasePrinterStatus frees buffers of the one-shot
// exports.
#include "BaseInfo.h"
#include "CopyDataPacket.h"
#include "DatReader.h"
#include "ExportGuard.h"
#include "HostMemory.h"
#include "MonitorBuffer.h"
#include "MonitorState.h"
#include "MonitoringHelpers.h"
#include "SystemHelpers.h"
#include "StatusValues.h"
#include "TraceLog.h"
#include "ZxApi.h"
#include "ZxApiChannel.h"

#include "PrinterStatus.h"
#include "StatusInfo.h"

#include <atomic>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// The driver name is appended to this text as it stands, so the closing backslash must stay.
const wchar_t kDriverKeyPrefix[] = L"Software\\KAVRI\\JOV3\\Driver\\";
// The string behind this id holds the polling period and is read only when the registry has no
// period text.
const UINT kTimerStringId = 1340;
// Multiplies the period from the resource string, never one from the registry: 5 becomes 15.
const int kNetworkTimerFactor = 3;

// Library references taken by successful starts and not yet given back.
std::atomic<int> g_monitorReferences(0);

// Cuts a window handle down to 32 bits so that it fits the %x of a trace line. The result must not
// be turned back into a handle.
unsigned WindowNumber(HWND window) { return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)); }

// The name a channel is opened by: the printer name (kind 1), or the port
// name (kind 0) when the printer name is empty.
const wchar_t* OpenName(CBaseInfo& info, int* kind)
{
    if (!info.GetPrinterName().IsEmpty()) {
        *kind = 1;
        // The caller only borrows this text from the printer information and must not free it.
        return info.GetPrinterName();
    }
    *kind = 0;
    return info.GetPortName();
}

// The leading decimal number of a text ("60,more" gives 60); 0 when none.
int LeadingNumber(const wchar_t* text)
{
    if (!text)
        return 0;
    // wcstol skips leading blanks and keeps a minus sign, so "-5" gives -5. Callers must therefore
    // deal with values below 0 themselves.
    long value = wcstol(text, nullptr, 10);
    if (value > 0x7FFFFFFFL || value < -0x7FFFFFFFL)
        return 0;
    return static_cast<int>(value);
}

// The five pointers are read without a check, so callers test them for null first, as DoGetStatus
// does at its start.
void WriteArgumentLine(CTraceLog& trace, int enableErr, const int* popup, const int* sound, const int* printing,
                       const int* real, const int* simple)
{
    trace.Printf(L"iEnableGetStatusErr : %d, pbPopup : %d, pbSoundPlay : %d, bPrinting : %d, pnRealStatusNo : %d, "
                 L"pnSimpleStatusNo : %d\n",
                 enableErr, *popup, *sound, *printing, *real, *simple);
}

// A copy of the job data packet a host passes (its header says how long it
// is); empty when its header is not one of a packet or says it is larger
// than any job packet (then it describes no job).
void CopyJobData(const void* jobData, std::vector<BYTE>& copy)
{
    // Bounds the allocation below, because the size comes from the host's own header.
    const DWORD kMaxPacket = 1024 * 1024;
    CopyDataHeader header = {};
    CHostMemory::Read(jobData, &header, sizeof(header));
    // Leaving the copy empty makes PrMonitoringStart pass a null packet, so a refused packet leads
    // to an ordinary start and not to an error.
    if (header.totalSize < sizeof(header) || header.totalSize > kMaxPacket)
        return;
    copy.assign(header.totalSize, 0);
    CHostMemory::Read(jobData, copy.data(), copy.size());
}

} // namespace

extern "C" {

// Returns 0 only when a monitoring was started and a library reference is held for it. The 1
// covers failures and also a finished wait for a job, and in both cases the host has nothing to
// end.
static int DoMonitoringStart(HWND hMonWnd, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                             const wchar_t* modelId, const wchar_t* profile, const wchar_t* resource,
                             const void* jobData)
{
    int result = CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrMonitoringStart()");
        trace.Printf(L"PrinterName : %s, DriverName : %s, PortName : %s, ModelID : %s, DatFileName : %s, "
                     L"ResourceName : %s, hMonWnd : %x\n",
                     printer ? printer : L"", driver ? driver : L"", port ? port : L"", modelId ? modelId : L"",
                     profile ? profile : L"", resource ? resource : L"", WindowNumber(hMonWnd));
        CMonitorState& state = GetMonitorState();
        // The result is kept and acted on only further down, so the job check and the library
        // check below come first even when it is negative.
        int info = state.GetBaseInfo().SetPrinterInformation(printer, driver, port, modelId, profile, resource,
                                                             nullptr);
        trace.Printf(L"SetPrinterInformation : Result : %d\n", info);

        if (jobData) {
            DWORD jobId = 0;
            // A job of this kind is not polled: the call blocks in the wait and returns 1 whatever
            // the wait gave, before a reference or a buffer exists.
            if (IsPrintingPortFile(jobData, &jobId)) {
                WaitForPrintingCompletion(printer, port, jobId);
                return 1;
            }
        }

        CZxApi zxApi;
        if (!zxApi.IsEnable()) {
            trace.Printf(L"PrMonitoringStart : error : zxapi is disable\n");
            return 1;
        }
        // From here on each way out must either give this reference back or count it in
        // g_monitorReferences, otherwise PrMonitoringEnd releases too few or too many.
        zxApi.AddReference();
        // A buffer from an earlier start is kept with its window and channel. Two starts thus give
        // one buffer and a count of 2; the first PrMonitoringEnd deletes the buffer and lowers the
        // count to 1, the second finds no buffer and lowers it to 0.
        if (info >= 0 && !state.GetMonitorBuffer()) {
            CMonitorBuffer* buffer = new (std::nothrow) CMonitorBuffer(hMonWnd);
            if (!buffer) {
                // Nothing to monitor: the reference is given back, as the
                // host will not end a monitoring that did not start.
                zxApi.ReleaseReference();
                trace.Printf(L"PrMonitoringStart : error : no monitor buffer\n");
                return 1;
            }
            state.SetMonitorBuffer(buffer);
        }
        if (info < 0) {
            zxApi.ReleaseReference();
            trace.Printf(L"PrMonitoringStart() Exit\n");
            return 1;
        }
        // Counted last, when nothing can fail any more, so that the count stands for successful
        // starts only.
        ++g_monitorReferences;
        trace.Printf(L"PrMonitoringStart() Exit\n");
        return 0;
    });
    // Whatever value other than 0 comes back from the guard, the host sees 1.
    return result == 0 ? 0 : 1;
}

// Looks for the first status channel the printer accepts, opens it and leaves channel, mode and
// handle in the monitor buffer, where DoGetStatus and DoGetTimerValue pick them up. It needs the
// buffer that PrMonitoringStart made.
static int DoGetChannel(DWORD* channelOut)
{
    int result = CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetChannel()");
        if (channelOut)
            *channelOut = 0;
        CMonitorState& state = GetMonitorState();
        CMonitorBuffer* buffer = state.GetMonitorBuffer();
        if (!buffer) {
            trace.Printf(L"PrGetChannel : error : NULL == pMonitorBuffer\n");
            return 1;
        }
        CBaseInfo& info = state.GetBaseInfo();
        if (info.IsEnablePrnInfo() < 0) {
            trace.Printf(L"PrGetChannel : error : printerinfo is disable\n");
            return 1;
        }
        int kind = 1;
        const wchar_t* name = OpenName(info, &kind);
        if (kind == 1)
            trace.Printf(L"pOpenName = %s\n", name);
        CZxApiChannel channel(kind, name);
        if (!channel.IsEnable()) {
            trace.Printf(L"PrGetChannel : error : zxapi is disable\n");
            return 1;
        }
        if (channel.GetName().IsEmpty()) {
            trace.Printf(L"PrGetChannel : error : channel is disable\n");
            return 1;
        }
        DWORD statusChannel = 0;
        // The enumeration ends with a 0. If index 0 gives a channel that cannot be selected and
        // index 1 one that can, the loop stops with the second; if none can be selected it stops
        // with 0, which is tested below.
        for (int index = 0;; ++index) {
            statusChannel = CZxApiChannel::EnumStatusChannel(index);
            if (!statusChannel || channel.SelectChannel(statusChannel, ZX_MODE_STATUS) > 0)
                break;
        }
        trace.Printf(L"PrGetChannel : dwStatusChannelNo = 0x%x\n", static_cast<unsigned>(statusChannel));
        if (!statusChannel) {
            trace.Printf(L"PrGetChannel : error : 0 == dwStatusChannelNo\n");
            return 1;
        }
        // The number is handed out before the channel is opened, so a result of 1 can come with a
        // channel that is not 0.
        if (channelOut)
            *channelOut = statusChannel;
        // The mode belongs to the selection just made by the loop. Its network bit later decides
        // which registry timer is read.
        WORD mode = channel.GetSelectedMode();
        int handle = channel.ZXOpenChannel(kind, name, statusChannel);
        trace.Printf(L"PrGetChannel : StatusChannelHandle : %d\n", handle);
        // On a failed open the buffer is left as it was, with the channel and handle of an earlier
        // successful call if there was one.
        if (handle <= 0) {
            trace.Printf(L"PrGetChannel : error : 0 >= (int)dwStatusChannelHandle\n");
            return 1;
        }
        // A channel opened before by this monitoring is closed, not leaked.
        if (buffer->GetHandle() > 0 && buffer->GetHandle() != handle)
            channel.ZXCloseChannel(buffer->GetHandle());
        // From here the buffer keeps the handle, and PrMonitoringEnd closes it.
        buffer->SetChannel(statusChannel, mode, handle);
        return 0;
    });
    return result == 0 ? 0 : 1;
}

// Compares the model in the printer's device id with the model id given at the start: 1 when they
// are equal, 2 when they differ, 0 when no comparison was possible.
int PrCheckModelID(void)
{
    int result = CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrCheckModelID()");
        CMonitorState& state = GetMonitorState();
        if (!state.GetMonitorBuffer()) {
            trace.Printf(L"PrCheckModelID : error : NULL == pMonitorBuffer\n");
            return 0;
        }
        CBaseInfo& info = state.GetBaseInfo();
        if (info.IsEnablePrnInfo() < 0) {
            trace.Printf(L"PrCheckModelID : error : 0 > pBaseInfo->IsEnablePrnInfo()\n");
            return 0;
        }
        CZxApi zxApi;
        if (!zxApi.IsEnable()) {
            trace.Printf(L"PrCheckModelID : error : zxapi is disable\n");
            return 0;
        }
        int kind = 1;
        const wchar_t* name = OpenName(info, &kind);
        CWideString deviceId = zxApi.ZXGetDeviceID(kind, name);
        CWideString model;
        // A device id without a model text says nothing about the model, so the answer is 0 and
        // not 2.
        if (!ExtractModelText(deviceId, model) || model.IsEmpty())
            return 0;
        // Case is ignored for the letters A to Z only: a device id with "MDL:Abc;" matches the
        // model id "ABC" and gives 1.
        return EqualsIgnoringAsciiCase(model, info.GetModelID()) ? 1 : 2;
    });
    // Values outside the three documented by the code above are folded into 0, including one that
    // comes from the guard itself.
    return (result == 1 || result == 2) ? result : 0;
}

// Gives the polling period, first from the registry and then from the resource library's string,
// or -1 on an error. On the way it sets the network flag, which also chooses the registry value to
// read.
static int DoGetTimerValue(DWORD channel, int* network)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetTimerValue()");
        if (!network)
            return -1;
        CMonitorState& state = GetMonitorState();
        CBaseInfo& info = state.GetBaseInfo();
        if (info.IsEnablePrnInfo() < 0)
            return -1;
        CMonitorBuffer* buffer = state.GetMonitorBuffer();
        if (!buffer) {
            trace.Printf(L"PrCheckModelID : error : NULL == pMonitorBuffer\n");
            return -1;
        }
        WORD mode = buffer->GetMode();
        bool selectedNetwork = false;
        {
            CZxApiChannel zxChannel(1, info.GetPrinterName());
            // The channel is asked for its mode only when the buffer holds none, for instance
            // before PrGetChannel succeeded. With a mode already in the buffer selectedNetwork
            // stays false, and the resource period is then not multiplied.
            if (channel && mode == 0) {
                if (!zxChannel.IsEnable() || zxChannel.SelectChannel(channel, ZX_MODE_STATUS) <= 0)
                    return -1;
                mode = zxChannel.GetSelectedMode();
                selectedNetwork = (mode & ZX_MODE_NETWORK) != 0;
            }
        }
        CWideString text;
        CDatReader reader;
        // For a driver named "X" the path becomes Software\KAVRI\JOV3\Driver\X.
        CWideString keyPath = kDriverKeyPrefix;
        keyPath += info.GetDriverName();
        if (mode & ZX_MODE_NETWORK) {
            *network = 1;
            text = reader.GetPrivateRegString(info.GetPrinterName(), keyPath, L"NetworkMonitoringTimer");
            trace.Printf(L"cDatReader.GetPrivateRegString : strTimer : %s\n", text.GetText());
        } else {
            *network = 0;
            text = reader.GetPrivateRegString(info.GetPrinterName(), keyPath, L"LocalMonitoringTimer");
            trace.Printf(L"scDatReader.GetPrivateRegString : strTimer : %s\n", text.GetText());
        }
        trace.Printf(L"Get Timer String(for Registry) : %s\n", text.GetText());
        // A registry text that is present decides the result alone: "0" or "abc" ends in -1 and
        // does not fall back to the resource string.
        if (!text.IsEmpty()) {
            int value = LeadingNumber(text);
            // A period of no or negative seconds would make the host poll
            // without pause: the value is refused.
            if (value <= 0)
                return -1;
            trace.Printf(L"Return, Timer Value(for Registry) : %d\n", value);
            return value;
        }
        const CWideString& resourcePath = info.GetResourceName();
        // A bare file name would make the loader go through its search path and perhaps take
        // another library, so only a full path is accepted.
        if (!::IsFullPath(resourcePath))
            return -1;
        // Loaded as data, the library runs no code of its own, and its string table can still be
        // read.
        HMODULE module = LoadLibraryExW(resourcePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!module)
            return -1;
        wchar_t number[32] = {};
        int value = 0;
        // LoadStringW returns 0 when the string is missing. The period then stays 0 and is
        // returned as such. The limit of 32 characters includes the terminator.
        if (LoadStringW(module, kTimerStringId, number, 32) > 0)
            value = LeadingNumber(number);
        // Keeps negative results free for errors, as -1 means failure to the caller.
        if (value < 0)
            value = 0;
        if (channel && selectedNetwork)
            value *= kNetworkTimerFactor;
        // The digits were copied into the local array, so the library is no longer needed. A
        // return added between the load and this line would have to free it too.
        FreeLibrary(module);
        trace.Printf(L"Return, Timer Value(for Resource) : %d\n", value);
        return value;
    });
}

// Polls the printer once. The variable code carries the outcome: 1 is a reply to decode, 0 goes
// back to the host as 0, -2 goes back as -1, and -1 is turned into a forced status. A poll that
// yields a status, decoded or forced, returns 1.
static int DoGetStatus(int iEnableGetStatusErr, int* pbPopup, int* pbSoundPlay, int* pbPrinting,
                       int* pnRealStatusNo, int* pnSimpleStatusNo)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetStatus()");
        if (!pbPopup || !pbSoundPlay || !pbPrinting || !pnRealStatusNo || !pnSimpleStatusNo)
            return -1;
        CMonitorState& state = GetMonitorState();
        CMonitorBuffer* buffer = state.GetMonitorBuffer();
        if (!buffer) {
            trace.Printf(L"PrGetStatus : error : NULL == pMonitorBuffer\n");
            return 1;
        }
        CBaseInfo& info = state.GetBaseInfo();
        if (info.IsEnablePrnInfo() < 0) {
            trace.Printf(L"PrGetStatus : error : 0 > pBaseInfo->IsEnablePrnInfo()\n");
            return 1;
        }
        const DWORD channel = buffer->GetChannel();
        const int handle = buffer->GetHandle();
        const wchar_t* printer = info.GetPrinterName();
        const wchar_t* port = info.GetPortName();
        trace.Printf(L"dwChan : 0x%x, hChan : %d, lpszPrnName : %s, lpszPrnPath : %s, lpszPrnID : %s\n",
                     static_cast<unsigned>(channel), handle, printer, port, info.GetModelID().GetText());
        CZxApi zxApi;
        if (!zxApi.IsEnable())
            return 1;
        CStatusInfo statusInfo;
        // Only the decoding uses it here: no need to look for HTML help.
        statusInfo.SetIniFileName(info.GetProfileName(), false);
        *pbPopup = 0;
        *pbSoundPlay = 0;
        *pbPrinting = 0;
        *pnRealStatusNo = 0;

        // The starting value stands when there is no channel or no open handle, so such a poll
        // goes straight to the forced status.
        int code = -1;
        std::vector<BYTE> reply;
        int replySize = 0;
        if (channel && handle > 0) {
            int size = 0;
            // Without a buffer this call only asks for the size. Both -4 and a positive result
            // lead on to the second call, which fetches the reply.
            int first = zxApi.ZXGetStatus(handle, nullptr, &size);
            trace.Printf(L"PrGetStatus : ZXGetStatus(1st) : %d\n", first);
            if (first == 0) {
                code = 0;
            } else if (first == -17) {
                code = -2;
            } else if (first == -4 || first > 0) {
                // The library may write a terminator after the reply: one
                // byte more than it asked for is given.
                if (size <= 0) {
                    code = -1;
                } else {
                    // Caught here so that a lack of memory ends as code -2, with no communication
                    // error written to the printer's entry.
                    try {
                        reply.assign(static_cast<size_t>(size) + 1, 0);
                        code = 1;
                    } catch (const std::bad_alloc&) {
                        code = -2;
                    }
                }
                if (code == 1) {
                    // The library is told the size without the spare byte, which keeps that byte
                    // free for the terminator.
                    int got = size;
                    int second = zxApi.ZXGetStatus(handle, reply.data(), &got);
                    trace.Printf(L"PrGetStatus : ZXGetStatus(2nd) : %d\n", second);
                    // The reply length is the count written to got when it lies between 1 and
                    // size, otherwise the positive result, cut to size. With size 40 and got 0, a
                    // result of 25 gives 25 and a result of 90 gives 40.
                    if (second == 0)
                        code = 0;
                    else if (second == -17)
                        code = -2;
                    else if (second < 0)
                        code = -1;
                    else
                        replySize = (got > 0 && got <= size) ? got : (second <= size ? second : size);
                }
            } else {
                code = -1;
            }
        }

        if (code == 1) {
            // The object must go back through DeleteStatusObject on each path that got one, and
            // its fields must be read before that.
            CPrinterStatus* status =
                statusInfo.CreateStatusObject(channel, reply.data(), replySize, 0, 0, 0);
            if (!status) {
                trace.Printf(L"ERROR!! : NULL == pStatus\n");
                // Setting code to -1 lets control fall out of this block into the forced status
                // below.
                code = -1;
            } else if (status->GetStatusInfo().realStatusNo == 21 || status->GetStatusInfo().realStatusNo == 22) {
                // These two decoded numbers are handled as a failed poll. The reply is not stored
                // in the entry, and the forced status below decides what the host sees.
                trace.Printf(L"PrGetStatus : ERROR!! : CStatusInfo::COMMUNICATION_ERROR\n");
                CStatusInfo::DeleteStatusObject(status);
                code = -1;
            } else {
                // The entry is held open from the start of the monitoring.
                CStatusEntry entry(buffer->GetEntry(), printer, port);
                // The raw reply is stored together with its channel, then marked as new.
                entry.SetStatus(reply.data(), static_cast<DWORD>(replySize), channel);
                entry.SetComStatus(COMSTATUS_NEW_REPLY);
                reply.clear();
                trace.Printf(L"PrGetStatus : Status info to set Registry\n");
                *pnRealStatusNo = status->GetStatusInfo().realStatusNo;
                *pnSimpleStatusNo = status->GetStatusInfo().simpleStatusNo;
                *pbPrinting = status->GetPrintingState();
                // Copied out now because the status object is deleted on the next line, while the
                // class is needed for the notification.
                int notifyClass = status->GetStatusInfo().notifyClass;
                CStatusInfo::DeleteStatusObject(status);
                // Keeps a repeated status quiet while printing. If simple number 13 comes with
                // real number 30 in two polls running, the first stores 30 and asks
                // CheckSoundNotify, the second reports neither pop-up nor sound.
                if (*pbPrinting == 1 && *pnSimpleStatusNo == 13 && *pnRealStatusNo == state.GetLastRealStatusNo()) {
                    *pbPopup = 0;
                    *pbSoundPlay = 0;
                } else {
                    // The forced statuses below leave this number alone and PrMonitoringEnd does
                    // not reset it, so a status seen again after a communication error still
                    // counts as repeated.
                    state.SetLastRealStatusNo(*pnRealStatusNo);
                    entry.CheckSoundNotify(notifyClass, pbSoundPlay, pbPopup);
                    trace.Printf(L"PrGetStatus() : Success\n");
                    WriteArgumentLine(trace, iEnableGetStatusErr, pbPopup, pbSoundPlay, pbPrinting,
                                      pnRealStatusNo, pnSimpleStatusNo);
                }
                return 1;
            }
        }

        trace.Printf(L"PrGetStatus : error : %d\n", code);
        reply.clear();
        if (code == 0)
            return 0;
        // Ends the poll without a forced status, and the entry's communication status stays
        // unchanged.
        if (code == -2)
            return -1;

        // Holds the status number to show in place of a reply: 72 for an offline printer, 16 when
        // the entry asks for it, otherwise 22 or 21 depending on iEnableGetStatusErr.
        int forced = 21;
        CStatusEntry entry(printer, port);
        // With an open channel the entry's communication status is rewritten in each case. Without
        // one, only the offline case writes it.
        if (channel && handle > 0) {
            bool offline = CStatusInfo::CheckPrinterOffline(printer) == 1;
            if (offline) {
                entry.SetComStatus(COMSTATUS_OFFLINE);
                forced = 72;
            } else if (iEnableGetStatusErr > 0) {
                entry.SetComStatus(COMSTATUS_ERROR_REPORTED);
                forced = 22;
            } else {
                entry.SetComStatus(COMSTATUS_ERROR_SILENT);
                forced = 21;
            }
        } else {
            bool offline = CStatusInfo::CheckPrinterOffline(printer) == 1;
            // Tested before the offline state, so an entry marked this way gives 16 even when the
            // printer is offline.
            if (entry.GetComStatus() == COMSTATUS_FORCED_16) {
                forced = 16;
            } else if (offline) {
                entry.SetComStatus(COMSTATUS_OFFLINE);
                forced = 72;
            } else {
                forced = iEnableGetStatusErr > 0 ? 22 : 21;
            }
        }
        // No reply is passed here, only the forced number. The real status number and the printing
        // flag keep the 0 set at the start; the host gets just the simple number.
        CPrinterStatus* status = statusInfo.CreateStatusObject(channel, nullptr, 0, forced, 0, 0);
        if (!status) {
            trace.Printf(L"PrGetStatus() : Error : status object == NULL\n");
            return -1;
        }
        *pnSimpleStatusNo = status->GetStatusInfo().simpleStatusNo;
        CStatusInfo::DeleteStatusObject(status);
        entry.CheckSoundNotify(*pnSimpleStatusNo, pbSoundPlay, pbPopup);
        trace.Printf(L"PrGetStatus() : Error\n");
        WriteArgumentLine(trace, iEnableGetStatusErr, pbPopup, pbSoundPlay, pbPrinting, pnRealStatusNo,
                          pnSimpleStatusNo);
        return 1;
    });
}

// Undoes one PrMonitoringStart: closes the channel, deletes the buffer, then gives one library
// reference back. Without a start before it, it finds neither buffer nor count and changes
// nothing.
int PrMonitoringEnd(void)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrMonitoringEnd()");
        CMonitorState& state = GetMonitorState();
        CZxApi zxApi;
        int usable = zxApi.IsEnable();
        // The buffer and its channel are given up even when the library
        // became unusable: a host that ends must not leave them behind.
        CMonitorBuffer* buffer = state.GetMonitorBuffer();
        if (buffer) {
            // The channel is closed before the reference is released, while the library is still
            // held for this monitoring.
            if (buffer->GetHandle() > 0)
                zxApi.ZXCloseChannel(buffer->GetHandle());
            // Cleared before the delete so that the shared state does not point to a freed buffer.
            state.SetMonitorBuffer(nullptr);
            delete buffer;
        }
        int held = g_monitorReferences.load();
        // Lowers the count only while it is above 0. A failed exchange reloads held, so two calls
        // at once cannot both take the last reference. Afterwards held is the count before the
        // decrement: 1 means release, 0 means there was nothing to give back.
        while (held > 0 && !g_monitorReferences.compare_exchange_weak(held, held - 1)) {
        }
        if (held > 0)
            zxApi.ReleaseReference();
        if (!usable) {
            trace.Printf(L"PrMonitoringEnd : error : zxapi is disable\n");
            return 1;
        }
        return 0;
    });
}

void PrReleasePrinterStatus(HGLOBAL buffer)
{
    CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrReleasePrinterStatus : Start");
        // GlobalFree returns null on success and the handle on failure. A null buffer is skipped,
        // and the host must not use the memory after this call.
        if (buffer && GlobalFree(buffer) != nullptr)
            trace.Printf(L"Error : Buffer Free\n");
        trace.Printf(L"PrReleasePrinterStatus : end\n");
        return 0;
    });
}

// The exports that take host memory: what the host passed is copied in,
// the work runs on the copies and the results are copied out at the end.

int PrMonitoringStart(HWND hMonWnd, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                      const wchar_t* modelId, const wchar_t* profile, const wchar_t* resource, const void* jobData)
{
    // This outer guard also covers the copying of the host's texts and packet, which happens
    // before DoMonitoringStart sets up its own.
    const int result = CExportGuard::Run([&]() -> int {
        const CHostText printerCopy(printer), driverCopy(driver), portCopy(port), modelCopy(modelId),
            profileCopy(profile), resourceCopy(resource);
        std::vector<BYTE> job;
        if (jobData)
            CopyJobData(jobData, job);
        // The job bytes belong to the local vector and are valid only until this call returns.
        return DoMonitoringStart(hMonWnd, printerCopy, driverCopy, portCopy, modelCopy, profileCopy, resourceCopy,
                                 job.empty() ? nullptr : job.data());
    });
    return result == 0 ? 0 : 1;
}

int PrGetChannel(DWORD* channelOut)
{
    const int result = CExportGuard::Run([&]() -> int {
        CHostValue<DWORD> channel(channelOut);
        const int got = DoGetChannel(channel.Get());
        // Copied out on failure as well, so the host also gets the 0 that DoGetChannel writes at
        // its start.
        channel.CopyOut();
        return got;
    });
    return result == 0 ? 0 : 1;
}

int PrGetTimerValue(DWORD channel, int* network)
{
    return CExportGuard::Run([&]() -> int {
        CHostValue<int> networkCopy(network);
        const int got = DoGetTimerValue(channel, networkCopy.Get());
        // The flag is copied out whatever the result, so the host can receive it together with -1.
        networkCopy.CopyOut();
        return got;
    });
}

int PrGetStatus(int iEnableGetStatusErr, int* pbPopup, int* pbSoundPlay, int* pbPrinting, int* pnRealStatusNo,
                int* pnSimpleStatusNo)
{
    return CExportGuard::Run([&]() -> int {
        CHostValue<int> popup(pbPopup), sound(pbSoundPlay), printing(pbPrinting), real(pnRealStatusNo),
            simple(pnSimpleStatusNo);
        const int got =
            DoGetStatus(iEnableGetStatusErr, popup.Get(), sound.Get(), printing.Get(), real.Get(), simple.Get());
        // The five results go out only after the work is done, so the host's variables are not
        // touched halfway through a poll.
        popup.CopyOut();
        sound.CopyOut();
        printing.CopyOut();
        real.CopyOut();
        simple.CopyOut();
        return got;
    });
}

} // extern "C"
