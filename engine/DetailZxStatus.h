// The status window's status channel: its thread polls the printer every
// few seconds until stopped, checks the printer's model once, follows
// whether a print job runs (a file mapping that the printing program holds)
// and stores each fresh reply as the printer's `Status` value for the window
// to decode. While a job prints, the host's stored replies are announced
// instead of asking the printer.
#pragma once

#include "StatusValues.h"
#include "WideString.h"
#include "ZxStatChannel.h"

#include <mutex>

class CDetailZxStatus : public CZxStatChannel {
public:
    CDetailZxStatus(int kind, const wchar_t* name);
    virtual ~CDetailZxStatus();

    // 1 a reply is stored (or, while printing, one is in the registry),
    // 0 no status, -1 library or registry error, -2 not yet / no memory.
    int GetPrinterStatus() override;
    // Channel ids of the status-channel table.
    DWORD EnumChannel(int index) override;

    // Each non-zero value replaces its poll period (seconds).
    void SetIntervalSecond(int local, int network);
    // The length of the poll loop's second (tests shorten it; 0 restores
    // 1000 ms). Set before the thread starts.
    void SetTickMs(DWORD ms) { m_tickMs = ms ? ms : 1000; }
    // Stores each non-null name; the mapping name is "Z_KTMS_" + part with
    // every '\' replaced by '/'. 0 while the thread runs, else 1.
    int Initialize(const wchar_t* printer, const wchar_t* port, const wchar_t* modelId, const wchar_t* mappingPart);

    int IsPrinting() const;
    // The printer's `ComStatus` as a poll code: 0 -> -1, 1 -> 1, 3 -> -2,
    // 4 -> -3, 5 -> -4, others 0.
    int GetComStatusCode() const;
    // 0 while no job prints, else GetComStatusCode.
    int GetPrintingComStatus() const;
    // 1 the device identifier's model is the expected one, -1 it has no
    // model field, -2 another model.
    int CheckModelIDFromZXAPI();
    // Seconds to the next poll: 1 while printing, else the network or
    // local period by the open channel's mode.
    int GetPollInterval() const;

    const CWideString& GetMappingName() const { return m_mappingName; }
    int GetPrintingFlag() const { return m_printing.load(); }
    // Until the thread's next poll (a window started as pop-up reads the
    // stored reply as if a job printed).
    void SetPrintingFlag(int value) { m_printing.store(value); }

protected:
    DWORD ZxStatusThreadMain() override;

    std::atomic<int> m_printing;
    CWideString m_modelId;
    CWideString m_printerName;
    CWideString m_portName;
    CWideString m_mappingName;
    int m_localInterval;
    int m_networkInterval;
    DWORD m_tickMs;
    // The printer's entry, held open for the replies of the thread's life.
    std::mutex m_entryLock;
    CHeldStatusEntry m_entry;
};
