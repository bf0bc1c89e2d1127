// CInkOrderInfo: the order data of the ink-order dialog: the request's
// printer and texts, the driver's thresholds and custom texts (HKLM
// "Software\KAVRI\<driver> IO_URL"), and per ink slot its name, detail,
// colour notify code, printer ink code and level.
#pragma once

#include "InkOrderExpInfo.h"
#include "WideString.h"

#include <windows.h>

// Level values beside 0..100.
enum {
    kInkLevelUnknown = 253,   // cartridge not recognised ("CI")
    kInkLevelReadError = 254, // read or write error ("RE", "WE")
    kInkLevelNone = 255,      // no cartridge ("NA")
};

// The shut-off mode: the message family and level display.
enum { kShutOffOff = 0, kShutOffOn = 1, kShutOffUnknown = 2 };

class CPrnInkInfoEx;

class CInkOrderInfo {
public:
    static const int kSlots = 8;

    struct InkRecord {
        CWideString name;
        CWideString detail;
        int notifyCode;
    };

    CInkOrderInfo();
    virtual ~CInkOrderInfo();

    // 0 when either is null; else copies the request, reads the driver's
    // thresholds and custom texts, parses the codes, fills the cartridge
    // names and parses the levels and colour notify codes: 1.
    int ReBuildOrderInfo(HINSTANCE module, const InkOrderExpInfo* request);

    // Two decimal digits per code, at most eight; null changes nothing.
    void SetInkCode(const wchar_t* text);
    // Two characters per level, at most eight (see InkOrderExpInfo).
    void ParseInkRemain(const wchar_t* text);
    // Two decimal digits per colour notify code, at most eight.
    void ParseNotifyCodes(const wchar_t* text);
    // Names and details of slot 0.. until the first slot without a name;
    // that slot and those after it are left with no name and no detail.
    void FillCartridgeNames(HINSTANCE module);
    // Name and detail of one slot: the cartridge tables (with the default
    // ink codes when a stored code is unknown), overridden by the driver's
    // values "011".."018" and "111".."118". 1 found, 0 not.
    int GetCartridgeNumber(HINSTANCE module, int slot, CWideString& name, CWideString& detail);
    // The main message of the order type; secondLine: eight flags or null.
    // Its list names each slot below the border (or at 0) that holds an ink.
    // 1 on success (out may be empty), 0 when no format applies.
    int GetMainMessage(HINSTANCE module, const int* secondLine, CWideString& out);
    // Reads the driver's BorderLine again (thresholds stay when empty).
    void ReadBorderLine();

    const CWideString& GetPrinterName() const { return m_printerName; }
    const CWideString& GetDriverName() const { return m_driverName; }
    const CWideString& GetModelID() const { return m_modelId; }
    const CWideString& GetPortName() const { return m_portName; }
    int GetOrderType() const { return m_orderType; }
    const CWideString& GetOrderUrl() const { return m_orderUrl; }
    const CWideString& GetInkTankType() const { return m_inkTankType; }

    // Slot addressing of the accessors: kind 0 slot n; kind 1 the n-th slot
    // whose colour notify code is 1, 8 or 12; kind 2 the n-th of the others.
    // -1 when there is no such slot.
    int FindSlot(int kind, int n) const;
    // Line 1 name, line 2 detail: 1, else 0 and an empty text.
    int GetInkText(int kind, int n, int line, CWideString& out) const;
    // -1 out of range.
    int GetInkLevel(int kind, int n) const;
    int GetNotifyCode(int slot) const;
    WORD GetInkCode(int slot) const { return slot >= 0 && slot < kSlots ? m_inkCode[slot] : 0; }
    // Threshold of an order type (4 T0, 5 T1, 6 T2, 7 T3, other 100).
    DWORD GetBorderOfType(int orderType) const;
    DWORD GetThreshold(int index) const { return index >= 0 && index < 4 ? m_thresholds[index] : 0; }
    // Sets the eight ink codes from up to sizeBytes bytes (16 at most).
    void SetInkCodes(const WORD* codes, int sizeBytes);

    int IsLevelsRead() const { return m_levelsRead; }
    int GetLevelCount() const { return m_levelCount; }
    int GetShutOffMode() const { return m_shutOffMode; }
    void SetShutOffMode(int mode) { m_shutOffMode = mode; }

    const CWideString& GetBuyText() const { return m_btnWhereToBuy; }
    const CWideString& GetRemindText() const { return m_btnRemindMeLater; }
    const CWideString& GetCancelText() const { return m_btnCancel; }

private:
    // Whether the ink codes are a model's own inks that its profile's
    // cartridge entries name: each slot up to the first 0 holds an ink code
    // named there at its slot, and every slot after it is 0.
    bool ProfileNamesTheInks(CPrnInkInfoEx& inkInfo) const;
    // The model profile of the order's driver, model and printer, looked up
    // once per request ("" when there is none).
    const CWideString& ProfilePath();
    CWideString m_printerName;
    CWideString m_driverName;
    CWideString m_modelId;
    CWideString m_portName;
    int m_orderType;
    CWideString m_inkRemain;
    CWideString m_inkTankType;
    CWideString m_orderUrl;
    CWideString m_notifyCodes;
    DWORD m_thresholds[4];
    CWideString m_btnWhereToBuy;
    CWideString m_btnRemindMeLater;
    CWideString m_btnCancel;
    CWideString m_msgMenu;
    CWideString m_msg20;
    CWideString m_msg10;
    CWideString m_msg05;
    CWideString m_msg00;
    int m_levelsRead;
    InkRecord m_ink[kSlots];
    WORD m_inkCode[kSlots];
    int m_level[kSlots];
    int m_levelCount;
    int m_shutOffMode;
    CWideString m_profilePath;
    bool m_profileLooked;
};
