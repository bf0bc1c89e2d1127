#include "EngineHost.h"

namespace {
template <class T>
bool Bind(HMODULE module, const char* name, T& out, std::wstring& error)
{
    out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (out)
        return true;
    error = L"the engine lacks the export ";
    for (const char* p = name; *p; ++p)
        error += static_cast<wchar_t>(*p);
    return false;
}
} // namespace

CEngineHost::CEngineHost()
    : MonitoringStart(nullptr), GetChannel(nullptr), CheckModelID(nullptr), GetTimerValue(nullptr),
      GetStatus(nullptr), MonitoringEnd(nullptr), m_module(nullptr)
{
}

CEngineHost::~CEngineHost()
{
    if (m_module)
        FreeLibrary(m_module);
}

bool CEngineHost::Load(const std::wstring& path, std::wstring& error)
{
    m_module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        error = L"the engine cannot be loaded (error " + std::to_wstring(GetLastError()) + L"): " + path;
        return false;
    }
    return Bind(m_module, "PrMonitoringStart", MonitoringStart, error) &&
           Bind(m_module, "PrGetChannel", GetChannel, error) &&
           Bind(m_module, "PrCheckModelID", CheckModelID, error) &&
           Bind(m_module, "PrGetTimerValue", GetTimerValue, error) &&
           Bind(m_module, "PrGetStatus", GetStatus, error) && Bind(m_module, "PrMonitoringEnd", MonitoringEnd, error);
}
