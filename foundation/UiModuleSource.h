// CUiModuleSource: where the dialog kit finds the model's user-interface
// resource module and its bitmap module when a dialog or an image control
// was given none. The engine points it at its monitor state; a program
// without the engine may point it at modules of its own. Until a source is
// set both answers are null (dialogs then fail to open, images draw nothing).
#pragma once

#include <windows.h>

class CUiModuleSource {
public:
    typedef HINSTANCE (*ModuleGetter)();

    // Either getter may be null; null for the bitmap getter means "the
    // resource module".
    static void SetSource(ModuleGetter resourceModule, ModuleGetter bitmapModule);
    static HINSTANCE GetResourceModule();
    static HINSTANCE GetBitmapModule();
};
