// The narrow loader of the registry-redirect library. It never locates or
// loads the library itself: it binds the narrow entry table (ordinals 1, 3,
// 5, 8, 10, 12, 14, 16, 18, 7, 20 in this order) to the module that the
// wide loader loaded.
#pragma once

#include "DrvRegModule.h"

struct CDrvRegFuncsA {
    enum Slot { Slot1, Slot3, Slot5, Slot8, Slot10, Slot12, Slot14, Slot16, Slot18, CloseKey, Slot20, Count };
    FARPROC slot[Count];
};

class CDrvRegLoaderA : public CDrvRegModule {
public:
    static const WORD kOrdinals[CDrvRegFuncsA::Count];

    explicit CDrvRegLoaderA(HMODULE* module);
    ~CDrvRegLoaderA() override;

    bool Bind();
    void Release() override;

    FARPROC Slot(int index) const { return m_funcs.slot[index]; }

private:
    HMODULE* m_module;
    CDrvRegFuncsA m_funcs;
};
