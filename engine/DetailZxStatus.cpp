/*
 * Polls one printer's status on a worker thread and passes each outcome to Deliver as a message
 * with a result code. Initialize sets the names before the thread runs; ZxStatusThreadMain then
 * decides at each poll whether a job is printing. During a job it relies on the communication
 * status and registry entry kept for the printer, otherwise it checks the model and asks the
 * printer through the status channel, storing the reply in the printer's entry. The m_printing
 * flag, set by the loop, steers both GetPrinterStatus and GetPollInterval.
 */
#include "DetailZxStatus.h"

#include "MonitoredPrinterEntry.h"
#include "PrintJobMapping.h"
#include "StatusValues.h"
#include "TraceLog.h"

#include <new>

namespace {
const int kKeyPathChars = 520;
const int kMaxReplySize = 1 << 20;
} // namespace

// The intervals are counted in ticks of m_tickMs, so with 1000 ms per tick they are seconds: 5 for
// a local printer, 30 for a network one.
CDetailZxStatus::CDetailZxStatus(int kind, const wchar_t* name)
    : CZxStatChannel(kind, name), m_printing(0), m_localInterval(5), m_networkInterval(30), m_tickMs(1000)
{
}

CDetailZxStatus::~CDetailZxStatus()
{
    // The thread runs this class's main: it must end before this part goes.
    StopForDestruction();
}

DWORD CDetailZxStatus::EnumChannel(int index) { return CZxApiChannel::EnumStatusChannel(index); }

void CDetailZxStatus::SetIntervalSecond(int local, int network)
{
    // Zero keeps the present interval, so one of the two can be changed alone.
    if (local)
        m_localInterval = local;
    if (network)
        m_networkInterval = network;
}

int CDetailZxStatus::Initialize(const wchar_t* printer, const wchar_t* port, const wchar_t* modelId,
                                const wchar_t* mappingPart)
{
    CTraceLog trace(L"CDetailZxStatus::Initialize");
    // The thread reads these names without a lock, so they are not changed while it runs; the
    // caller gets 0 instead.
    if (m_running.load() == 1 && m_worker.IsHeld())
        return 0;
    if (printer)
        m_printerName = printer;
    if (port)
        m_portName = port;
    if (modelId)
        m_modelId = modelId;
    if (mappingPart) {
        CWideString name = kPrintJobMappingPrefix;
        name += mappingPart;
        // A backslash in a kernel object's name separates a namespace, so the name must not
        // contain one. A part such as \\srv\prn becomes //srv/prn.
        for (int i = 0; i < name.GetLength(); ++i)
            if (name[i] == L'\\')
                name.SetCharAt(i, L'/');
        m_mappingName = name;
    }
    trace.Printf(L"MonitorMapFile = %s\n", m_mappingName.GetText());
    return 1;
}

int CDetailZxStatus::IsPrinting() const
{
    if (m_mappingName.IsEmpty())
        return 0;
    // The mapping's existence is the whole signal and its content is not read. The handle is
    // closed at once so that this check does not keep the mapping alive after the job. A mapping
    // that cannot be opened counts as not printing.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, m_mappingName);
    if (!mapping)
        return 0;
    CloseHandle(mapping);
    return 1;
}

int CDetailZxStatus::GetComStatusCode() const
{
    // The thread loop depends on the signs: 1 lets it read the status, a negative code is
    // delivered as an error, and 0 means there is nothing new to read.
    switch (GetComStatus(m_printerName, m_portName)) {
    case COMSTATUS_ERROR_SILENT:
        return -1;
    case COMSTATUS_NEW_REPLY:
        return 1;
    case COMSTATUS_FORCED_16:
        return -2;
    case COMSTATUS_ERROR_REPORTED:
        return -3;
    case COMSTATUS_OFFLINE:
        return -4;
    default:
        return 0;
    }
}

int CDetailZxStatus::GetPrintingComStatus() const { return IsPrinting() ? GetComStatusCode() : 0; }

