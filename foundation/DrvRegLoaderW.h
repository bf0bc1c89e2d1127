// The wide loader of the registry-redirect library: locates and loads the
// library and binds the wide entry table (ordinals 2, 4, 6, 9, 11, 13, 15,
// 17, 19 in this order).
#pragma once

#include "DrvRegModule.h"

#include <string>

struct CDrvRegFuncsW {
    enum Slot { CreateKeyEx, OpenKeyEx, Slot6, Slot9, QueryValueEx, Slot13, Slot15, Slot17, Slot19, Count };
    FARPROC slot[Count];
};

class CDrvRegLoaderW : public CDrvRegModule {
public:
    static const WORD kOrdinals[CDrvRegFuncsW::Count];

    // `module` is the handle shared with the narrow loader.
    explicit CDrvRegLoaderW(HMODULE* module);
    ~CDrvRegLoaderW() override;

    // Locates the library by kind (1 printer, 2 driver, 3 data file, 4 the
    // library's own full path), checks that the file exists and loads it
    // into the shared handle. False when it is not found or not loadable.
    bool Load(int kind, const wchar_t* name);
    bool Bind();
    void Release() override;

    FARPROC Slot(int index) const { return m_funcs.slot[index]; }
    const std::wstring& GetPath() const { return m_path; }
    bool LoadedByThis() const { return m_loaded; }

private:
    HMODULE* m_module;
    std::wstring m_path;
    bool m_loaded;
    CDrvRegFuncsW m_funcs;
};
