/*
 * Puts the copy at the end of writable pages, directly before one page without access.
 */
#include "GuardPage.h"

#include <cstring>

CGuardPage::CGuardPage(const void* data, size_t size) : m_size(size)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up to whole pages: with 4096-byte pages, 100 bytes give 4096 and the copy starts at
    // offset 3996.
    const size_t usable = (size + page - 1) / page * page;
    m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!m_base)
        return;
    DWORD old = 0;
    if (!VirtualProtect(m_base + usable, page, PAGE_NOACCESS, &old)) {
        VirtualFree(m_base, 0, MEM_RELEASE);
        m_base = nullptr;
        return;
    }
    m_data = m_base + usable - size;
    if (size)
        std::memcpy(m_data, data, size);
}

CGuardPage::~CGuardPage()
{
    if (m_base)
        VirtualFree(m_base, 0, MEM_RELEASE);
}
