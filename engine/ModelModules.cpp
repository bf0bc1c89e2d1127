/*
 * Loads a model's resource and bitmap libraries and makes them the process's current modules while
 * the object lives; the destructor puts back the settings the constructor noted.
 */
#include "ModelModules.h"

#include "MonitorState.h"
#include "SystemHelpers.h"

namespace {
// A bare file name would make LoadLibrary search several folders, so it is refused.
HMODULE LoadByFullPath(const CWideString& path) { return IsFullPath(path) ? LoadLibraryW(path) : nullptr; }
} // namespace

CModelModules::CModelModules()
    : m_resource(nullptr), m_bitmap(nullptr), m_savedResource(GetMonitorState().GetResourceModule()),
      m_savedBitmap(GetMonitorState().GetBitmapModuleSetting()), m_savedStrings(GetStringResourceModule())
{
}

CModelModules::~CModelModules()
{
    CMonitorState& state = GetMonitorState();
    // The settings go back before the libraries are freed, so none is left naming a module freed
    // here.
    state.SetResourceModule(m_savedResource);
    state.SetBitmapModule(m_savedBitmap);
    SetStringResourceModule(m_savedStrings);
    if (m_bitmap)
        FreeLibrary(m_bitmap);
    if (m_resource)
        FreeLibrary(m_resource);
}

bool CModelModules::LoadResource(const CWideString& path)
{
    // A second call keeps the first library and ignores the new path.
    if (m_resource)
        return true;
    m_resource = LoadByFullPath(path);
    if (!m_resource)
        return false;
    GetMonitorState().SetResourceModule(m_resource);
    SetStringResourceModule(m_resource);
    return true;
}

bool CModelModules::LoadBitmap(const CWideString& path)
{
    if (m_bitmap)
        return true;
    m_bitmap = LoadByFullPath(path);
    if (!m_bitmap)
        return false;
    GetMonitorState().SetBitmapModule(m_bitmap);
    return true;
}
