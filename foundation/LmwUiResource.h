// CLmwUiResource: asks the LMW module for the user-interface resource
// library of the model.
#pragma once

#include "LmwModule.h"

class CLmwUiResource : public CLmwModule {
public:
    CLmwUiResource(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* modelId)
        : CLmwModule(printerName, driverName, modelId) {}

    // LMWGetLibraryPath for "JOV3UIRESModuleI": its result (1 = written);
    // -1 when there is no handle or entry point.
    int GetUiResourcePath(wchar_t* out, DWORD* size);
};
