/*
 * Parses device ids and job packets for the monitoring exports and waits for a single print job.
 * IsPrintingPortFile finds the job id in a packet, and DoMonitoringStart hands it on to
 * WaitForPrintingCompletion. Model checks first cut the model text out of the device id and then
 * compare it without regard to ASCII case, in CheckModelID as well as in PrCheckModelID. The
 * functions share no state, so each call stands alone.
 */
#include "MonitoringHelpers.h"

#include <new>

#include "CopyDataPacket.h"
#include "TraceLog.h"
#include "ZxApi.h"

#include "ProgressMeter.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {
const DWORD kJobIdItemType = 10;
const BYTE kFilePortJobMark = 7;
const DWORD kMaxJobIdBytes = 64; // a decimal job id in wide characters fits easily

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A decimal job id of wide text; 0 when it is empty, not a number or too large.
DWORD ParseJobId(const wchar_t* text)
{
    unsigned long long value = 0;
    const wchar_t* p = text;
    while (*p == L' ')
        ++p;
    if (*p < L'0' || *p > L'9')
        return 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - L'0');
        // Tested after each digit, so the 64-bit value cannot overflow: "4294967295" is accepted,
        // "4294967296" gives 0.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<DWORD>(value);
}
} // namespace

bool ExtractModelText(const wchar_t* deviceId, CWideString& model)
{
    model.Clear();
    if (!deviceId)
        return false;
    const wchar_t* start = wcsstr(deviceId, L"MDL:");
    if (!start)
        return false;
    // Skips the four characters of the tag. "MFG:A;MDL:X100;CLS:P;" gives "X100"; without a
    // semicolon the text runs to the end. It may be empty and still count as found.
    start += 4;
    const wchar_t* end = wcschr(start, L';');
    size_t length = end ? static_cast<size_t>(end - start) : wcslen(start);
    std::wstring text(start, length);
    model = text.c_str();
    return true;
}

bool EqualsIgnoringAsciiCase(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    // Equal only when both texts ended together, so "X10" does not match "X100".
    return *a == *b;
}

// Returns 1 only when the trailer starts with the mark and a job id item exists. The id is written
// even when the result is 0.
int IsPrintingPortFile(const void* packet, DWORD* jobId)
{
    DWORD found = 0;
    int result = 0;
    if (packet) {
        const CopyDataHeader* header = static_cast<const CopyDataHeader*>(packet);
        CCopyDataPacket reader;
        // The size comes from the packet itself, so the caller must own that many readable bytes,
        // as CopyJobData ensures.
        if (reader.Load(packet, header->totalSize)) {
            DWORD trailerSize = reader.GetTrailerSize();
            bool marked = false;
            if (trailerSize > 0 && trailerSize <= header->totalSize) {
                std::vector<BYTE> trailer(trailerSize);
                if (reader.GetTrailer(trailer.data(), trailerSize))
                    marked = trailer[0] == kFilePortJobMark;
            }
            bool hasJobItem = false;
            // Entries are 16 bytes inside the packet: a larger count is a lie
            // that must not make the loop run on.
            DWORD entries = reader.GetEntryCount();
            // A packet of 160 bytes can hold at most 10 entries.
            if (entries > header->totalSize / 16)
                entries = header->totalSize / 16;
            for (DWORD i = 0; i < entries; ++i) {
                DWORD size = 0;
                DWORD type = 0;
                if (reader.GetItemInfo(i, &size, &type) != 1 || type != kJobIdItemType)
                    continue;
                hasJobItem = true;
                // One character more than the largest item, so the zeroed end always terminates
                // the text for ParseJobId.
                wchar_t text[kMaxJobIdBytes / sizeof(wchar_t) + 1] = {};
                found = 0;
                if (size > 0 && size <= kMaxJobIdBytes && reader.GetItemData(i, text, kMaxJobIdBytes) == 1)
                    found = ParseJobId(text);
            }
            result = (marked && hasJobItem) ? 1 : 0;
        }
    }
    if (jobId)
        *jobId = found;
    return result;
}

int WaitForPrintingCompletion(const wchar_t* printer, const wchar_t* port, DWORD jobId)
{
    CTraceLog trace(L"WaitForPrintingCompletion");
    trace.Printf(L"JobID : %08x\n", static_cast<unsigned>(jobId));
    // Made with new: a worker whose agent call does not return within the
    // meter's bound keeps the meter and frees it when it ends.
    CProgressMeter* meter = new (std::nothrow) CProgressMeter;
    if (!meter)
        return 0;
    if (meter->Initialize(printer, port) == -1) {
        CProgressMeter::Dispose(meter);
        return 0;
    }
    meter->SetNoticeOption(2, static_cast<LONG_PTR>(-1));
    meter->AddPMJob(jobId, 0);
    CProgressMeter::Dispose(meter);
    return 1;
}

// Returns 1 on a match and a negative value otherwise, so a different model and a failed query can
// both give -1.
int CheckModelID(const wchar_t* printer, const wchar_t* modelId)
{
    CTraceLog trace(L"CheckModelID");
    trace.Printf(L"Name = %s\n", printer ? printer : L"");
    CZxApi zxApi;
    if (!zxApi.IsEnable()) {
        trace.Printf(L"Error : zxapi is disable\n");
        return -1;
    }
    if (!printer || !printer[0])
        return -1;
    CWideString deviceId = zxApi.ZXGetDeviceID(1, printer);
    // Read directly after the query, whose outcome it reports.
    int deviceResult = zxApi.GetDeviceIDResult();
    trace.Printf(L"ZXAPI last error = %d\n", deviceResult);
    if (deviceResult < 0)
        return deviceResult;
    trace.Printf(L"DeviceID : %s\n", deviceId.GetText());
    CWideString model;
    if (!ExtractModelText(deviceId, model))
        return -1;
    return EqualsIgnoringAsciiCase(model, modelId ? modelId : L"") ? 1 : -1;
}
