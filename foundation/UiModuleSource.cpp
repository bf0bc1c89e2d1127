/*
 * Hands out module handles through two replaceable getters. A request calls the current getter
 * anew, so the answer follows whatever the getter reports at that moment, and callers should not
 * expect a fixed handle.
 */
#include "UiModuleSource.h"

#include <atomic>

namespace {
// Constant-initialised, so that a source set by another file's static
// initialiser is never overwritten.
std::atomic<CUiModuleSource::ModuleGetter> g_resourceGetter{nullptr};
std::atomic<CUiModuleSource::ModuleGetter> g_bitmapGetter{nullptr};
} // namespace

void CUiModuleSource::SetSource(ModuleGetter resourceModule, ModuleGetter bitmapModule)
{
    g_resourceGetter.store(resourceModule);
    g_bitmapGetter.store(bitmapModule);
}

HINSTANCE CUiModuleSource::GetResourceModule()
{
    // Loaded once, so the null test and the call use the same pointer.
    ModuleGetter getter = g_resourceGetter.load();
    return getter ? getter() : nullptr;
}

HINSTANCE CUiModuleSource::GetBitmapModule()
{
    ModuleGetter getter = g_bitmapGetter.load();
    if (getter) {
        HINSTANCE module = getter();
        // A bitmap getter that answers null falls back to the resource module, just like a missing
        // getter.
        if (module) return module;
    }
    return GetResourceModule();
}
