// The state of one running monitoring (between PrMonitoringStart and
// PrMonitoringEnd): the selected status channel and its open handle, and the
// host's window, which the engine keeps but does not use, and the printer's
// entry, whose key every poll writes.
#pragma once

#include "StatusValues.h"

#include <windows.h>

class CMonitorBuffer {
public:
    explicit CMonitorBuffer(HWND monitorWindow)
        : m_channel(0), m_mode(0), m_handle(0), m_hMonWnd(monitorWindow)
    {
    }
    virtual ~CMonitorBuffer() {}
    CMonitorBuffer(const CMonitorBuffer&) = delete;
    CMonitorBuffer& operator=(const CMonitorBuffer&) = delete;

    DWORD GetChannel() const { return m_channel; }
    WORD GetMode() const { return m_mode; }
    // Valid when above 0.
    int GetHandle() const { return m_handle; }
    HWND GetMonitorWindow() const { return m_hMonWnd; }
    // The printer's entry, held open from the start to the end.
    CHeldStatusEntry& GetEntry() { return m_entry; }

    void SetChannel(DWORD channel, WORD mode, int handle)
    {
        m_channel = channel;
        m_mode = mode;
        m_handle = handle;
    }

private:
    DWORD m_channel;
    WORD m_mode;   // bit 15: network connection
    int m_handle;
    HWND m_hMonWnd;
    CHeldStatusEntry m_entry;
};
