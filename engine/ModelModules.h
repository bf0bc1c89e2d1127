// CModelModules: the model's user-interface resource library and bitmap
// library for the length of one export call (a status window, a dialog, a
// pop-up) or of a program that hosts the engine: loaded by their full paths
// only (never from the search path), made the monitor state's resource,
// string and bitmap modules, and freed again when the object goes, the
// module slots it found being restored first (nothing keeps a freed
// handle). Without a bitmap library the monitor state gives the resource
// library for bitmaps.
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
    // resource and string module (a library loaded before stays: true).
    bool LoadResource(const CWideString& path);
    // True when the library at the full path was loaded and is now the
    // bitmap module (a library loaded before stays: true).
    bool LoadBitmap(const CWideString& path);

    // The loaded resource library, null before LoadResource succeeded.
    HINSTANCE GetResourceModule() const { return m_resource; }

private:
    HMODULE m_resource;
    HMODULE m_bitmap;
    HINSTANCE m_savedResource;
    HINSTANCE m_savedBitmap;
    HINSTANCE m_savedStrings;
};
