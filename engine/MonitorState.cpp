#include "MonitorState.h"

#include "TraceLog.h"
#include "UiModuleSource.h"

namespace {
std::atomic<bool> g_processEnding{false};

HINSTANCE StateResourceModule() { return GetMonitorState().GetResourceModule(); }
HINSTANCE StateBitmapModule() { return GetMonitorState().GetBitmapModule(); }

// The dialogs and image controls of the foundation take their templates and
// pictures from the monitor state's modules.
[[maybe_unused]] const bool g_uiModulesLinked = (CUiModuleSource::SetSource(&StateResourceModule, &StateBitmapModule), true);
} // namespace

int IsWindowsNT()
{
    // The high bit of GetVersion is clear on the NT platform.
    return (GetVersion() & 0x80000000u) == 0 ? 1 : 0;
}

bool IsProcessEnding() { return g_processEnding.load(); }
void SetProcessEnding(bool ending) { g_processEnding.store(ending); }

CWideString& GetCommonKey()
{
    static CWideString commonKey;
    return commonKey;
}

CMonitorState::CMonitorState()
    : m_lastRealStatusNo(-1), m_inkColorNum(4), m_setupUtility(0), m_language(0), m_sendRScommand(0),
      m_commErrDisableTime(0), m_maintenanceTankNum(0), m_isNT(0), m_inkTankViewCtrl(0),
      m_monitorBuffer(nullptr), m_ownModule(nullptr), m_resourceModule(nullptr), m_bitmapModule(nullptr)
{
    GetCommonKey().Clear();
    // The per-user switch turns the engine trace on; a missing key leaves it off.
    InitTraceFromRegistry();
    m_isNT = IsWindowsNT();
}

CMonitorState::~CMonitorState() = default;

void CMonitorState::ReadModelValues(const wchar_t* modelSection, const wchar_t* profilePath)
{
    if (!modelSection || !profilePath || !profilePath[0])
        return;
    auto read = [&](const wchar_t* name, int fallback) {
        return static_cast<int>(GetPrivateProfileIntW(modelSection, name, fallback, profilePath));
    };
    SetInkColorNum(read(L"INKCOLORNUM", 4));
    m_setupUtility = read(L"SetupUtility", 0);
    m_language = read(L"Language", 0);
    m_sendRScommand = read(L"SendRScommand", 0);
    m_commErrDisableTime = read(L"CommErrDisableTime", 0);
    m_maintenanceTankNum = read(L"MaintenanceTankNum", 0);
    m_inkTankViewCtrl = read(L"InkTankViewCtrl", 0);
}

CMonitorState& GetMonitorState()
{
    static CMonitorState state;
    return state;
}

int GetInkColorNum() { return GetMonitorState().GetInkColorNum(); }
void SetInkColorNum(int count) { GetMonitorState().SetInkColorNum(count); }
