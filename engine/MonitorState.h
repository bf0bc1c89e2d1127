// The engine's one process-wide state: the current caller's printer
// information, the model profile values, the module handles and the monitor
// buffer of the open status channel. Reached through GetMonitorState.
#pragma once

#include "BaseInfo.h"
#include "WideString.h"

#include <windows.h>

#include <atomic>

class CMonitorBuffer;

class CMonitorState {
public:
    CMonitorState();
    ~CMonitorState();
    CMonitorState(const CMonitorState&) = delete;
    CMonitorState& operator=(const CMonitorState&) = delete;

    // Reads the model profile values from the model's section (defaults:
    // INKCOLORNUM 4, the others 0).
    void ReadModelValues(const wchar_t* modelSection, const wchar_t* profilePath);

    int GetLastRealStatusNo() const { return m_lastRealStatusNo; }
    void SetLastRealStatusNo(int value) { m_lastRealStatusNo = value; }

    int GetInkColorNum() const { return m_inkColorNum.load(std::memory_order_relaxed); }
    void SetInkColorNum(int count) { m_inkColorNum.store(count, std::memory_order_relaxed); }
    int GetSetupUtility() const { return m_setupUtility; }
    void SetSetupUtility(int value) { m_setupUtility = value; }
    int GetLanguage() const { return m_language; }
    int GetSendRScommand() const { return m_sendRScommand; }
    int GetCommErrDisableTime() const { return m_commErrDisableTime; }
    int GetMaintenanceTankNum() const { return m_maintenanceTankNum; }
    int GetInkTankViewCtrl() const { return m_inkTankViewCtrl; }
    int IsNT() const { return m_isNT; }

    CBaseInfo& GetBaseInfo() { return m_baseInfo; }

    CMonitorBuffer* GetMonitorBuffer() const { return m_monitorBuffer; }
    void SetMonitorBuffer(CMonitorBuffer* buffer) { m_monitorBuffer = buffer; }

    HINSTANCE GetOwnModule() const { return m_ownModule; }
    void SetOwnModule(HINSTANCE module) { m_ownModule = module; }
    HINSTANCE GetResourceModule() const { return m_resourceModule; }
    void SetResourceModule(HINSTANCE module) { m_resourceModule = module; }
    // The bitmap module, or the resource module when none is set.
    HINSTANCE GetBitmapModule() const { return m_bitmapModule ? m_bitmapModule : m_resourceModule; }
    void SetBitmapModule(HINSTANCE module) { m_bitmapModule = module; }
    // The bitmap module as set (null when none is), for restoring it.
    HINSTANCE GetBitmapModuleSetting() const { return m_bitmapModule; }

private:
    int m_lastRealStatusNo;
    std::atomic<int> m_inkColorNum; // read by status decoding on any thread
    int m_setupUtility;
    int m_language;
    int m_sendRScommand;
    int m_commErrDisableTime;
    int m_maintenanceTankNum;
    int m_isNT;
    int m_inkTankViewCtrl;
    CBaseInfo m_baseInfo;
    CMonitorBuffer* m_monitorBuffer;
    HINSTANCE m_ownModule;
    HINSTANCE m_resourceModule;
    HINSTANCE m_bitmapModule;
};

CMonitorState& GetMonitorState();

// Number of ink positions of the model (the profile's INKCOLORNUM; default 4).
int GetInkColorNum();
void SetInkColorNum(int count);

// "software\KAVRI\JOV3\Driver\" + driver name, set by the ink exports.
CWideString& GetCommonKey();

// True once the library is being detached because the process ends: other
// libraries may already be gone, so clean-up must not call into them.
bool IsProcessEnding();
void SetProcessEnding(bool ending);

// 1 on the Windows NT platform.
int IsWindowsNT();
