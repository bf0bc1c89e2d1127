// Test helper: a copy of some bytes that ends exactly where an inaccessible
// page begins, so that reading even one byte past the end faults at once.
#pragma once

#include <windows.h>
#include <cstddef>

class CGuardPage {
public:
    CGuardPage(const void* data, size_t size);
    ~CGuardPage();
    CGuardPage(const CGuardPage&) = delete;
    CGuardPage& operator=(const CGuardPage&) = delete;

    // First byte of the copy; with size 0 this is the first byte of the
    // inaccessible page. Null when the allocation failed.
    const BYTE* Data() const { return m_data; }
    const char* Text() const { return reinterpret_cast<const char*>(m_data); }
    size_t Size() const { return m_size; }
    // The first inaccessible byte (Data() + Size()).
    const BYTE* GuardStart() const { return m_data ? m_data + m_size : nullptr; }

private:
    BYTE* m_base = nullptr;
    BYTE* m_data = nullptr;
    size_t m_size = 0;
};
