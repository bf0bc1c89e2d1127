// A library of ours (an engine build, most often) loaded by its full path for
// the length of a test, as a host loads it, and its exports. Header only:
// every test program that uses it loads the library itself.
#pragma once

#include <windows.h>

#include <string>

class CEngineLibrary {
public:
    explicit CEngineLibrary(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {}
    virtual ~CEngineLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    CEngineLibrary(const CEngineLibrary&) = delete;
    CEngineLibrary& operator=(const CEngineLibrary&) = delete;

    HMODULE Module() const { return m_module; }
    template <class T>
    T Proc(const char* name) const
    {
        return ProcOf<T>(m_module, name);
    }

    // An export of a loaded module; null when the module or the export is missing.
    template <class T>
    static T ProcOf(HMODULE module, const char* name)
    {
        return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }

private:
    HMODULE m_module;
};
