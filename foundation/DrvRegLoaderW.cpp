/*
 * Turns a printer, driver, data file or path into one library path, loads that library and
 * resolves the wide entry points from its handle. Load must succeed before Bind can. Both work
 * through a handle owned elsewhere, so another loader given the same pointer sees the module too.
 */
#include "DrvRegLoaderW.h"
#include "DrvRegPathW.h"
#include "SystemHelpers.h"

const WORD CDrvRegLoaderW::kOrdinals[CDrvRegFuncsW::Count] = {2, 4, 6, 9, 11, 13, 15, 17, 19};

CDrvRegLoaderW::CDrvRegLoaderW(HMODULE* module) : m_module(module), m_loaded(false), m_funcs{}
{
}

CDrvRegLoaderW::~CDrvRegLoaderW() = default;

bool CDrvRegLoaderW::Load(int kind, const wchar_t* name)
{
    if (!name || !name[0])
        return false;
    CDrvRegPathW locator;
    std::wstring path;
    switch (kind) {
    case 1:
        if (locator.FromPrinter(name))
            path = locator.BuildLibraryPath();
        break;
    case 2:
        if (locator.FromDriver(name))
            path = locator.BuildLibraryPath();
        break;
    case 3:
        if (locator.FromDataFile(name))
            path = locator.BuildLibraryPath();
        break;
    case 4:
        // Used as given, but only as a full path.
        if (IsFullPath(name))
            path = name;
        break;
    default:
        break;
    }
    // Still empty after an unknown kind, a failed lookup or a kind 4 path that is not full.
    if (path.empty())
        return false;

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    // A directory of that name also matches the search, so the attribute decides.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;

    m_path = path;
    HMODULE module = LoadLibraryW(m_path.c_str());
    if (!module)
        return false;
    *m_module = module;
    m_loaded = true;
    return true;
}

bool CDrvRegLoaderW::Bind()
{
    return BindTable(*m_module, kOrdinals, m_funcs.slot, CDrvRegFuncsW::Count);
}

void CDrvRegLoaderW::Release()
{
    for (FARPROC& entry : m_funcs.slot)
        entry = nullptr;
    // Only a load made here is undone; clearing m_loaded afterwards keeps a second Release from
    // freeing the module again.
    if (m_loaded && *m_module)
        FreeLibrary(*m_module);
    m_loaded = false;
}
