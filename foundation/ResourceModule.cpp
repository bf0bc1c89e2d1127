/*
 * Loads a model's resource libraries and, on request, redirects string loading to the first of
 * them. LoadForModel finds both paths and passes them to the two loaders; Free undoes everything
 * and also runs in the destructor. Because LoadResourceModule starts with Free, which drops the
 * bitmap module too, the bitmap module has to be loaded second.
 */
#include "ResourceModule.h"

#include "DriverEnvironment.h"
#include "ModelProfile.h"
#include "SystemHelpers.h"

#include <cwchar>

CResourceModule::CResourceModule()
    : m_resource(nullptr), m_bitmap(nullptr), m_stringModuleSet(false), m_previousStringModule(nullptr)
{
}

CResourceModule::~CResourceModule() { Free(); }

bool CResourceModule::LoadResourceModule(const wchar_t* path, bool makeStringModule)
{
    // Runs before the path is checked, so a refused path or a failed load leaves the object empty.
    Free();
    if (!::IsFullPath(path)) {
        return false;
    }
    m_resource = LoadLibraryW(path);
    if (m_resource == nullptr) {
        return false;
    }
    if (makeStringModule) {
        m_previousStringModule = GetStringResourceModule();
        SetStringResourceModule(m_resource);
        m_stringModuleSet = true;
    }
    return true;
}

bool CResourceModule::LoadBitmapModule(const wchar_t* path)
{
    if (m_bitmap != nullptr) {
        FreeLibrary(m_bitmap);
        m_bitmap = nullptr;
    }
    if (!::IsFullPath(path)) {
        return false;
    }
    m_bitmap = LoadLibraryW(path);
    return m_bitmap != nullptr;
}

bool CResourceModule::LoadForModel(const wchar_t* driverName, const wchar_t* modelId, const wchar_t* printerName)
{
    wchar_t path[MAX_PATH] = L"";
    // If GetResPath fails, modules held before stay loaded; if LoadResourceModule fails, they are
    // already freed.
    if (!GetResPath(path, MAX_PATH, driverName, modelId, printerName) || !LoadResourceModule(path)) {
        return false;
    }
    wchar_t bitmapPath[MAX_PATH] = L"";
    if (GetBmpDllPath(bitmapPath, MAX_PATH, driverName, modelId, printerName) && IsFileExist(bitmapPath)) {
        LoadBitmapModule(bitmapPath);
    }
    return true;
}

void CResourceModule::Free()
{
    // Comes before the libraries are freed, so string loading is never left pointing at an
    // unloaded module.
    if (m_stringModuleSet) {
        // Only when string loading still points at this module.
        if (GetStringResourceModule() == m_resource) {
            SetStringResourceModule(m_previousStringModule);
        }
        m_stringModuleSet = false;
        m_previousStringModule = nullptr;
    }
    if (m_bitmap != nullptr) {
        FreeLibrary(m_bitmap);
        m_bitmap = nullptr;
    }
    if (m_resource != nullptr) {
        FreeLibrary(m_resource);
        m_resource = nullptr;
    }
}

int CResourceModule::FindLanguageResPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                                         const wchar_t* printerName)
{
    if (out == nullptr || size <= 0) {
        return 0;
    }
    out[0] = L'\0';
    wchar_t profile[MAX_PATH] = L"";
    wchar_t install[MAX_PATH] = L"";
    wchar_t file[MAX_PATH] = L"";
    // GetLanguageValue reports success as 0, the other two as nonzero.
    if (!GetProfilePath(profile, MAX_PATH, driverName, modelId, printerName) ||
        !GetInstallPath(install, MAX_PATH, driverName, modelId, printerName) ||
        GetLanguageValue(L"ResDll", file, MAX_PATH, profile) != 0 || file[0] == L'\0') {
        return 0;
    }
    int n = _snwprintf(out, size, L"%s%s", install, file);
    // A result equal to size leaves no room for the terminator: with size 10, 6 + 4 characters are
    // refused, 6 + 3 fit.
    if (n < 0 || n >= size) {
        out[0] = L'\0';
        return 0;
    }
    return 1;
}
