// CCheckBid: which generation (1 to 4) of the communication library serves
// a printer, and what that generation's per-machine settings say about
// shared printers: is the printer shared through the library, and may
// shared printers be monitored.
#pragma once

#include "WideString.h"

class CCheckBid {
public:
    CCheckBid(const wchar_t* driverName, const wchar_t* printerName);
    virtual ~CCheckBid();

    // Sets the generation: the driver's ZXAPI_VERSION set-up value, else the
    // generation named in its ZXAPI32 library name, else 1.
    void JudgementBiDirectionalModule(const wchar_t* driverName, const wchar_t* printerName);
    int GetGeneration() const { return m_generation; }

    // 1 when the library shares the printer, else 0.
    int IsSharedPrinter() const;
    // Non-zero when monitoring of shared printers is allowed.
    int IsMonitoringAllowed() const;

private:
    int m_generation;
    CWideString m_driverName;
    CWideString m_printerName;
};
