// The model's resource and bitmap libraries for the duration of one export:
// loaded by their full paths only, made the monitor state's resource,
// string and bitmap modules, and freed again when the object goes, the
// previous module slots being restored first (nothing keeps a freed handle).
#pragma once

#include "WideString.h"

#include <windows.h>

class CModelModules {
public:
    CModelModules();
    ~CModelModules();
    CModelModules(const CModelModules&) = delete;
    CModelModules& operator=(const CModelModules&) = delete;

    // True when the library at the full path was loaded and is now the
    // resource and string module.
    bool LoadResource(const CWideString& path);
    // True when the library at the full path was loaded and is now the
    // bitmap module.
    bool LoadBitmap(const CWideString& path);

private:
    HMODULE m_resource;
    HMODULE m_bitmap;
    HINSTANCE m_savedResource;
    HINSTANCE m_savedBitmap;
    HINSTANCE m_savedStrings;
};
