// CResourceModule: the printer model's user-interface resource module and,
// optionally, its bitmap module, loaded for the length of one export call,
// one status window or the tray program's life. Both are outside libraries
// that the driver installs; they are loaded by full path only, never from
// the search path. Resources are taken from them by numeric id.
#pragma once

#include <windows.h>

class CResourceModule {
public:
    CResourceModule();
    virtual ~CResourceModule();   // frees both modules (Free)
    CResourceModule(const CResourceModule&) = delete;
    CResourceModule& operator=(const CResourceModule&) = delete;

    // Loads the resource module from a full path (a relative path or a bare
    // name is refused). With makeStringModule it becomes the default module
    // of string loading until Free. A module held before is freed first.
    bool LoadResourceModule(const wchar_t* path, bool makeStringModule = true);
    // Loads the bitmap module from a full path; a missing one is no failure
    // of the caller: bitmaps then come from the resource module.
    bool LoadBitmapModule(const wchar_t* path);
    // The engine's way: the resource module from GetResPath (LMW module
    // first, else ResDll of the profile's language section) and the bitmap
    // module from GetBmpDllPath. True when the resource module loaded.
    bool LoadForModel(const wchar_t* driverName, const wchar_t* modelId, const wchar_t* printerName);
    // Frees both modules and gives string loading its previous module back.
    void Free();

    HINSTANCE GetResourceModule() const { return m_resource; }
    // The bitmap module, or the resource module when none is loaded.
    HINSTANCE GetBitmapModule() const { return m_bitmap != nullptr ? m_bitmap : m_resource; }
    bool HasOwnBitmapModule() const { return m_bitmap != nullptr; }

    // The tray program's look-up: the install folder followed by ResDll of
    // the profile's language section, without asking the LMW module.
    // 1 and the path; else 0 and an empty output.
    static int FindLanguageResPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                                   const wchar_t* printerName);

private:
    HINSTANCE m_resource;
    HINSTANCE m_bitmap;
    bool m_stringModuleSet;
    HINSTANCE m_previousStringModule;
};
