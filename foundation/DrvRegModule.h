// Common base of the two entry-table loaders of the registry-redirect library.
#pragma once

#include <windows.h>

class CDrvRegModule {
public:
    virtual ~CDrvRegModule();
    // Empties the entry table; the wide loader also frees the library when it
    // was the one that loaded it.
    virtual void Release() = 0;

protected:
    // Binds `count` entry points by ordinal, in the given order. The first
    // missing ordinal empties the whole table (all or nothing).
    static bool BindTable(HMODULE module, const WORD* ordinals, FARPROC* slots, int count);
};
