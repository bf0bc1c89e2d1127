/*
 * Resolves a list of ordinals into a table that ends up either complete or entirely null, so the
 * one result tells the state of every slot.
 */
#include "DrvRegModule.h"

CDrvRegModule::~CDrvRegModule() = default;

bool CDrvRegModule::BindTable(HMODULE module, const WORD* ordinals, FARPROC* slots, int count)
{
    for (int i = 0; i < count; ++i)
        slots[i] = nullptr;
    if (!module)
        return false;
    for (int i = 0; i < count; ++i) {
        FARPROC entry = GetProcAddress(module, MAKEINTRESOURCEA(ordinals[i]));
        if (!entry) {
            for (int j = 0; j < count; ++j)
                slots[j] = nullptr;
            return false;
        }
        slots[i] = entry;
    }
    return true;
}
