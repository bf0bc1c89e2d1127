// A process-heap copy of a key name for one call into the registry-redirect
// library. A null or empty name is passed as null; any other name, a single
// character included, is passed as a copy.
#pragma once

#include <windows.h>

class CDrvRegArg {
public:
    explicit CDrvRegArg(const wchar_t* name);
    ~CDrvRegArg();
    CDrvRegArg(const CDrvRegArg&) = delete;
    CDrvRegArg& operator=(const CDrvRegArg&) = delete;

    const wchar_t* Get() const { return m_copy; }
    // False when a name was given but could not be copied.
    bool IsValid() const { return m_valid; }

private:
    wchar_t* m_copy;
    bool m_valid;
};
