// CInkMonitor: starts the driver's ink-monitor program (set-up value
// INKMONITOR_NAME) with a "/PPOP" parameter file when an ink of the
// printer runs low or out, at most once per ink and level state as kept in
// the printer's per-user "IC_JP" keys, and never while the program's
// per-ink mutex exists. The printer's keys are those of the monitor
// state's current printer (CBaseInfo::GetCurrentUserKey).
#pragma once

#include "WideString.h"

class CInkMonitor {
public:
    CInkMonitor();
    virtual ~CInkMonitor() {}

    // 1 when the program was started (the ink's Popup then records the
    // level: 1 low, 2 out); 0 when the ink's mutex exists, the pop-up is not
    // allowed, a name or the level is empty, or the start failed (the
    // parameter file is then deleted).
    int InkMonitorExec(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                       const wchar_t* level, int inkIndex);
    // Whether a pop-up may be started for the ink at that level ("L" low,
    // "E" out): never for an empty printer name, a missing ink key or a set
    // IsPopup; "L" only while nothing was shown, "E" until the out level was
    // shown; any other (or an empty) level text always.
    int IsPopupAllowed(const wchar_t* driver, const wchar_t* printer, const wchar_t* level, int inkIndex);
    // The text with every "\" replaced by "/".
    static CWideString MakeMutexName(const wchar_t* text);

    int GetLastIndex() const { return m_lastIndex; }

private:
    int m_lastIndex;
};

// Prepares the printer's per-user "IC_JP" key from the driver's per-machine
// key HKLM "software\KAVRI\<driver> IC_JP" the first time. 1 the per-user
// key existed (envCheck := its EnvCheck, default 1); 0 it was created now
// (envCheck := 1; with Initialize set, its subkeys are removed); -1 a key
// did not open.
int CheckIniFlagIC_JP(const wchar_t* driverName, int* envCheck);
