// CInkOrder: the status window's link to the driver's ink-ordering program.
// It keeps per printer, in the printer's monitored-printer key, the
// threshold band the ordering pop-up works against, the ink levels of the
// previous status and a switch that holds the pop-up back; it decides the
// order level of an ink level against the driver's thresholds (BorderLine)
// and starts the ordering program with a parameter file. Every method opens
// and closes its own registry keys; an object lives for one call.
#pragma once

#include "StatusInfo.h"
#include "WideString.h"

#include <windows.h>

class CInkOrder {
public:
    // Reads the ordering program (DepExe) and the ink tank type of the
    // monitor state's printer, then the driver's thresholds.
    CInkOrder();
    virtual ~CInkOrder();

    // 1 when a driver ink tank type is known: only then are the per-printer
    // values used.
    int IsReady() const { return m_ready; }
    const CWideString& GetOrderProgram() const { return m_orderProgram; }
    const CWideString& GetInkTankType() const { return m_inkTankType; }
    // Threshold n (0..3).
    DWORD GetThreshold(int index) const { return index >= 0 && index < 4 ? m_thresholds[index] : 0; }

    // 1 when ordering pop-ups are on for the monitor state's printer: its
    // IoEnablePopup, or the driver's EnablePopup while that is not set.
    int IsEnablePopup();
    // 1 when the driver's ordering key opens.
    int IsInkOrderSupported(const wchar_t* driverName);
    CWideString GetCustomBtnWhereToBuy(const wchar_t* driverName);

    // Unsigned minimum of InkOrderLevel_1..8 (missing: 0xFFFFFFFF); 0xFFFFFFFF
    // when not ready or the key does not open.
    DWORD GetInkOrderLevel(const wchar_t* printerKey);
    // Writes the band of the level into all eight level values; 1, or 0.
    int SetInkOrderLevel(const wchar_t* printerKey, DWORD level);
    // Creates each missing level value with the first threshold; 1, or 0.
    int InitInkOrderLevel(const wchar_t* printerKey);
    // The order level of an ink level: the lowest threshold above it, or the
    // last threshold when the level equals it, else 0.
    DWORD GetBorderLevel(DWORD level) const;
    // The band a level falls into (what SetInkOrderLevel writes).
    DWORD GetBand(DWORD level) const;

    // The DWORD value (100 when missing); 0 when not ready or not open.
    DWORD GetInkOrderLast(const wchar_t* printerKey, const wchar_t* valueName);
    void SetInkOrderLast(const wchar_t* printerKey, const wchar_t* valueName, DWORD level);
    // The InkOrderLast_1.. values of the first `count` inks (at most 8) with
    // one opening of the key, each as GetInkOrderLast gives it; `stored`
    // says which exist.
    struct InkLevels {
        int count;
        DWORD level[8];
        bool stored[8];
    };
    InkLevels ReadInkOrderLast(const wchar_t* printerKey, int count);
    // Stores levels[i] as InkOrderLast_<i+1> for each ink of `before` whose
    // value is missing or differs: a steady status writes nothing.
    void StoreInkOrderLast(const wchar_t* printerKey, const InkLevels& before, const uint8_t* levels);
    DWORD GetDisableState(const wchar_t* printerKey);
    void SetDisableState(const wchar_t* printerKey, DWORD value);

    // 1 when an ordering program already runs for the printer (its mutex
    // "/P <entry name>/M <program file name>" exists).
    int CheckPopupState(const wchar_t* printerKey);
    // The name of that mutex; empty when there is no ordering program.
    CWideString MakePopupMutexName(const wchar_t* printerKey) const;

    // Writes the parameter file and starts the ordering program with
    // "/FU <file>": 1 started (or no program to start), 0 failed (the file
    // is deleted again).
    int CallInkOrder(StatusBuff record, DWORD orderLevel);
    // The parameter text CallInkOrder writes.
    CWideString MakeParameterText(const StatusBuff& record, DWORD orderLevel) const;

    // Opens the ordering web page when ready: 1; else 0.
    int OpenBuyNowPage(const StatusBuff* record);

    // Reads BorderLine of the driver: the thresholds stay when it is empty.
    void ReadBorderLine(const wchar_t* driverName);
    // The four thresholds of a BorderLine text ("30,15" gives 30, 15, 15,
    // 15); an empty text leaves them as they are.
    static void ParseBorderLine(const CWideString& text, DWORD thresholds[4]);

private:
    CWideString m_inkTankType;
    CWideString m_orderProgram;
    int m_ready;
    DWORD m_thresholds[4];
};
