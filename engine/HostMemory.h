// What a host passes to an export by pointer (names, sizes, records, result
// buffers) is read and written only through CHostMemory: each access is one
// copy under its own narrow fault guard, inside which nothing is owned. A
// fault there (a stale or unreadable pointer) throws the int -99; the
// export guard turns it into the export's result after every object of the
// export (the library-use lock, the registry redirection, the model's
// libraries) has been let go on the normal way out. The exports therefore
// copy in what they read, work on their own copies and copy out at the end.
#pragma once

#include "WideString.h"

#include <windows.h>

#include <cstddef>
#include <string>

class CHostMemory {
public:
    // Copies bytes from or to host memory; throws -99 on a fault.
    static void Read(const void* host, void* local, size_t bytes);
    static void Write(void* host, const void* local, size_t bytes);
    // The same, false on a fault (for a way out that has to tidy up first).
    static bool TryRead(const void* host, void* local, size_t bytes);
    static bool TryWrite(void* host, const void* local, size_t bytes);
    // The length of a host's zero-terminated text in characters; throws -99
    // when the text runs into memory that cannot be read.
    static size_t TextLength(const wchar_t* host);
    static size_t TextLength(const char* host);
};

// A copy of a host's wide text; a null pointer stays null.
class CHostText {
public:
    explicit CHostText(const wchar_t* host);
    CHostText(const CHostText&) = delete;
    CHostText& operator=(const CHostText&) = delete;

    const wchar_t* Get() const { return m_null ? nullptr : m_text.GetText(); }
    operator const wchar_t*() const { return Get(); }

private:
    bool m_null;
    CWideString m_text;
};

// A copy of a host's narrow text; a null pointer stays null.
class CHostAnsiText {
public:
    explicit CHostAnsiText(const char* host);
    CHostAnsiText(const CHostAnsiText&) = delete;
    CHostAnsiText& operator=(const CHostAnsiText&) = delete;

    const char* Get() const { return m_null ? nullptr : m_text.c_str(); }
    operator const char*() const { return Get(); }

private:
    bool m_null;
    std::string m_text;
};

// A copy of one value a host passes by pointer (in, out or both): read when
// made, written back by CopyOut. A null pointer stays null (Get gives null).
template <class T>
class CHostValue {
public:
    explicit CHostValue(T* host) : m_host(host), m_value()
    {
        if (host)
            CHostMemory::Read(host, &m_value, sizeof(T));
    }
    CHostValue(const CHostValue&) = delete;
    CHostValue& operator=(const CHostValue&) = delete;

    T* Get() { return m_host ? &m_value : nullptr; }
    T& Value() { return m_value; }
    T* Host() const { return m_host; }
    void CopyOut() const
    {
        if (m_host)
            CHostMemory::Write(m_host, &m_value, sizeof(T));
    }

private:
    T* m_host;
    T m_value;
};