int CDetailZxStatus::CheckModelIDFromZXAPI()
{
    CTraceLog trace(L"CDetailZxStatus::CheckModelIDFromZXAPI");
    CWideString deviceId;
    if (!m_printerName.IsEmpty())
        deviceId = ZXGetDeviceID(1, m_printerName);
    else
        deviceId = ZXGetDeviceID(0, m_portName);
    CWideString model;
    // Example: in MFG:A;MDL:X100;CLS:PRINTER; the tag is found at 6, so the model runs from 10 to
    // the semicolon at 14 and is X100. Without a closing semicolon the model stays empty and the
    // result is -1; a different model gives -2.
    int start = deviceId.FindText(L"MDL:");
    if (start >= 0) {
        start += 4;
        int end = deviceId.FindTextFrom(L";", start);
        if (end > start)
            model = deviceId.SubString(start, end - start);
    }
    if (model.IsEmpty())
        return -1;
    return model.CompareIgnoreCase(m_modelId) == 0 ? 1 : -2;
}

int CDetailZxStatus::GetPollInterval() const
{
    // A running job is polled at every tick. The network interval needs an open channel, because
    // the mode is only consulted then; until that time the local one applies.
    if (m_printing.load())
        return 1;
    if (HasOpenChannel() && (GetSelectedMode() & ZX_MODE_NETWORK))
        return m_networkInterval;
    return m_localInterval;
}

int CDetailZxStatus::GetPrinterStatus()
{
    CTraceLog trace(L"CDetailZxStatus::GetPrinterStatus");
    // While a job prints, the channel is not asked: the result is 1 if the printer's entry holds a
    // non-empty Status value, else -1.
    if (m_printing.load() == 1) {
        trace.Printf(L"from Registry\n");
        wchar_t keyPath[kKeyPathChars] = L"";
        int found = m_printerName.IsEmpty() ? GetTargetPrnKey(m_portName, TRUE, keyPath, kKeyPathChars)
                                            : GetTargetPrnKey(m_printerName, FALSE, keyPath, kKeyPathChars);
        if (found != 0)
            return -1;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return -1;
        DWORD size = 0;
        // With no data buffer the query only reports the size, which is all that is needed here.
        LONG r = RegQueryValueExW(key, L"Status", nullptr, nullptr, nullptr, &size);
        RegCloseKey(key);
        return (r == ERROR_SUCCESS && size > 0) ? 1 : -1;
    }

    trace.Printf(L"from ZXGetStatus\n");
    if (!HasOpenChannel())
        return -1;
    int size = 0;
    // The first call has no buffer and only asks for the reply's size. Its result -4 is therefore
    // let through, while other negative results end the read.
    int r = GetStatus(nullptr, &size);
    trace.Printf(L"ZXGetStatus(1st) : %d\n", r);
    if (r == 0)
        return 0;
    if (r == -17)
        return -2;
    if (r < 0 && r != -4)
        return -1;
    if (size <= 0)
        return 0;
    // The size comes from outside, so it is limited to 1 MB (1048576 bytes) before it is used for
    // an allocation.
    if (size > kMaxReplySize)
        return -2;
    const int capacity = size;
    // The extra zeroed byte is not counted in capacity, so a zero always follows the reply even
    // when it fills the buffer.
    BYTE* buffer = new (std::nothrow) BYTE[capacity + 1]();
    if (!buffer)
        return -2;
    int result = 0;
    int r2 = GetStatus(buffer, &size);
    trace.Printf(L"ZXGetStatus(2nd) : %d\n", r2);
    if (r2 == 0) {
        result = 0;
    } else if (r2 < 0) {
        result = -1;
    } else {
        // The second call may change size; a value outside the buffer is cut back so that
        // SetStatus never reads past it.
        if (size < 0 || size > capacity)
            size = capacity;
        // The lock covers the whole store, including the creation of a missing entry, because
        // m_entry is shared state.
        std::lock_guard<std::mutex> hold(m_entryLock);
        CStatusEntry held(m_entry, m_printerName, m_portName);
        // Here 0 means stored and 1 means no entry, which leads to finding or creating one below.
        // Another value leaves result at 0, so the reply is not reported as new.
        const int stored =
            held.IsFound() ? held.SetStatus(buffer, static_cast<DWORD>(size), GetSelectedChannel()) : 1;
        if (stored == 0) {
            result = 1;
        } else if (stored == 1) {
            BOOL network = FALSE;
            wchar_t keyPath[kKeyPathChars] = L"";
            int created = 0;
            // No entry yet: the entry found (or made) here is the one the
            // reply is stored in.
            if (GetOrCreateTargetPrnKey(m_printerName, m_portName, m_modelId, &network, keyPath, kKeyPathChars,
                                        &created) == 0 &&
                CStatusEntry(CStatusEntry::AtKeyPath(), keyPath)
                        .SetStatus(buffer, static_cast<DWORD>(size), GetSelectedChannel()) == 0)
                result = 1;
        }
    }
    delete[] buffer;
    return result;
}

