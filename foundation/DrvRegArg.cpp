/*
 * Copies a key name to the process heap and frees the copy with the object, so it lasts for the
 * library call.
 */
#include "DrvRegArg.h"

CDrvRegArg::CDrvRegArg(const wchar_t* name) : m_copy(nullptr), m_valid(true)
{
    if (!name || !name[0])
        return;
    size_t bytes = (lstrlenW(name) + 1) * sizeof(wchar_t);
    m_copy = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (m_copy)
        CopyMemory(m_copy, name, bytes);
    else
        m_valid = false;
}

CDrvRegArg::~CDrvRegArg()
{
    if (m_copy)
        HeapFree(GetProcessHeap(), 0, m_copy);
}