DWORD CDetailZxStatus::ZxStatusThreadMain()
{
    CTraceLog trace(L"CDetailZxStatus::ZxStatusThreadMain");
    if (SleepOrStop(500)) {
        trace.Printf(L"Exit CDetailZxStatus::ZxStatusThreadMain\n");
        return 0;
    }
    trace.Printf(L"Status loop start\n");
    // Both start at 0, so the first poll happens at once after the initial half second. With an
    // interval of 5, the next one follows after five sleeps of one tick.
    int tick = 0;
    int interval = 0;
    // Set once the model has matched or a job has brought a new reply, and never reset, so the
    // device ID is not asked for again. A failed check is repeated at the next poll.
    int modelChecked = 0;
    while (m_running.load() == 1) {
        if (tick >= interval) {
            tick = 0;
            trace.Printf(L"Status loop head\n");
            m_printing.store(IsPrinting());
            const bool printing = m_printing.load() == 1;
            trace.Printf(L"Printing = %s\n", printing ? L"TRUE" : L"FALSE");
            // The value 1 means go on and read the status; it stays when no job prints and the
            // model is already confirmed.
            int code = 1;
            if (printing) {
                code = GetComStatusCode();
                if (code == 1) {
                    modelChecked = 1;
                    // Marks the reply as taken so that the next poll does not report the same one
                    // again.
                    SetComStatus(m_printerName, m_portName, COMSTATUS_REPLY_TAKEN);
                }
            } else if (!modelChecked) {
                code = CheckModelIDFromZXAPI();
                if (code == 1)
                    modelChecked = 1;
            }
            // The calls above can take time; a stop requested meanwhile ends the loop before
            // anything is delivered.
            if (m_running.load() == 0)
                break;
            if (code < 0) {
                trace.Printf(L"Error deviceID process\n");
                Deliver(WM_RESULT_ZXDEVICEID, code);
            } else {
                bool open = HasOpenChannel();
                if (!open) {
                    int r = OpenStatusChannel();
                    // A negative result is delivered as -1, while 0 passes on the code from the
                    // check above. Either way the channel is tried again at the next poll.
                    if (r < 1) {
                        if (r < 0) {
                            code = -1;
                            trace.Printf(L"Error:GetChannel(), Result : %d\n", r);
                        }
                        trace.Printf(L"Error status channel process\n");
                        Deliver(WM_RESULT_ZXSTCHANNEL, code);
                    } else {
                        open = true;
                    }
                }
                if (open) {
                    if (m_running.load() == 0)
                        break;
                    trace.Printf(L"Before PostMessage(WM_RESULT_ZXSTATUS), iResult = %d\n", code);
                    if (code == 1) {
                        code = GetPrinterStatus();
                        if (m_running.load() == 0)
                            break;
                        Deliver(WM_RESULT_ZXSTATUS, code);
                    }
                    trace.Printf(L"After PostMessage(WM_RESULT_ZXSTATUS), iResult = %d\n", code);
                }
            }
            // Worked out after each poll, since the printing state or the channel's mode may have
            // changed. A job that starts during a long interval is noticed only when that interval
            // ends.
            interval = GetPollInterval();
        }
        ++tick;
        if (SleepOrStop(m_tickMs))
            break;
    }
    trace.Printf(L"Exit CDetailZxStatus::ZxStatusThreadMain\n");
    return 0;
}
